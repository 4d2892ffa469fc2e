#pragma once
// The whole schema of the open database as one isql script, in the order a new database must take it.
#include <string>

#include "metadata/schema_objects.h"

namespace korvandel {

class DatabaseSession;

// Collations, sequences, domains, exceptions and external functions; the table of every relation of the list;
// the columns onto their domains; the keys and indices; the generator values; then functions, procedures,
// packages, views, checks, triggers, roles, grants and comments. Objects that can not be written end it as
// comments. schema is what ReadSchemaObjects gave for the session's model.
std::string WholeSchemaScript(DatabaseSession& session, const SchemaScript& schema);

// The objects of one phase as a script of their own; notes adds the objects that can not be written.
std::string SchemaPhaseScript(const SchemaScript& schema, SchemaPhase phase, bool notes);

}  // namespace korvandel
