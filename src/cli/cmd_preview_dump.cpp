// korvandel-cli preview and dump: the decoded records of one data page of a relation, and every chosen
// relation's rows written to CSV files.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/open_session.h"
#include "cli/selection.h"
#include "common/text_utils.h"
#include "extract/data_preview.h"
#include "extract/relation_dump.h"

namespace korvandel::cli {

namespace {
// Does a linear search of the listed relations. Returns null when the id is not in the list, so
// the caller builds a bare row instead.
const RelationListRow* RowOf(DatabaseSession& db, int relationId) {
    for (const auto& row : db.Relations().Rows()) {
        if (row.relationId == relationId) return &row;
    }
    return nullptr;
}
}  // namespace

CommandRunner RegisterPreview(CLI::App& app) {
    auto flags = std::make_shared<VolumeFlags>();
    auto relation = std::make_shared<std::string>();
    // `--page` is kept as text and handed to `Show` unparsed; the help text says out-of-range
    // values are clamped.
    auto page = std::make_shared<std::string>("1");
    auto select = std::make_shared<std::string>("normal");
    auto charset = std::make_shared<std::string>("ANSI_CHARSET");
    CLI::App* command = app.add_subcommand("preview", "The decoded records of one data page of a relation");
    AddVolumeFlags(*command, *flags);
    command->add_option("--relation", *relation, "The relation's name or id")->required();
    command->add_option("--page", *page, "The data page's place among the relation's data pages, from 1 (clamped)");
    command->add_option("--select", *select, "Which records: any of normal,old,deleted (comma separated)");
    command->add_option("--data-charset", *charset,
                        "How text that is not UTF-8 is shown: RUSSIAN_CHARSET, EASTEUROPE_CHARSET, ... (default ANSI_CHARSET)");
    return [flags, relation, page, select, charset, command](const std::string& programPath) -> int {
        if (!command->parsed()) return -1;
        const int filter = ParseSelection(*select);
        // Accepts either the set's name or its number written as text. The loop does not stop at
        // the first match, so a later match overwrites an earlier one. An unknown value throws
        // before any file is opened.
        int charsetNumber = -1;
        for (const auto& set : DataCharsets()) {
            if (*charset == set.name || *charset == std::to_string(set.number)) charsetNumber = set.number;
        }
        if (charsetNumber < 0) throw UsageError("Unknown data character set " + *charset);
        Session session(programPath, *flags);
        // Set before opening, so the relation list also holds relations that `relations` would
        // hide without `--all`, and `RowOf` can find them.
        session.Ctx().options.showAllRels = true;  // any relation may be asked for
        auto db = OpenWhole(session, *flags);
        const int id = ResolveRelation(*db, *relation);
        RelationListRow row;
        // For a relation missing from the list, only the id is set; the name and page count keep
        // their default values.
        if (const RelationListRow* listed = RowOf(*db, id)) row = *listed;
        else row.relationId = id;
        DataPreview preview(db->Model(), DisplayStyle::Machine());
        preview.SetDataCharset(charsetNumber);
        const PreviewPage shown = preview.Show(row, *page, filter);
        if (flags->json) {
            nlohmann::ordered_json rows = nlohmann::ordered_json::array();
            for (const auto& r : shown.rows) rows.push_back(r);
            const nlohmann::ordered_json doc{
                {"relation_id", id}, {"name", row.name}, {"available", shown.available}, {"page_index", shown.pageIndex},
                {"page_count", row.pageCount}, {"page", shown.page}, {"sequence", shown.sequence}, {"found", !shown.infoRed && shown.available},
                {"info", shown.info}, {"columns", shown.columns}, {"rows", rows}, {"damaged_fields", shown.damagedFields}};
            // The `replace` error handler makes the dump substitute invalid UTF-8 bytes instead of
            // throwing. This matters because decoded text may come from another character set or
            // from damaged records.
            std::printf("%s\n", doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
        } else {
            std::printf("%s (page %d of %lld)\n", shown.info.c_str(), shown.pageIndex, static_cast<long long>(row.pageCount));
            // Columns and then each row are printed as cells joined by " | ", with no separator
            // before the first cell.
            for (std::size_t c = 0; c < shown.columns.size(); ++c) std::printf("%s%s", c ? " | " : "", shown.columns[c].c_str());
            std::printf("\n");
            for (const auto& r : shown.rows) {
                for (std::size_t c = 0; c < r.size(); ++c) std::printf("%s%s", c ? " | " : "", r[c].c_str());
                std::printf("\n");
            }
            if (shown.damagedFields > 0) std::printf("%lld damaged fields shown as NULL\n", static_cast<long long>(shown.damagedFields));
        }
        // The exit code is 1 when the requested page was not available, even though the info line
        // was still printed.
        return shown.available ? 0 : 1;
    };
}

CommandRunner RegisterDump(CLI::App& app) {
    auto flags = std::make_shared<VolumeFlags>();
    auto out = std::make_shared<std::string>();
    auto report = std::make_shared<std::string>();
    auto relations = std::make_shared<std::vector<std::string>>();
    auto select = std::make_shared<std::string>("normal");
    CLI::App* command = app.add_subcommand("dump", "Every relation's rows (or the chosen ones') as CSV files");
    AddVolumeFlags(*command, *flags);
    command->add_option("--out", *out, "The folder the CSV files go to (made when missing)")->required();
    // This list stays empty when no `--relation` is given; the help text says that case covers
    // every relation with data.
    command->add_option("--relation", *relations, "A relation's name or id; repeat for more (default: every relation with data)");
    command->add_option("--select", *select,
                        "Which records: any of normal,old,deleted; old versions and deleted records get files of their own");
    command->add_option("--report", *report, "Also write the loss report (what was read and what was lost) to this JSON file");
    return [flags, out, report, relations, select, command](const std::string& programPath) -> int {
        if (!command->parsed()) return -1;
        DumpRequest request;
        request.filter = ParseSelection(*select);
        request.folder = *out;
        Session session(programPath, *flags);
        auto db = OpenWhole(session, *flags);
        // Names and ids are resolved in the given order before any dumping starts, and duplicates
        // are kept.
        for (const auto& r : *relations) request.relations.push_back(ResolveRelation(*db, r));
        const DumpResult result = DumpRelations(*db, request);
        const LossReport loss = result.Report();
        // `failed` starts out true when opening ignored any files. It only ever turns true from
        // here on, never back.
        bool failed = !db->IgnoredFiles().empty();
        if (!report->empty()) {
            // If writing the loss report fails, the error goes to stderr and the dump results are
            // still printed; only the exit code records the failure.
            try {
                WriteLossReport(loss, *report);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "error: %s\n", e.what());
                failed = true;
            }
        }
        nlohmann::ordered_json files = nlohmann::ordered_json::array();
        for (const auto& r : result.relations) {
            const RelationLoss& l = r.loss;
            // A relation with an error makes the exit code 1, but the loop goes on to report the
            // remaining relations.
            failed |= !l.error.empty();
            if (flags->json) {
                nlohmann::ordered_json f{{"relation_id", l.relationId}, {"name", l.name}, {"file", r.file}, {"rows", l.rows},
                                         {"old_rows", l.oldVersions}, {"deleted_rows", l.deletedRows},
                                         {"damaged_rows", l.damagedRows}, {"failed_fields", r.failedFields},
                                         {"skipped_records", l.NotDecodable()}};
                // The optional file keys are added only when those files were written, so absent
                // files have no key rather than an empty string.
                if (!r.oldVersionsFile.empty()) f["old_versions_file"] = r.oldVersionsFile;
                if (!r.deletedFile.empty()) f["deleted_file"] = r.deletedFile;
                if (!r.damagedFile.empty()) f["damaged_file"] = r.damagedFile;
                if (!l.error.empty()) f["error"] = l.error;
                files.push_back(std::move(f));
            } else if (l.error.empty()) {
                std::printf("%6d  %-31s %9lld rows", l.relationId, l.name.c_str(), static_cast<long long>(l.rows));
                if (!r.oldVersionsFile.empty()) std::printf(", %lld old versions", static_cast<long long>(l.oldVersions));
                if (!r.deletedFile.empty()) std::printf(", %lld deleted", static_cast<long long>(l.deletedRows));
                std::printf("  %s\n", r.file.c_str());
                // The empty id and name cells keep this line aligned under the relation's own
                // line.
                if (!r.damagedFile.empty()) {
                    std::printf("%6s  %-31s %9lld rows not whole  %s\n", "", "", static_cast<long long>(l.damagedRows),
                                r.damagedFile.c_str());
                }
            } else {
                // `ToUnixLineBreaks` is applied to the error text before it is printed.
                std::printf("%6d  %-31s not dumped: %s\n", l.relationId, l.name.c_str(), ToUnixLineBreaks(l.error).c_str());
            }
        }
        if (flags->json) {
            // The totals cover every relation in the result, including those that failed. The loss
            // report is embedded under `report`.
            const nlohmann::ordered_json doc{{"relations", result.relations.size()}, {"rows", result.rows},
                                             {"damaged_rows", result.damagedRows}, {"failed_fields", result.failedFields},
                                             {"skipped_records", result.skippedRecords}, {"seconds", result.seconds},
                                             {"terminated", result.terminated}, {"files", files},
                                             {"report", LossReportJson(loss)}};
            std::printf("%s\n", doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
        } else {
            std::printf("\n%s", LossReportTable(loss).c_str());
            std::printf("%zu relations, %lld whole rows, %lld rows not whole, %lld records not decodable, %.1f s\n",
                        result.relations.size(), static_cast<long long>(result.rows),
                        static_cast<long long>(result.damagedRows), static_cast<long long>(result.skippedRecords),
                        result.seconds);
        }
        return failed ? 1 : 0;
    };
}

}  // namespace korvandel::cli
