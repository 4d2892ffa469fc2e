#pragma once
// Opening a database as a whole for the commands that read its metadata and records.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/session.h"
#include "metadata/database_session.h"

namespace korvandel::cli {

// Runs the open sequence on the flags' volumes; the volumes left out are reported on stderr. Throws
// KorvandelError when the database did not open.
std::unique_ptr<DatabaseSession> OpenWhole(Session& session, const VolumeFlags& flags);

// A relation named by its id or by its name (exact, then ignoring case), among the relation list, then
// among RDB$RELATIONS. Throws KorvandelError when none is found.
int ResolveRelation(DatabaseSession& db, const std::string& nameOrId);
// The relations the flags name, or every row of the relation list when they name none.
std::vector<int> ChosenRelations(DatabaseSession& db, const std::vector<std::string>& names);
// The name the relation list gives a relation ("unknown_name_" + id when it has none).
std::string RelationName(DatabaseSession& db, int relationId);

// A command that opens the database as a whole and runs body on it: addFlags registers the command's
// own flags; body returns the exit status.
using ModelCommandBody = std::function<int(Session&, DatabaseSession&, const VolumeFlags&)>;
CommandRunner ModelCommand(CLI::App& app, const char* name, const char* help,
                           const std::function<void(CLI::App&)>& addFlags, ModelCommandBody body);

}  // namespace korvandel::cli
