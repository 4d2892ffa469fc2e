/*
 * Turns a damaged database's system tables into a script of CREATE, ALTER, GRANT and COMMENT
 * statements. SchemaReader reads each system relation once through a cache, builds lookup maps of
 * character sets, collations and domains, then runs one pass per object kind in a fixed order;
 * each pass appends statements tagged with a phase, counts what it read and notes what it could
 * not write. Later passes use sets and maps that earlier ones fill. SchemaScriptText prints the
 * statements in list order, switches the terminator around PSQL ones, and appends the unwritten
 * notes as comments.
 */
#include "metadata/schema_objects.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "common/text_utils.h"
#include "metadata/database_model.h"
#include "metadata/ddl.h"
#include "metadata/messages.h"
#include "metadata/system_table.h"

namespace korvandel {

namespace {

// Matches only at position 0: rfind starting at 0 can find the prefix nowhere else.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

class SchemaReader {
public:
    SchemaReader(TVizudizDBStructure& model, const SqlNames& names, SchemaScript& out) : model_(model), names_(names), out_(out) {}

    void Run() {
        // Collation names are keyed by the pair (character set id, collation id), the same pair
        // Collate looks up.
        for (const SystemRow& c : Rows("RDB$CHARACTER_SETS")) charsets_[c.Int("RDB$CHARACTER_SET_ID")] = c.Text("RDB$CHARACTER_SET_NAME");
        for (const SystemRow& c : Rows("RDB$COLLATIONS")) {
            collations_[{c.Int("RDB$CHARACTER_SET_ID"), c.Int("RDB$COLLATION_ID")}] = c.Text("RDB$COLLATION_NAME");
        }
        // fields_ points into the cached RDB$FIELDS rows, which are not changed once read; a
        // duplicate field name keeps the last row.
        for (const SystemRow& f : Rows("RDB$FIELDS")) fields_[f.Text("RDB$FIELD_NAME")] = &f;
        // The order matters: Routines fills bodies_ for RoutineBodies, Checks fills checkTriggers_
        // for Triggers and Comments, and Roles and Grants fill owners_, which Comments uses for
        // procedure parameters.
        Collations();
        Generators();
        Domains();
        Exceptions();
        ExternalFunctions();
        Columns();
        ComputedColumns();
        Routines();
        Views();
        RoutineBodies();
        DomainConstraints();
        Checks();
        Triggers();
        Roles();
        Grants();
        Comments();
    }

private:
    // Each system relation is read at most once per reader; later calls return the cached rows.
    const std::vector<SystemRow>& Rows(const std::string& relation) {
        auto it = tables_.find(relation);
        if (it == tables_.end()) it = tables_.emplace(relation, ReadSystemTable(model_, relation)).first;
        return it->second.rows;
    }
    std::string W(const std::string& name) const { return names_.Write(name); }
    // A row whose RDB$SYSTEM_FLAG gives no value falls back to 0 and so counts as a user's.
    static bool User(const SystemRow& row) { return row.Int("RDB$SYSTEM_FLAG", 0) == 0; }
    void Add(SchemaPhase phase, const std::string& kind, const std::string& name, std::string sql, bool psql = false) {
        out_.statements.push_back({phase, kind, name, std::move(sql), psql, {}});
    }
    // Counts every object of a kind it looked at, including those later noted as not written.
    void Read(const std::string& kind) { ++out_.read[kind]; }
    void Lost(const std::string& kind, const std::string& name, const std::string& why) {
        out_.notWritten.push_back(kind + " " + name + ": " + why);
    }

    void Collations() {
        for (const SystemRow& c : Rows("RDB$COLLATIONS")) {
            if (!User(c)) continue;
            const std::string name = c.Text("RDB$COLLATION_NAME");
            Read("collation");
            const auto charset = charsets_.find(c.Int("RDB$CHARACTER_SET_ID", -1));
            const std::string base = c.Text("RDB$BASE_COLLATION_NAME");
            // The character set is looked up by id, with -1 when the row has none, and a collation
            // without a base name can not be written FROM EXTERNAL either.
            if (charset == charsets_.end() || base.empty()) {
                Lost("collation", name, msg::kSchemaCollationBaseLost);
                continue;
            }
            const std::int64_t attributes = c.Int("RDB$COLLATION_ATTRIBUTES");
            std::string sql = "CREATE COLLATION " + W(name) + " FOR " + W(charset->second) + " FROM EXTERNAL (" + SqlStringLiteral(base) + ")";
            // Bit 1 picks PAD SPACE over NO PAD and bits 2 and 4 add the insensitivities:
            // attributes 3 give "PAD SPACE CASE INSENSITIVE".
            sql += (attributes & 1) ? " PAD SPACE" : " NO PAD";
            if (attributes & 2) sql += " CASE INSENSITIVE";
            if (attributes & 4) sql += " ACCENT INSENSITIVE";
            const std::string specific = c.Text("RDB$SPECIFIC_ATTRIBUTES");
            if (!specific.empty()) sql += " " + SqlStringLiteral(specific);
            Add(SchemaPhase::BeforeTables, "collation", name, sql);
        }
    }

    // Made with their first value and step; the value they had is set once the rows are in.
    void Generators() {
        for (const SystemRow& g : Rows("RDB$GENERATORS")) {
            const std::string name = g.Text("RDB$GENERATOR_NAME");
            // Also skips names starting with "RDB$" and any name that names_.Clean would change.
            if (!User(g) || name.empty() || StartsWith(name, "RDB$") || names_.Clean(name) != name) continue;
            Read("generator");
            std::string sql = "CREATE SEQUENCE " + W(name);
            // START WITH is written only for a non-zero value and INCREMENT BY only for one other
            // than 1, a missing increment counting as 1: initial 100 with step 5 gives "CREATE
            // SEQUENCE S START WITH 100 INCREMENT BY 5".
            if (g.Int("RDB$INITIAL_VALUE") != 0) sql += " START WITH " + std::to_string(g.Int("RDB$INITIAL_VALUE"));
            if (g.Int("RDB$GENERATOR_INCREMENT", 1) != 1) sql += " INCREMENT BY " + std::to_string(g.Int("RDB$GENERATOR_INCREMENT"));
            Add(SchemaPhase::BeforeTables, "generator", name, sql);
        }
    }

    std::string Dimensions(const std::string& domain) {
        const auto& bounds = model_.DimensionsOf(domain);
        // Bounds (1,10) and (0,3) give "[1:10, 0:3]"; the size test puts a comma only after the
        // first pair.
        std::string text = "[";
        for (const FieldDimensionRow& b : bounds) {
            if (text.size() > 1) text += ", ";
            text += std::to_string(b.lower) + ":" + std::to_string(b.upper);
        }
        return text + "]";
    }

    std::string Collate(const SystemRow& row) const {
        // No COLLATE is written for a null or zero collation id, nor for a pair missing from
        // collations_.
        if (row.IsNull("RDB$COLLATION_ID") || row.Int("RDB$COLLATION_ID") == 0) return {};
        const auto name = collations_.find({row.Int("RDB$CHARACTER_SET_ID"), row.Int("RDB$COLLATION_ID")});
        return name == collations_.end() ? std::string() : " COLLATE " + W(name->second);
    }

    static bool IsUserDomain(const std::string& name, const SystemRow& f) {
        // A domain must have the user flag and no "RDB$", "SEC$" or "MON$" prefix; other names are
        // never written as domains.
        return User(f) && !StartsWith(name, "RDB$") && !StartsWith(name, "SEC$") && !StartsWith(name, "MON$");
    }

    void Domains() {
        for (const auto& [name, f] : fields_) {
            if (!IsUserDomain(name, *f)) continue;
            Read("domain");
            std::string type = DomainTypeText(*f, charsets_);
            // An empty type text means DomainTypeText could not spell the type, so the domain is
            // noted as lost with its RDB$FIELD_TYPE, or -1 when it has none.
            if (type.empty()) {
                Lost("domain", name, msg::SchemaTypeUnknown(f->Int("RDB$FIELD_TYPE", -1)));
                continue;
            }
            if (f->Int("RDB$DIMENSIONS") > 0) {
                // A domain declared with dimensions but without bounds in the model is noted as
                // lost, not written as a scalar.
                if (model_.DimensionsOf(name).empty()) {
                    Lost("domain", name, msg::kSchemaDimensionsLost);
                    continue;
                }
                type += Dimensions(name);
            }
            std::string sql = "CREATE DOMAIN " + W(name) + " AS " + type;
            const std::string defaultSource = f->Text("RDB$DEFAULT_SOURCE");
            // The default source is added as stored, on a line of its own.
            if (!defaultSource.empty()) sql += "\n  " + defaultSource;
            sql += Collate(*f);
            Add(SchemaPhase::BeforeTables, "domain", name, sql);
        }
    }

    // A domain's NOT NULL and CHECK come after the rows: the rows are brought back as they were, and
    // a value that breaks them shows as the statement the destination refuses.
    void DomainConstraints() {
        for (const auto& [name, f] : fields_) {
            // Skips the domains that Domains skips for their name or a type it can not spell.
            if (!IsUserDomain(name, *f) || DomainTypeText(*f, charsets_).empty()) continue;
            if (f->Int("RDB$NULL_FLAG") == 1) Add(SchemaPhase::AfterRows, "domain", name, "ALTER DOMAIN " + W(name) + " SET NOT NULL");
            const std::string check = f->Text("RDB$VALIDATION_SOURCE");
            if (!check.empty()) Add(SchemaPhase::AfterRows, "domain", name, "ALTER DOMAIN " + W(name) + " ADD CONSTRAINT\n  " + check);
        }
    }

    void Exceptions() {
        for (const SystemRow& e : Rows("RDB$EXCEPTIONS")) {
            if (!User(e)) continue;
            const std::string name = e.Text("RDB$EXCEPTION_NAME");
            Read("exception");
            // The message is written as a quoted SQL string literal.
            Add(SchemaPhase::BeforeTables, "exception", name, "CREATE EXCEPTION " + W(name) + " " + SqlStringLiteral(e.Text("RDB$MESSAGE")));
        }
    }

    // The arguments of a function, in position order, the packaged ones' left out.
    std::vector<const SystemRow*> Arguments(const std::string& function) {
        std::vector<const SystemRow*> args;
        for (const SystemRow& a : Rows("RDB$FUNCTION_ARGUMENTS")) {
            // Both the function name and an empty package name must match, so a packaged function
            // with the same name adds no arguments.
            if (a.Text("RDB$FUNCTION_NAME") == function && a.Text("RDB$PACKAGE_NAME").empty()) args.push_back(&a);
        }
        // Arguments are sorted by RDB$ARGUMENT_POSITION as a number.
        std::sort(args.begin(), args.end(), [](const SystemRow* a, const SystemRow* b) {
            return a->Int("RDB$ARGUMENT_POSITION") < b->Int("RDB$ARGUMENT_POSITION");
        });
        return args;
    }

    static bool Packaged(const SystemRow& row) { return !row.Text("RDB$PACKAGE_NAME").empty(); }

    void ExternalFunctions() {
        for (const SystemRow& f : Rows("RDB$FUNCTIONS")) {
            // Only functions with a module name are written here; those without one are left to
            // Routines.
            if (!User(f) || Packaged(f) || f.Text("RDB$MODULE_NAME").empty()) continue;
            const std::string name = f.Text("RDB$FUNCTION_NAME");
            Read("external function");
            const std::int64_t returned = f.Int("RDB$RETURN_ARGUMENT");
            std::string inputs, returns;
            bool typed = true;
            for (const SystemRow* a : Arguments(name)) {
                const std::int64_t mechanism = a->Int("RDB$MECHANISM");
                // Type code 261 is written as BLOB without asking DomainTypeText; any empty type
                // marks the whole declaration as untyped.
                std::string type = a->Int("RDB$FIELD_TYPE") == 261 ? "BLOB" : DomainTypeText(*a, charsets_);
                typed = typed && !type.empty();
                // A non-zero RDB$RETURN_ARGUMENT names a parameter as the result, so that argument
                // is left out of the inputs and written below as "PARAMETER n"; only a return in
                // position 0 is spelled with its type and mechanism.
                if (a->Int("RDB$ARGUMENT_POSITION") == returned) {
                    if (returned != 0) continue;
                    returns = type;
                    // The sign and the size of the mechanism count apart: -2 gives "BY DESCRIPTOR
                    // FREE_IT", and 1 adds nothing.
                    const std::int64_t by = std::llabs(mechanism);
                    if (by == 0) returns += " BY VALUE";
                    if (by == 2) returns += " BY DESCRIPTOR";
                    if (mechanism < 0) returns += " FREE_IT";
                    continue;
                }
                // Input mechanisms 0, 2, 4 and 5 add their clause; any other value adds none.
                if (mechanism == 0) type += " BY VALUE";
                if (mechanism == 2) type += " BY DESCRIPTOR";
                if (mechanism == 4) type += " BY SCALAR_ARRAY";
                if (mechanism == 5) type += " NULL";
                inputs += (inputs.empty() ? "\n  " : ",\n  ") + type;
            }
            if (returned != 0) returns = "PARAMETER " + std::to_string(returned);
            // Lost when any argument type is empty, or when there is no return: a return argument
            // of 0 with no argument at position 0.
            if (!typed || returns.empty()) {
                Lost("external function", name, msg::kSchemaArgumentsLost);
                continue;
            }
            Add(SchemaPhase::BeforeTables, "external function", name,
                "DECLARE EXTERNAL FUNCTION " + W(name) + inputs + "\nRETURNS " + returns + "\nENTRY_POINT " +
                    SqlStringLiteral(f.Text("RDB$ENTRYPOINT")) + " MODULE_NAME " + SqlStringLiteral(f.Text("RDB$MODULE_NAME")));
        }
    }

    // The user's own tables: no views, no external tables.
    std::set<std::string> UserTables() {
        std::set<std::string> tables;
        for (const SystemRow& r : Rows("RDB$RELATIONS")) {
            // A user table has no view BLR, no view source and no external file name.
            if (User(r) && r.IsNull("RDB$VIEW_BLR") && r.Text("RDB$VIEW_SOURCE").empty() && r.Text("RDB$EXTERNAL_FILE").empty()) {
                tables.insert(r.Text("RDB$RELATION_NAME"));
            }
        }
        return tables;
    }

    // A table column's domain, default and NOT NULL, as ALTER TABLE statements: the tables are made from
    // the record formats, which know none of them. The domain comes before the keys; the default and
    // NOT NULL after the rows, so that a NULL the file holds is brought back and the refused statement
    // says why the column is not NOT NULL.
    void Columns() {
        const std::set<std::string> tables = UserTables();
        for (const SystemRow& c : Rows("RDB$RELATION_FIELDS")) {
            const std::string table = c.Text("RDB$RELATION_NAME");
            // Columns of views, external tables and system relations get no statements.
            if (tables.count(table) == 0) continue;
            const std::string column = c.Text("RDB$FIELD_NAME");
            const std::string source = c.Text("RDB$FIELD_SOURCE");
            const auto domain = fields_.find(source);
            // A column whose source domain is missing from RDB$FIELDS gets no statements.
            if (domain == fields_.end()) continue;
            const SystemRow& f = *domain->second;
            // Computed columns are left to ComputedColumns.
            if (!f.IsNull("RDB$COMPUTED_BLR") || !f.Text("RDB$COMPUTED_SOURCE").empty()) continue;
            const std::string alter = "ALTER TABLE " + W(table) + " ALTER COLUMN " + W(column);
            const std::string name = table + "." + column;
            // An array column keeps its own type: the engine takes no array domain in ALTER COLUMN TYPE.
            if (IsUserDomain(source, f) && f.Int("RDB$DIMENSIONS") == 0 && !DomainTypeText(f, charsets_).empty()) {
                // Only user domains get a TYPE statement; a column on any other domain keeps the
                // type its record format gave.
                Add(SchemaPhase::AfterTables, "column", name, alter + " TYPE " + W(source));
            }
            std::string defaultSource = c.Text("RDB$DEFAULT_SOURCE");
            // "DEFAULT 'abc'" loses its first seven characters and then its leading blanks, giving
            // "SET DEFAULT 'abc'"; the keyword is matched in any case.
            if (StartsWithIgnoringCase(defaultSource, "DEFAULT")) defaultSource.erase(0, 7);
            defaultSource.erase(0, defaultSource.find_first_not_of(" \t\r\n"));
            // A default that was only the keyword and blanks gives no statement.
            if (!defaultSource.empty() && defaultSource.find_first_not_of(" \t\r\n") != std::string::npos) {
                Add(SchemaPhase::AfterRows, "column", name, alter + " SET DEFAULT " + defaultSource);
            }
            // NOT NULL follows the rows, in the same phase as the default.
            if (c.Int("RDB$NULL_FLAG") == 1) Add(SchemaPhase::AfterRows, "column", name, alter + " SET NOT NULL");
        }
    }

    // The tables hold a computed column as a stored one, with the values the file keeps, until its
    // expression is known to compile in the destination: a probe column first, then the column itself
    // in its place.
    void ComputedColumns() {
        const std::set<std::string> tables = UserTables();
        for (const SystemRow& c : Rows("RDB$RELATION_FIELDS")) {
            const std::string table = c.Text("RDB$RELATION_NAME");
            const auto field = fields_.find(c.Text("RDB$FIELD_SOURCE"));
            if (tables.count(table) == 0 || field == fields_.end()) continue;
            const SystemRow& f = *field->second;
            const std::string source = f.Text("RDB$COMPUTED_SOURCE");
            // Only columns whose domain has a computed BLR or a computed source are handled.
            if (f.IsNull("RDB$COMPUTED_BLR") && source.empty()) continue;
            const std::string column = c.Text("RDB$FIELD_NAME");
            Read("computed column");
            const std::string type = DomainTypeText(f, charsets_);
            // Without the source there is nothing to compile, and without a type the probe can not
            // be declared; each is noted with its own reason.
            if (source.empty() || type.empty()) {
                Lost("computed column", table + "." + column, source.empty() ? msg::kSchemaSourceLost : msg::kSchemaArgumentsLost);
                continue;
            }
            const std::string alter = "ALTER TABLE " + W(table) + " ";
            // The probe column's name comes from msg::kComputedProbeColumn, written as an SQL
            // name.
            const std::string probe = W(msg::kComputedProbeColumn);
            // A text with a collation of its own took its type from the expression (no COLLATE goes with
            // COMPUTED BY): the engine derives it again, collation and all.
            const std::int64_t fieldType = f.Int("RDB$FIELD_TYPE");
            const bool derived = (fieldType == 14 || fieldType == 37) && f.Int("RDB$COLLATION_ID") != 0;
            const std::string declared = derived ? std::string() : type + " ";
            // The probe's ADD is the statement itself and then holds the steps that follow it:
            // drop the probe, drop the stored column, add it back as computed, and move it to
            // RDB$FIELD_POSITION + 1, so position 0 becomes POSITION 1.
            SchemaStatement s{SchemaPhase::AfterRows, "computed column", table + "." + column,
                              alter + "ADD " + probe + " " + declared + "COMPUTED BY " + source, false, {}};
            s.then = {alter + "DROP " + probe, alter + "DROP " + W(column), alter + "ADD " + W(column) + " " + declared + "COMPUTED BY " + source,
                      alter + "ALTER " + W(column) + " POSITION " + std::to_string(c.Int("RDB$FIELD_POSITION") + 1)};
            out_.statements.push_back(std::move(s));
        }
    }

    // A parameter's type as it was declared: a column's or a domain's type by name, else the type itself.
    std::string ParameterType(const SystemRow& p, const char* mechanismColumn) {
        const std::string relation = p.Text("RDB$RELATION_NAME");
        const std::string column = p.Text("RDB$FIELD_NAME");
        // A parameter that names a relation and a column is written as TYPE OF COLUMN before any
        // domain is looked at.
        if (!relation.empty() && !column.empty()) return "TYPE OF COLUMN " + W(relation) + "." + W(column);
        const std::string source = p.Text("RDB$FIELD_SOURCE");
        const auto field = fields_.find(source);
        if (!source.empty() && field != fields_.end() && IsUserDomain(source, *field->second)) {
            // A user domain is named directly, with TYPE OF in front when the mechanism column
            // holds 1.
            return (p.Int(mechanismColumn) == 1 ? "TYPE OF " : "") + W(source);
        }
        // A source missing from fields_ gives an empty type, so the caller notes the routine as
        // lost.
        if (field == fields_.end()) return {};
        const std::string type = DomainTypeText(*field->second, charsets_);
        return type.empty() ? type : type + Collate(*field->second);
    }

    std::string Parameter(const SystemRow& p, const char* nameColumn, const char* mechanismColumn) {
        const std::string type = ParameterType(p, mechanismColumn);
        // An untyped parameter gives an empty text, without its name, so the caller can tell it
        // failed.
        if (type.empty()) return {};
        std::string text = W(p.Text(nameColumn)) + " " + type;
        if (p.Int("RDB$NULL_FLAG") == 1) text += " NOT NULL";
        const std::string defaultSource = p.Text("RDB$DEFAULT_SOURCE");
        if (!defaultSource.empty()) text += " " + defaultSource;
        return text;
    }

    struct Routine {
        std::string kind, name, signature, stub, source;
    };

    void Routines() {
        // Only user functions that are neither packaged nor external are handled here.
        for (const SystemRow& f : Rows("RDB$FUNCTIONS")) {
            if (!User(f) || Packaged(f) || !f.Text("RDB$MODULE_NAME").empty()) continue;
            Routine r{"function", f.Text("RDB$FUNCTION_NAME"), "", "BEGIN END", f.Text("RDB$FUNCTION_SOURCE")};
            Read(r.kind);
            std::string inputs, returns;
            bool typed = true;
            for (const SystemRow* a : Arguments(r.name)) {
                // The return argument gives only the RETURNS type and is not listed among the
                // inputs.
                if (a->Int("RDB$ARGUMENT_POSITION") == f.Int("RDB$RETURN_ARGUMENT")) {
                    returns = ParameterType(*a, "RDB$ARGUMENT_MECHANISM");
                    typed = typed && !returns.empty();
                    continue;
                }
                const std::string text = Parameter(*a, "RDB$ARGUMENT_NAME", "RDB$ARGUMENT_MECHANISM");
                typed = typed && !text.empty();
                inputs += (inputs.empty() ? "" : ",\n") + text;
            }
            // Inputs A and B with an INTEGER return give "F (A INTEGER,\nB INTEGER)\nRETURNS
            // INTEGER", each name passed through W.
            r.signature = W(r.name) + (inputs.empty() ? "" : " (" + inputs + ")") + "\nRETURNS " + returns;
            // Kept only when every argument has a type and a return type was found.
            Keep(std::move(r), typed && !returns.empty());
        }
        for (const SystemRow& p : Rows("RDB$PROCEDURES")) {
            if (!User(p) || Packaged(p)) continue;
            Routine r{"procedure", p.Text("RDB$PROCEDURE_NAME"), "", "", p.Text("RDB$PROCEDURE_SOURCE")};
            Read(r.kind);
            std::vector<const SystemRow*> params;
            for (const SystemRow& a : Rows("RDB$PROCEDURE_PARAMETERS")) {
                // Each procedure scans every row of RDB$PROCEDURE_PARAMETERS for its own, packaged
                // ones left out.
                if (a.Text("RDB$PROCEDURE_NAME") == r.name && !Packaged(a)) params.push_back(&a);
            }
            std::sort(params.begin(), params.end(), [](const SystemRow* a, const SystemRow* b) {
                return a->Int("RDB$PARAMETER_NUMBER") < b->Int("RDB$PARAMETER_NUMBER");
            });
            std::string inputs, outputs;
            bool typed = true;
            for (const SystemRow* a : params) {
                const std::string text = Parameter(*a, "RDB$PARAMETER_NAME", "RDB$PARAMETER_MECHANISM");
                typed = typed && !text.empty();
                // RDB$PARAMETER_TYPE 0 puts a parameter among the inputs, any other value among
                // the outputs.
                std::string& list = a->Int("RDB$PARAMETER_TYPE") == 0 ? inputs : outputs;
                list += (list.empty() ? "" : ",\n") + text;
            }
            // RDB$PROCEDURE_TYPE decides when the column exists and holds a value (1 means
            // selectable); otherwise the source is searched for SUSPEND in any case.
            const bool selectable = p.Has("RDB$PROCEDURE_TYPE") && !p.IsNull("RDB$PROCEDURE_TYPE")
                                        ? p.Int("RDB$PROCEDURE_TYPE") == 1
                                        : ContainsIgnoringCase(r.source, "SUSPEND");
            // The stub of a selectable procedure suspends once, so it can be selected from until
            // the real body replaces it.
            r.stub = selectable ? "BEGIN SUSPEND; END" : "BEGIN EXIT; END";
            r.signature = W(r.name) + (inputs.empty() ? "" : " (" + inputs + ")") + (outputs.empty() ? "" : "\nRETURNS (" + outputs + ")");
            Keep(std::move(r), typed);
        }
        for (const SystemRow& p : Rows("RDB$PACKAGES")) {
            if (!User(p)) continue;
            const std::string name = p.Text("RDB$PACKAGE_NAME");
            Read("package");
            const std::string header = p.Text("RDB$PACKAGE_HEADER_SOURCE");
            if (header.empty()) {
                Lost("package", name, msg::kSchemaSourceLost);
                continue;
            }
            // The package header is written in full at once; its body is kept back for
            // RoutineBodies.
            Add(SchemaPhase::AfterRows, "package", name, "CREATE OR ALTER PACKAGE " + W(name) + "\nAS\n" + header, true);
            const std::string body = p.Text("RDB$PACKAGE_BODY_SOURCE");
            if (!body.empty()) packageBodies_.push_back({"package", name, "", "", body});
        }
    }

    // Headers now, with bodies that only return, so that views and other bodies can name them; the real
    // bodies once everything they may name exists.
    void Keep(Routine r, bool typed) {
        // Types are tested before the source, so a routine that lacks both is noted only for its
        // arguments.
        if (!typed) return Lost(r.kind, r.name, msg::kSchemaArgumentsLost);
        if (r.source.empty()) return Lost(r.kind, r.name, msg::kSchemaSourceLost);
        // The kind in capitals starts the statement: "CREATE OR ALTER PROCEDURE P ... AS\nBEGIN
        // EXIT; END" for a non-selectable procedure.
        Add(SchemaPhase::AfterRows, r.kind, r.name, "CREATE OR ALTER " + ToUpperAscii(r.kind) + " " + r.signature + "\nAS\n" + r.stub, true);
        bodies_.push_back(std::move(r));
    }

    void RoutineBodies() {
        for (const Routine& r : bodies_) {
            // The same signature as the stub, with the real source after AS.
            Add(SchemaPhase::AfterRows, r.kind, r.name, "ALTER " + ToUpperAscii(r.kind) + " " + r.signature + "\nAS\n" + r.source, true);
        }
        for (const Routine& p : packageBodies_) {
            // Package bodies follow every routine body, each as RECREATE PACKAGE BODY.
            Add(SchemaPhase::AfterRows, "package", p.name, "RECREATE PACKAGE BODY " + W(p.name) + "\nAS\n" + p.source, true);
        }
    }

    void Views() {
        for (const SystemRow& r : Rows("RDB$RELATIONS")) {
            // A view is a user relation with a view BLR or a view source.
            if (!User(r) || (r.IsNull("RDB$VIEW_BLR") && r.Text("RDB$VIEW_SOURCE").empty())) continue;
            const std::string name = r.Text("RDB$RELATION_NAME");
            Read("view");
            const std::string source = r.Text("RDB$VIEW_SOURCE");
            std::vector<std::pair<std::int64_t, std::string>> columns;
            for (const SystemRow& f : Rows("RDB$RELATION_FIELDS")) {
                if (f.Text("RDB$RELATION_NAME") == name) columns.emplace_back(f.Int("RDB$FIELD_POSITION"), f.Text("RDB$FIELD_NAME"));
            }
            if (source.empty() || columns.empty()) {
                Lost("view", name, source.empty() ? msg::kSchemaSourceLost : msg::kSchemaArgumentsLost);
                continue;
            }
            // Pairs sort by position, then by name, so equal positions still give a fixed column
            // order.
            std::sort(columns.begin(), columns.end());
            std::string list;
            for (const auto& c : columns) list += (list.empty() ? "" : ", ") + W(c.second);
            Add(SchemaPhase::AfterRows, "view", name, "CREATE VIEW " + W(name) + " (" + list + ") AS\n" + source);
        }
    }

    void Checks() {
        std::map<std::string, std::string> triggerSource;
        // Maps each trigger name to its source.
        for (const SystemRow& t : Rows("RDB$TRIGGERS")) triggerSource[t.Text("RDB$TRIGGER_NAME")] = t.Text("RDB$TRIGGER_SOURCE");
        std::map<std::string, std::string> firstTrigger;
        for (const SystemRow& c : Rows("RDB$CHECK_CONSTRAINTS")) {
            // emplace keeps the first trigger listed for each constraint; its source is the one
            // written.
            firstTrigger.emplace(c.Text("RDB$CONSTRAINT_NAME"), c.Text("RDB$TRIGGER_NAME"));
        }
        for (const SystemRow& c : Rows("RDB$RELATION_CONSTRAINTS")) {
            if (c.Text("RDB$CONSTRAINT_TYPE") != "CHECK") continue;
            const std::string name = c.Text("RDB$CONSTRAINT_NAME");
            Read("check");
            // Every trigger of the check goes into checkTriggers_, even when its source is lost,
            // so Triggers and Comments never write it as a trigger of its own.
            for (const SystemRow& t : Rows("RDB$CHECK_CONSTRAINTS")) {
                if (t.Text("RDB$CONSTRAINT_NAME") == name) checkTriggers_.insert(t.Text("RDB$TRIGGER_NAME"));
            }
            const auto trigger = firstTrigger.find(name);
            // A trigger name missing from RDB$TRIGGERS gives an empty source through operator[],
            // and the check is noted as lost.
            const std::string source = trigger == firstTrigger.end() ? std::string() : triggerSource[trigger->second];
            if (source.empty()) {
                Lost("check", name, msg::kSchemaSourceLost);
                continue;
            }
            Add(SchemaPhase::AfterRows, "check", name,
                "ALTER TABLE " + W(c.Text("RDB$RELATION_NAME")) + " ADD " +
                    (IsSystemConstraintName(name) ? std::string() : "CONSTRAINT " + W(name) + " ") + source);
        }
    }

    // "BEFORE INSERT OR UPDATE": the engine packs up to three actions into the type, two bits each.
    static std::string RelationTriggerType(std::int64_t type) {
        static const char* const kActions[] = {"", "INSERT", "UPDATE", "DELETE"};
        // Type 1 gives 2, so "BEFORE INSERT"; type 2 gives 3, so "AFTER INSERT"; type 17 gives 18,
        // so "BEFORE INSERT OR UPDATE". A two-bit slot holding 0 adds nothing.
        std::string text = ((type + 1) & 1) ? "AFTER" : "BEFORE";
        for (int shift = 1, n = 0; shift <= 5; shift += 2) {
            const std::int64_t action = ((type + 1) >> shift) & 3;
            if (action == 0) continue;
            text += std::string(n++ ? " OR " : " ") + kActions[action];
        }
        return text;
    }

    void Triggers() {
        static const char* const kDatabaseEvents[] = {"CONNECT", "DISCONNECT", "TRANSACTION START", "TRANSACTION COMMIT",
                                                      "TRANSACTION ROLLBACK"};
        for (const SystemRow& t : Rows("RDB$TRIGGERS")) {
            const std::string name = t.Text("RDB$TRIGGER_NAME");
            if (!User(t) || checkTriggers_.count(name) > 0) continue;
            Read("trigger");
            const std::int64_t type = t.Int("RDB$TRIGGER_TYPE");
            const std::string source = t.Text("RDB$TRIGGER_SOURCE");
            if (source.empty()) {
                Lost("trigger", name, msg::kSchemaSourceLost);
                continue;
            }
            const std::string state = t.Int("RDB$TRIGGER_INACTIVE") == 1 ? "INACTIVE " : "ACTIVE ";
            const std::string position = " POSITION " + std::to_string(t.Int("RDB$TRIGGER_SEQUENCE"));
            std::string head;
            // Database triggers have 0x2000 as their 0x6000 bits and low 13 bits below 5, which
            // index kDatabaseEvents: 0x2000 gives CONNECT and 0x2004 TRANSACTION ROLLBACK.
            if ((type & 0x6000) == 0x2000 && (type & 0x1FFF) < 5) {
                head = "CREATE TRIGGER " + W(name) + "\n" + state + "ON " + kDatabaseEvents[type & 0x1FFF] + position;
            } else if ((type & 0x6000) == 0 && type > 0 && !t.Text("RDB$RELATION_NAME").empty()) {
                head = "CREATE TRIGGER " + W(name) + " FOR " + W(t.Text("RDB$RELATION_NAME")) + "\n" + state +
                       RelationTriggerType(type) + position;
            } else {
                Lost("trigger", name, msg::SchemaTriggerTypeUnknown(type));
                continue;
            }
            Add(SchemaPhase::AfterRows, "trigger", name, head + "\n" + source, true);
        }
    }

    void Roles() {
        for (const SystemRow& r : Rows("RDB$ROLES")) {
            const std::string name = r.Text("RDB$ROLE_NAME");
            // RDB$ADMIN is never created; the owner of each role written goes into owners_ for
            // Grants.
            if (!User(r) || name == "RDB$ADMIN") continue;
            Read("role");
            owners_[name] = r.Text("RDB$OWNER_NAME");
            Add(SchemaPhase::AfterRows, "role", name, "CREATE ROLE " + W(name));
        }
    }

    void Grants();
    void Comments();

    TVizudizDBStructure& model_;
    const SqlNames& names_;
    SchemaScript& out_;
    std::map<std::string, SystemTable> tables_;
    std::map<std::int64_t, std::string> charsets_;
    std::map<std::pair<std::int64_t, std::int64_t>, std::string> collations_;
    std::map<std::string, const SystemRow*> fields_;
    std::vector<Routine> bodies_, packageBodies_;
    std::set<std::string> checkTriggers_;
    std::map<std::string, std::string> owners_;
};

// The grantee as GRANT names it, by RDB$USER_TYPE.
std::string Grantee(std::int64_t type, const std::string& name, const SqlNames& names) {
    // Any RDB$USER_TYPE not listed, 8 included, is written as a user, except the name PUBLIC,
    // which stands alone.
    switch (type) {
        case 1: return "VIEW " + names.Write(name);
        case 2: return "TRIGGER " + names.Write(name);
        case 5: return "PROCEDURE " + names.Write(name);
        case 13: return "ROLE " + names.Write(name);
        case 15: return "FUNCTION " + names.Write(name);
        case 18: return "PACKAGE " + names.Write(name);
        default: return name == "PUBLIC" ? "PUBLIC" : "USER " + names.Write(name);
    }
}

void SchemaReader::Grants() {
    // The owner's own rights come with every object the destination makes: they are not granted again.
    const std::pair<const char*, const char*> kOwned[] = {{"RDB$RELATIONS", "RDB$RELATION_NAME"},
                                                          {"RDB$PROCEDURES", "RDB$PROCEDURE_NAME"},
                                                          {"RDB$FUNCTIONS", "RDB$FUNCTION_NAME"}};
    // One map keys relations, procedures, functions, packages and roles by name, so a name shared
    // by two kinds keeps the last owner written.
    for (const auto& [relation, nameColumn] : kOwned) {
        for (const SystemRow& r : Rows(relation)) {
            if (User(r) && !Packaged(r)) owners_[r.Text(nameColumn)] = r.Text("RDB$OWNER_NAME");
        }
    }
    for (const SystemRow& p : Rows("RDB$PACKAGES")) {
        if (User(p)) owners_[p.Text("RDB$PACKAGE_NAME")] = p.Text("RDB$OWNER_NAME");
    }
    static const std::map<std::string, std::string> kPrivileges = {
        {"S", "SELECT"}, {"I", "INSERT"}, {"U", "UPDATE"}, {"D", "DELETE"}, {"R", "REFERENCES"}, {"X", "EXECUTE"}};
    for (const SystemRow& g : Rows("RDB$USER_PRIVILEGES")) {
        const std::string object = g.Text("RDB$RELATION_NAME");
        const std::string user = g.Text("RDB$USER");
        const std::string privilege = g.Text("RDB$PRIVILEGE");
        const auto owner = owners_.find(object);
        if (owner == owners_.end()) continue;  // a system object's, or an object this file no longer names
        // The owner's own grant is skipped only when the grantee is a user, type 8 being taken
        // when RDB$USER_TYPE gives no value.
        if (user == owner->second && g.Int("RDB$USER_TYPE", 8) == 8) continue;
        Read("grant");
        const std::int64_t objectType = g.Int("RDB$OBJECT_TYPE");
        const std::string grantee = Grantee(g.Int("RDB$USER_TYPE", 8), user, names_);
        std::string sql;
        // Privilege M grants the object itself to the user, named without the Grantee form, and
        // any non-zero grant option adds WITH ADMIN OPTION.
        if (privilege == "M") {
            sql = "GRANT " + W(object) + " TO " + W(user) + (g.Int("RDB$GRANT_OPTION") != 0 ? " WITH ADMIN OPTION" : "");
        } else if (kPrivileges.count(privilege) > 0) {
            std::string on = W(object);
            if (objectType == 5) on = "PROCEDURE " + on;
            if (objectType == 15) on = "FUNCTION " + on;
            if (objectType == 18) on = "PACKAGE " + on;
            const std::string column = g.Text("RDB$FIELD_NAME");
            // UPDATE on column C of table T to role R with option 1 gives "GRANT UPDATE (C) ON T
            // TO ROLE R WITH GRANT OPTION"; only an option of exactly 1 adds the clause.
            sql = "GRANT " + kPrivileges.at(privilege) + (column.empty() ? "" : " (" + W(column) + ")") + " ON " + on + " TO " +
                  grantee + (g.Int("RDB$GRANT_OPTION") == 1 ? " WITH GRANT OPTION" : "");
        } else {
            Lost("grant", privilege + " ON " + object + " TO " + user, msg::kSchemaPrivilegeUnknown);
            continue;
        }
        // The statement's name is the object, so every grant on one object shares it.
        Add(SchemaPhase::AfterRows, "grant", object, sql);
    }
}

void SchemaReader::Comments() {
    // Only rows with a non-empty RDB$DESCRIPTION give a statement and are counted.
    auto comment = [this](const std::string& what, const std::string& name, const SystemRow& row) {
        const std::string text = row.Text("RDB$DESCRIPTION");
        if (text.empty()) return;
        Read("comment");
        Add(SchemaPhase::AfterRows, "comment", name, "COMMENT ON " + what + " IS " + SqlStringLiteral(text));
    };
    for (const SystemRow& d : Rows("RDB$DATABASE")) comment("DATABASE", "DATABASE", d);
    for (const auto& [name, f] : fields_) {
        if (IsUserDomain(name, *f)) comment("DOMAIN " + W(name), name, *f);
    }
    std::set<std::string> userRelations;
    for (const SystemRow& r : Rows("RDB$RELATIONS")) {
        if (!User(r)) continue;
        const std::string name = r.Text("RDB$RELATION_NAME");
        userRelations.insert(name);
        // The same view test as Views picks TABLE or VIEW, so external tables are commented as
        // tables.
        comment(std::string(r.IsNull("RDB$VIEW_BLR") && r.Text("RDB$VIEW_SOURCE").empty() ? "TABLE " : "VIEW ") + W(name), name, r);
    }
    for (const SystemRow& f : Rows("RDB$RELATION_FIELDS")) {
        const std::string relation = f.Text("RDB$RELATION_NAME");
        // Column comments are written for the columns of views too, and carry the relation's name.
        if (userRelations.count(relation) > 0) comment("COLUMN " + W(relation) + "." + W(f.Text("RDB$FIELD_NAME")), relation, f);
    }
    for (const SystemRow& p : Rows("RDB$PROCEDURES")) {
        if (User(p) && !Packaged(p)) comment("PROCEDURE " + W(p.Text("RDB$PROCEDURE_NAME")), p.Text("RDB$PROCEDURE_NAME"), p);
    }
    for (const SystemRow& p : Rows("RDB$PROCEDURE_PARAMETERS")) {
        // owners_ holds names of every kind, so a parameter is kept when its procedure name
        // matches any owned object of that name.
        if (!Packaged(p) && owners_.count(p.Text("RDB$PROCEDURE_NAME")) > 0) {
            comment("PROCEDURE PARAMETER " + W(p.Text("RDB$PROCEDURE_NAME")) + "." + W(p.Text("RDB$PARAMETER_NAME")),
                    p.Text("RDB$PROCEDURE_NAME"), p);
        }
    }
    for (const SystemRow& f : Rows("RDB$FUNCTIONS")) {
        if (User(f) && !Packaged(f)) comment("FUNCTION " + W(f.Text("RDB$FUNCTION_NAME")), f.Text("RDB$FUNCTION_NAME"), f);
    }
    for (const SystemRow& t : Rows("RDB$TRIGGERS")) {
        // Triggers that belong to CHECK constraints get no comment, as they are not written as
        // triggers.
        if (User(t) && checkTriggers_.count(t.Text("RDB$TRIGGER_NAME")) == 0) {
            comment("TRIGGER " + W(t.Text("RDB$TRIGGER_NAME")), t.Text("RDB$TRIGGER_NAME"), t);
        }
    }
    for (const SystemRow& e : Rows("RDB$EXCEPTIONS")) {
        if (User(e)) comment("EXCEPTION " + W(e.Text("RDB$EXCEPTION_NAME")), e.Text("RDB$EXCEPTION_NAME"), e);
    }
    for (const SystemRow& g : Rows("RDB$GENERATORS")) {
        if (User(g)) comment("GENERATOR " + W(g.Text("RDB$GENERATOR_NAME")), g.Text("RDB$GENERATOR_NAME"), g);
    }
    for (const SystemRow& i : Rows("RDB$INDICES")) {
        // Only indices on user relations get a comment.
        if (User(i) && userRelations.count(i.Text("RDB$RELATION_NAME")) > 0) {
            comment("INDEX " + W(i.Text("RDB$INDEX_NAME")), i.Text("RDB$INDEX_NAME"), i);
        }
    }
    for (const SystemRow& r : Rows("RDB$ROLES")) {
        if (User(r) && r.Text("RDB$ROLE_NAME") != "RDB$ADMIN") comment("ROLE " + W(r.Text("RDB$ROLE_NAME")), r.Text("RDB$ROLE_NAME"), r);
    }
    for (const SystemRow& p : Rows("RDB$PACKAGES")) {
        if (User(p)) comment("PACKAGE " + W(p.Text("RDB$PACKAGE_NAME")), p.Text("RDB$PACKAGE_NAME"), p);
    }
}

}  // namespace

SchemaScript ReadSchemaObjects(TVizudizDBStructure& model, const SqlNames& names) {
    SchemaScript script;
    // The reader lives only for this call and writes straight into script.
    SchemaReader(model, names, script).Run();
    return script;
}

std::string SchemaScriptText(const SchemaScript& script) {
    std::string text;
    bool terminatorChanged = false;
    for (const SchemaStatement& s : script.statements) {
        // SET TERM is written only where the PSQL flag changes: plain, PSQL, PSQL, plain gives
        // ";", then "SET TERM ^ ;", two "^" endings, "SET TERM ; ^", and ";" again.
        if (s.psql != terminatorChanged) {
            text += s.psql ? "SET TERM ^ ;\n" : "SET TERM ; ^\n";
            terminatorChanged = s.psql;
        }
        text += s.sql + (s.psql ? " ^\n" : ";\n");
        // The follow-up steps end with the same terminator as their statement.
        for (const std::string& step : s.then) text += step + (s.psql ? " ^\n" : ";\n");
    }
    // A script that ends with a PSQL statement gets the plain terminator back before the notes.
    if (terminatorChanged) text += "SET TERM ; ^\n";
    for (const std::string& lost : script.notWritten) {
        // A name from a damaged file may hold anything: the note stays one line comment.
        std::string note = msg::SchemaObjectNotWritten(lost);
        std::replace_if(note.begin(), note.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
        text += "-- " + note + "\n";
    }
    return text;
}

}  // namespace korvandel
