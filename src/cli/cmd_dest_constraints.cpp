// korvandel-cli dest constraints | deactivate | activate | inconsistent | temp-index: the registry of the
// destination's constraints, triggers, domains and indices, and the actions on them. The registry lives in
// the destination (its status table is made on first use).
#include <cstdio>
#include <fmt/format.h>
#include <map>
#include <memory>

#include "cli/commands.h"
#include "cli/dest_connect.h"
#include "cli/session.h"
#include "common/messages.h"
#include "constraints/messages.h"
#include "constraints/registry.h"

namespace korvandel::cli {

namespace {

using nlohmann::ordered_json;

const std::map<std::string, std::string>& KindFlags() {
    // Maps the short --kind value to the registry's kind constant; the static is built on the
    // first call.
    static const std::map<std::string, std::string> kinds = {
        {"fk", kKindForeignKey}, {"unique", kKindUnique}, {"check", kKindCheck}, {"notnull", kKindNotNull},
        {"trigger", kKindTrigger}, {"domain", kKindDomain}, {"index", kKindIndex}};
    return kinds;
}

// Returns the flag names in std::map order (check, domain, fk, index, notnull, trigger, unique).
// These are the only values --kind accepts.
std::vector<std::string> KindValues() {
    std::vector<std::string> values;
    for (const auto& [flag, kind] : KindFlags()) values.push_back(flag);
    return values;
}

// Connects with the registry made and scanned; null (reported) when the destination could not be had.
DBConstrainter* OpenRegistry(DestRun& run) {
    // The factory is set before Open so that the registry is made and scanned during the
    // connection. A failed Open gives null, and so does a Constraints() that is not a
    // DBConstrainter; the caller returns 1 on either.
    run.dm.SetConstraintsFactory(MakeConstraintsFactory(run.context));
    if (!run.Open(false)) return nullptr;
    return dynamic_cast<DBConstrainter*>(run.dm.Constraints());
}

// True for every dialect except 1; each registry call below takes it as its quoting choice.
bool Quote(DestRun& run) { return run.dm.ExportDataBase()->Params().dialect != 1; }

ordered_json Row(const TConstraintItem& item) {
    // The fields entry holds the item's source text. The reference, rule and temp-index fields are
    // added only for foreign keys.
    ordered_json row{{"kind", item.kind}, {"name", item.name}, {"relation", item.relation}, {"fields", item.source}};
    if (item.kind == kKindForeignKey) {
        row["references"] = item.refRelation;
        row["reference_fields"] = item.refSource;
        row["update_rule"] = item.updateRule;
        row["delete_rule"] = item.deleteRule;
        // The temp index's name is kTempFkPrefix followed by the indexRef number; an item without
        // indexRef gives null.
        row["temp_index"] = item.indexRef ? ordered_json(std::string(msg::kTempFkPrefix) + std::to_string(*item.indexRef))
                                          : ordered_json(nullptr);
    }
    row["status"] = StatusText(item.status);
    // A negative inconsistentItems means the count is not known and is written as JSON null.
    row["inconsistent"] = item.inconsistentItems < 0 ? ordered_json(nullptr) : ordered_json(item.inconsistentItems);
    row["last_error"] = ToUnixLineBreaks(item.integrityMessage);
    row["count_error"] = ToUnixLineBreaks(item.countMessage);
    return row;
}

std::string Line(const TConstraintItem& item) {
    std::string source = item.source;
    // CR and LF become spaces so that each registry item stays on one report line.
    for (char& c : source) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    // The integrity message wins, and the count message shows only when the integrity message is
    // empty.
    std::string error = item.integrityMessage.empty() ? item.countMessage : item.integrityMessage;
    for (char& c : error) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    // Columns are padded to 11, 12, 31 and 31 characters, and the count is right-aligned in 8 (a
    // negative count prints "unknown"). Any error follows in brackets.
    return fmt::format("{:<11} {:<12} {:<31} {:<31} {:>8}  {}{}\n", item.kind, StatusText(item.status), item.name,
                       item.relation, item.inconsistentItems < 0 ? std::string("unknown") : std::to_string(item.inconsistentItems),
                       source, error.empty() ? "" : "  [" + error + "]");
}

// The registry rows of the kinds given (every kind when none), printed.
void PrintRegistry(DestRun& run, DBConstrainter& registry, const std::vector<std::string>& kinds,
                   const std::vector<std::string>& names = {}) {
    ordered_json rows = ordered_json::array();
    std::string human;
    // Rows come out grouped by kind, in the order the kinds are given. A non-empty names list
    // keeps only the items whose name it holds.
    for (const auto& kind : kinds) {
        for (const TConstraintItem& item : registry.View(kind)) {
            if (!names.empty() && std::find(names.begin(), names.end(), item.name) == names.end()) continue;
            rows.push_back(Row(item));
            human += Line(item);
        }
    }
    if (!human.empty()) human.pop_back();  // Print ends the report with its own line end
    // When nothing matched, the human output is the "no registered objects" message. The JSON is
    // then an empty array.
    run.Print({{"constraints", rows}}, human.empty() ? msg::cli::kNoRegisteredObjects : human);
}

std::vector<std::string> KindsOf(const std::string& flag) {
    // No --kind means every kind ConstraintKinds() lists except kKindStProc.
    if (flag.empty()) {
        std::vector<std::string> all;
        for (const auto& kind : ConstraintKinds()) {
            if (kind != kKindStProc) all.push_back(kind);
        }
        return all;
    }
    // at() throws for an unknown flag. The --kind check limits values to the map's keys.
    return {KindFlags().at(flag)};
}

bool AnyFailed(DBConstrainter& registry, const std::string& kind, const std::vector<std::string>& names, const char* prefix) {
    for (const TConstraintItem& item : registry.View(kind)) {
        if (!names.empty() && std::find(names.begin(), names.end(), item.name) == names.end()) continue;
        // rfind with position 0 is a starts-with test on the item's last integrity message.
        if (item.integrityMessage.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

struct Flags {
    // Each subcommand has its own connection flags. The names list is shared by deactivate,
    // activate and inconsistent.
    DestFlags list, off, on, inconsistent, temp;
    std::string kind;
    std::vector<std::string> names;
    bool rescan = false;
    bool remove = false;
    bool create = false, drop = false;
    std::string fk;
};

}  // namespace

CommandRunner RegisterDestConstraints(CLI::App& dest, const std::function<void(CLI::App&, DestFlags&)>& addConnectFlags) {
    auto f = std::make_shared<Flags>();
    const auto kindOption = [&](CLI::App* c, bool required) {
        auto* o = c->add_option("--kind", f->kind, "fk, unique, check, notnull, trigger, domain or index")
                      ->check(CLI::IsMember(KindValues()));
        if (required) o->required();
    };
    CLI::App* list = dest.add_subcommand("constraints", "The registry of the destination's constraints, triggers, domains and "
                                                        "indices: name, relation, fields, status, inconsistent rows, last error");
    addConnectFlags(*list, f->list);
    kindOption(list, false);
    list->add_flag("--rescan", f->rescan, "Scan the destination again first");
    CLI::App* off = dest.add_subcommand("deactivate", "Switch registered objects off (all of the kind without NAME)");
    addConnectFlags(*off, f->off);
    kindOption(off, true);
    off->add_option("NAME", f->names, "The object's name in the registry (NOT NULL: TABLE:FIELD)");
    CLI::App* on = dest.add_subcommand("activate", "Switch registered objects on again and count the rows that break them");
    addConnectFlags(*on, f->on);
    kindOption(on, true);
    on->add_option("NAME", f->names, "The object's name in the registry (NOT NULL: TABLE:FIELD)");
    CLI::App* bad = dest.add_subcommand("inconsistent", "Count the rows that break registered objects, or delete them "
                                                        "(--delete asks: --yes answers)");
    addConnectFlags(*bad, f->inconsistent);
    kindOption(bad, true);
    bad->add_option("NAME", f->names, "The object's name in the registry (NOT NULL: TABLE:FIELD)");
    bad->add_flag("--delete", f->remove, "Delete the rows instead of counting them");
    CLI::App* temp = dest.add_subcommand("temp-index", "Create or drop the plain index that stands in for a deactivated "
                                                       "foreign key");
    addConnectFlags(*temp, f->temp);
    temp->add_option("FK_NAME", f->fk, "The foreign key's name")->required();
    auto* create = temp->add_flag("--create", f->create, "Create the index");
    auto* drop = temp->add_flag("--drop", f->drop, "Drop the index");
    // The two flags cannot be given together. Giving neither is refused at run time, before any
    // connection is made.
    create->excludes(drop);

    // Returns -1 when none of these subcommands was parsed, which lets the dest runner dispatch
    // its own.
    return [=](const std::string& programPath) -> int {
        // Every action first connects and gets the registry; failing that it returns 1 without
        // running its body.
        const auto run = [&](const DestFlags& flags, auto body) {
            DestRun r(programPath, flags);
            DBConstrainter* registry = OpenRegistry(r);
            if (!registry) return 1;
            return body(r, *registry);
        };
        if (list->parsed()) {
            return run(f->list, [&](DestRun& r, DBConstrainter& registry) {
                // A rescan, when asked for, runs before printing so that the report reflects the
                // destination as it is now.
                if (f->rescan) registry.RescanAll(Quote(r));
                PrintRegistry(r, registry, KindsOf(f->kind));
                return 0;
            });
        }
        if (off->parsed() || on->parsed()) {
            const bool activate = on->parsed();
            return run(activate ? f->on : f->off, [&](DestRun& r, DBConstrainter& registry) {
                // --kind is required for this subcommand, so at() finds the flag here.
                const std::string kind = KindFlags().at(f->kind);
                bool ok = true;
                if (f->names.empty()) {
                    // Activating every object sets ok from the call's result. Deactivating every
                    // object leaves ok alone, and failures are found afterwards in the items'
                    // messages.
                    if (activate) ok = registry.ActivateAllConstraints(Quote(r), kind);
                    else registry.DeactivateAllConstraints(Quote(r), kind);
                } else {
                    for (const auto& name : f->names) {
                        // The call comes before "&& ok" so that every name is still tried after an
                        // earlier one has failed.
                        if (activate) ok = registry.ActivateConstraint(Quote(r), kind, false, name) && ok;
                        else ok = registry.DeactivateConstraint(Quote(r), kind, name) == 0 && ok;
                    }
                }
                // Any matching item whose last message starts with "Failed to deactivate: " makes
                // the status 1, even when every call above succeeded.
                if (!activate) ok = ok && !AnyFailed(registry, kind, f->names, "Failed to deactivate: ");
                PrintRegistry(r, registry, {kind}, f->names);
                return ok ? 0 : 1;
            });
        }
        if (bad->parsed()) {
            return run(f->inconsistent, [&](DestRun& r, DBConstrainter& registry) {
                const std::string kind = KindFlags().at(f->kind);
                std::int64_t total = 0;
                if (f->remove) {
                    // Declining the question ends with status 1 before anything is deleted. The
                    // question names the kind and how many names were given.
                    if (!r.ui.Question(msg::cli::DeleteInconsistentQuestion(kind, f->names.size()), msg::kAppTitle)) return 1;
                    if (f->names.empty()) total = registry.DeleteAllInconsistentItems(Quote(r), kind, false);
                    for (const auto& name : f->names) total += registry.DeleteInconsistentItems(Quote(r), kind, name);
                } else {
                    // Without names, the whole kind is counted at once. With names, each is
                    // counted, and only positive results are added, so a negative count does not
                    // lower the total.
                    if (f->names.empty()) total = registry.CountAllInconsistentItems(Quote(r), kind, false);
                    for (const auto& name : f->names) {
                        const std::int64_t n = registry.CountInconsistentItems(Quote(r), kind, name);
                        if (n > 0) total += n;
                    }
                }
                PrintRegistry(r, registry, {kind}, f->names);
                // The total goes to stderr, so stdout holds only the report or its JSON. The
                // status is 0 even when nothing was found.
                std::fprintf(stderr, "%s\n", msg::cli::InconsistentTotal(f->remove, total).c_str());
                return 0;
            });
        }
        if (temp->parsed()) {
            if (!f->create && !f->drop) throw UsageError(msg::cli::kTempIndexNeedsWhat);
            return run(f->temp, [&](DestRun& r, DBConstrainter& registry) {
                // The create or drop result is not checked. The report that follows shows the
                // foreign key's item, filtered by the given name.
                if (f->create) registry.CreateTempFKIndex(Quote(r), f->fk);
                else registry.DropTempFKIndex(Quote(r), f->fk);
                PrintRegistry(r, registry, {kKindForeignKey}, {f->fk});
                return 0;
            });
        }
        return -1;
    };
}

}  // namespace korvandel::cli
