/*
 * Opens a whole database for the commands that read metadata and records, finds relations by id or
 * name, and wraps a command body so it runs on an opened database. ModelCommand registers a
 * subcommand whose runner, once that subcommand was parsed, builds a Session, opens the database
 * with OpenWhole and hands both to the body. ResolveRelation, RelationName and ChosenRelations
 * work on that DatabaseSession's relation list and its RDB$RELATIONS reader.
 */
#include "cli/open_session.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "cli/messages.h"
#include "common/errors.h"
#include "common/text_utils.h"
#include "metadata/messages.h"

namespace korvandel::cli {

std::unique_ptr<DatabaseSession> OpenWhole(Session& session, const VolumeFlags& flags) {
    auto db = std::make_unique<DatabaseSession>(session.Ctx());
    // The delta is set before OpenDatabase.
    db->SetDelta(flags.delta);
    const bool opened = db->OpenDatabase(flags.files, session.ForcedOds());
    // Each ignored file gets two lines, its reason and the FileIgnored note, and they are printed
    // before the open's result is checked, so they appear even when nothing opened.
    for (const auto& failure : db->IgnoredFiles()) {
        std::fprintf(stderr, "error: %s\n", ToUnixLineBreaks(failure.message).c_str());
        std::fprintf(stderr, "error: %s\n", msg::FileIgnored(failure.fileName).c_str());
    }
    if (!opened) throw KorvandelError(msg::cli::NoVolumeOpened(session.Log().FileName()));
    if (!db->LockedNote().empty()) std::fprintf(stderr, "warning: %s\n", db->LockedNote().c_str());
    if (!flags.metadata.empty()) {
        // The metadata folder is attached only after the open succeeds; the relation list is
        // filled again afterwards.
        if (!db->Model().LoadExternalMetadata(flags.metadata, true)) throw KorvandelError(msg::cli::MetadataNotAttached(flags.metadata));
        db->FillRelationList();
    }
    return db;
}

namespace {
std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}
}  // namespace

int ResolveRelation(DatabaseSession& db, const std::string& nameOrId) {
    int id = 0;
    const auto* end = nameOrId.data() + nameOrId.size();
    // Only a string that parses whole as an int counts as an id: "12" and "-1" return at once,
    // while "12a", "" or a number out of int's range fall through to the name search.
    if (const auto [ptr, ec] = std::from_chars(nameOrId.data(), end, id); ec == std::errc() && ptr == end) return id;
    // Two passes, exact and then case-insensitive, each trying the relation list before
    // RDB$RELATIONS; an exact match in RDB$RELATIONS therefore wins over a case-only match in the
    // list.
    for (const bool exact : {true, false}) {
        for (const auto& row : db.Relations().Rows()) {
            if (exact ? row.name == nameOrId : Upper(row.name) == Upper(nameOrId)) return row.relationId;
        }
        TRDBRelationsHelper& reader = db.Model().RelationsReader();
        for (std::size_t i = 0; i < reader.Count(); ++i) {
            const std::string name = reader.At(i).Text("RDB$RELATION_NAME");
            if (exact ? name == nameOrId : Upper(name) == Upper(nameOrId)) {
                return static_cast<int>(reader.At(i).Int("RDB$RELATION_ID"));
            }
        }
    }
    throw KorvandelError(msg::cli::NoSuchRelation(nameOrId));
}

std::string RelationName(DatabaseSession& db, int relationId) {
    for (const auto& row : db.Relations().Rows()) {
        if (row.relationId == relationId) return row.name;
    }
    // Falls back to the RDB$RELATIONS reader; an empty name there gives the UnknownRelationName
    // text.
    const std::string name = db.Model().RelationsReader().GetRelationInfo(relationId).name;
    return name.empty() ? msg::UnknownRelationName(relationId) : name;
}

CommandRunner ModelCommand(CLI::App& app, const char* name, const char* help,
                           const std::function<void(CLI::App&)>& addFlags, ModelCommandBody body) {
    // The flags live in a shared_ptr because the registered options write into them during parse
    // and the runner reads them later, after ModelCommand has returned.
    auto flags = std::make_shared<VolumeFlags>();
    CLI::App* command = app.add_subcommand(name, help);
    AddVolumeFlags(*command, *flags);
    addFlags(*command);
    return [flags, command, body = std::move(body)](const std::string& programPath) -> int {
        // -1 tells main this runner's subcommand was not the one parsed, so the next runner is
        // tried.
        if (!command->parsed()) return -1;
        Session session(programPath, *flags);
        auto db = OpenWhole(session, *flags);
        return body(session, *db, *flags);
    };
}

std::vector<int> ChosenRelations(DatabaseSession& db, const std::vector<std::string>& names) {
    std::vector<int> ids;
    // No names means every relation in the list, in its Sorted order; names given are resolved one
    // by one, so a name given twice appears twice.
    if (names.empty()) {
        for (const RelationListRow* row : db.Relations().Sorted()) ids.push_back(row->relationId);
        return ids;
    }
    for (const std::string& n : names) ids.push_back(ResolveRelation(db, n));
    return ids;
}

}  // namespace korvandel::cli
