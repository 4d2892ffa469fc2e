// korvandel-cli records: the raw view of one relation's records, slot by slot, for a person repairing
// a file by hand.
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/commands.h"
#include "cli/open_database.h"
#include "cli/selection.h"
#include "common/options.h"
#include "records/custom_record.h"
#include "records/versions.h"
#include "storage/lowest_db_structure.h"

namespace korvandel::cli {

CommandRunner RegisterRecords(CLI::App& app) {
    auto flags = std::make_shared<VolumeFlags>();
    auto relationId = std::make_shared<int>(-1);
    auto select = std::make_shared<std::string>("normal");
    CLI::App* command = app.add_subcommand("records", "List the records of one relation slot by slot (headers, not values)");
    AddVolumeFlags(*command, *flags);
    command->add_option("--relation-id", *relationId, "The relation's id")->required();
    command->add_option("--select", *select, "Which records: any of normal,old,deleted (comma separated)");
    return [flags, relationId, select, command](const std::string& programPath) -> int {
        if (!command->parsed()) return -1;
        const int selection = ParseSelection(*select);
        Session session(programPath, *flags);
        OpenedVolumes opened = OpenForReading(session, *flags);
        TLowestDBStructure image(session.Ctx(), std::move(opened.volumes), {});
        TAbstractRecordConstructor factory(image.Ods(), &session.Log());
        const TRelDataPages* pages = image.DataPageLists().FindByRelation(*relationId);
        const std::vector<std::uint32_t> pageList = pages ? pages->pages : std::vector<std::uint32_t>{};
        const VersionIndex versions(image, pageList);

        nlohmann::ordered_json doc{{"relation_id", *relationId}, {"records", nlohmann::ordered_json::array()}};
        if (!flags->json) {
            std::printf("%8s %5s %4s %6s %12s %6s %9s %9s %7s %s\n", "page", "slot", "kind", "flags", "transaction",
                        "format", "back_page", "back_line", "length", "version");
        }
        for (const std::uint32_t pageNumber : pageList) {
            std::unique_ptr<TDataPage> page;
            try {
                page = std::make_unique<TDataPage>(image, pageNumber);
            } catch (const std::exception& e) {
                session.Log().Error(e.what());
                continue;
            }
            for (std::size_t slot = 0; slot < page->SlotsRead(); ++slot) {
                auto record = ReadRecord(image, *page, static_cast<int>(slot), factory, session.Ctx().options.LogRecordErrors());
                if (!record || !record->Header() || !record->Header()->IsRecordStart()) continue;
                const TRecordHeader& h = *record->Header();
                if (!SelectedVersion(h.Flags(), selection)) continue;
                std::size_t length = static_cast<std::size_t>(record->DataSize());
                bool fromDifferences = false;
                bool resolved = true;
                if (versions.IsDifference(pageNumber, static_cast<std::uint16_t>(slot))) {
                    const RecordVersion v = ResolveVersion(image, versions, pageNumber, static_cast<std::uint16_t>(slot), factory);
                    fromDifferences = true;
                    resolved = v.resolved;
                    length = v.data.size();
                }
                if (flags->json) {
                    doc["records"].push_back({{"page", pageNumber}, {"slot", slot}, {"kind", static_cast<int>(h.Kind())},
                                              {"flags", h.Flags()}, {"transaction", h.TransactionNumber()},
                                              {"format", h.FormatNumber()}, {"back_page", h.BackPage()},
                                              {"back_line", h.BackLine()}, {"length", length},
                                              {"version", VersionName(h.Flags())},
                                              {"from_differences", fromDifferences}, {"resolved", resolved}});
                } else {
                    std::printf("%8u %5zu %4d %#6x %12llu %6u %9u %9u %7zu %s%s\n", pageNumber, slot,
                                static_cast<int>(h.Kind()), h.Flags(),
                                static_cast<unsigned long long>(h.TransactionNumber()), h.FormatNumber(), h.BackPage(),
                                h.BackLine(), length, VersionName(h.Flags()),
                                fromDifferences ? (resolved ? " (from differences)" : " (differences, newer version lost)") : "");
                }
            }
        }
        if (flags->json) std::printf("%s\n", doc.dump(2).c_str());
        return opened.failures.empty() ? 0 : 1;
    };
}

}  // namespace korvandel::cli
