// korvandel-cli blobs, xml, html and page-list: what the database holds written to plain files (every blob
// as a file, a relation as XML, a previewed data page as HTML, the data pages of a file as a list).
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/open_session.h"
#include "cli/selection.h"
#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/text_utils.h"
#include "extract/blob_files.h"
#include "extract/messages.h"
#include "extract/page_numerator.h"
#include "extract/preview_html.h"
#include "extract/relation_xml.h"

namespace korvandel::cli {

namespace {

// Dumps with two-space indent and keeps non-ASCII text as it is; the replace handler turns invalid
// UTF-8 in any string into U+FFFD instead of letting the dump throw.
void PrintJson(const nlohmann::ordered_json& doc) {
    std::printf("%s\n", doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
}

// An existing output file is replaced only after the user's yes (--yes).
void ConfirmReplace(Session& session, const std::string& file) {
    // The error_code overload of exists does not throw; on an error it returns false, so a path
    // that cannot be checked is treated as absent and no question is asked.
    std::error_code ec;
    // A "no" throws before anything is written, so the output file is left untouched.
    if (std::filesystem::exists(file, ec) && !session.Ui().Question(msg::ReplaceExistingFile(file), "")) throw SilentAbort();
}

// The relation as the relation list has it; one the list does not show has no fields known to it.
RelationListRow RowOf(DatabaseSession& db, int relationId) {
    // The first row in the relation list with the same id is copied out whole.
    if (const RelationListRow* row = db.Relations().FindIf([&](const RelationListRow& r) { return r.relationId == relationId; })) {
        return *row;
    }
    // Only the id and the name are filled in for a relation the list lacks; every other field
    // keeps its default.
    RelationListRow row;
    row.relationId = relationId;
    row.name = RelationName(db, relationId);
    return row;
}

}  // namespace

// The option value lives in a shared string captured by both lambdas, so the value CLI11 parses
// into it is the one the run lambda reads after this function has returned.
CommandRunner RegisterBlobs(CLI::App& app) {
    auto out = std::make_shared<std::string>();
    return ModelCommand(
        app, "blobs", "Every blob as a file: by relation, and the blobs whose owner record is lost under Lost/",
        [out](CLI::App& c) { c.add_option("--out", *out, "The folder the blob files go to (made when missing)")->required(); },
        [out](Session& session, DatabaseSession& db, const VolumeFlags& flags) {
            // Only a folder that already has entries is asked about; a refusal throws before any
            // blob is written.
            if (FolderHasEntries(*out) && !session.Ui().Question(msg::kDirectoryNotEmpty, "")) throw SilentAbort();
            // The counts in the result drive both output forms below and the exit code.
            const BlobFilesResult r = ExtractAllBlobsTo(db.Model(), *out);
            if (flags.json) {
                PrintJson({{"folder", *out}, {"inline", r.inlineBlobs}, {"external", r.externalBlobs}, {"lost", r.lostBlobs},
                           {"files", r.filesWritten}, {"incomplete", r.incomplete}, {"terminated", r.terminated}});
            } else {
                // The summary's line breaks are turned into plain newlines before it is printed.
                std::printf("%s\n", ToUnixLineBreaks(r.summary).c_str());
                // The counters are cast to long long so that they match %lld whatever their own
                // integer type is.
                std::printf("%lld files written to %s, %lld of them incomplete (named *_bad)\n",
                            static_cast<long long>(r.filesWritten), out->c_str(), static_cast<long long>(r.incomplete));
            }
            // Only a terminated extraction gives exit code 1; incomplete (*_bad) files alone still
            // give 0.
            return r.terminated ? 1 : 0;
        });
}

CommandRunner RegisterXml(CLI::App& app) {
    // Each option has its own shared value so that the setup lambda and the run lambda, both
    // capturing by copy, still refer to the same storage.
    auto relation = std::make_shared<std::string>();
    auto out = std::make_shared<std::string>();
    auto utf8 = std::make_shared<bool>(false);
    // Without --select, only normal records are chosen.
    auto select = std::make_shared<std::string>("normal");
    auto logDeleted = std::make_shared<bool>(false);
    return ModelCommand(
        app, "xml", "A relation's records as an XML file",
        [=](CLI::App& c) {
            c.add_option("--relation", *relation, "The relation's name or id")->required();
            c.add_option("--out", *out, "The XML file (replaced after --yes when it exists)")->required();
            c.add_flag("--utf8", *utf8, "Take text as UTF-8 (\"Convert to UTF8 on Export\"); otherwise by its character set");
            c.add_option("--select", *select, "Which records: any of normal,old,deleted (comma separated)");
            c.add_flag("--log-deleted-fields", *logDeleted, "Log every field marked as deleted");
        },
        [=](Session& session, DatabaseSession& db, const VolumeFlags& flags) {
            // The choices are stored in the session's options, not passed to the export call; they
            // stay set for the rest of the session.
            Options& options = session.Ctx().options;
            options.exportUTF8 = *utf8;
            options.logDeletedFlds = *logDeleted;
            // ParseSelection gives a bit mask; each flag is true when its bit is set, since a
            // nonzero AND converts to true.
            const int filter = ParseSelection(*select);
            options.normal = filter & kSelectNormal;
            options.oldVersions = filter & kSelectOldVersions;
            options.deleted = filter & kSelectDeleted;
            // The relation is resolved from its name or id first, then looked up in the relation
            // list.
            const RelationListRow row = RowOf(db, ResolveRelation(db, *relation));
            // The field count is checked first, so a relation with neither fields nor data pages
            // gets the no-fields message; an empty string means the export may go on.
            const std::string refused = row.fieldsCount == 0 ? msg::NoFieldsDetected(row.relationId)
                                        : row.pageCount == 0 ? msg::NoDataPagesInRelation(row.relationId)
                                                             : std::string();
            if (!refused.empty()) {
                // The refusal is both logged as an export warning and thrown, so it reaches the
                // log and ends the command.
                session.Log().ExportWarning(refused);
                throw KorvandelError(refused);
            }
            // The replace question comes only after the refusal checks, so a relation that cannot
            // be exported never triggers it.
            ConfirmReplace(session, *out);
            // The page count passed with 1 is nonzero here, because the check above refused a
            // relation with none.
            const XmlExportResult r = SaveRelationAsXml(db.Model(), row.name, row.relationId, *out, 1, row.pageCount);
            if (flags.json) {
                PrintJson({{"relation_id", row.relationId}, {"name", row.name}, {"file", *out}, {"rows", r.rows},
                           {"written", r.written}, {"nulled_fields", r.nulledFields}, {"finished", r.finished}});
            } else {
                std::printf("%s\n", r.summary.c_str());
            }
            // A negative Result() is the only case that gives exit code 1.
            return r.Result() < 0 ? 1 : 0;
        });
}

CommandRunner RegisterHtml(CLI::App& app) {
    auto relation = std::make_shared<std::string>();
    // The page is taken as text and handed to Show as it is; it defaults to the first data page.
    auto page = std::make_shared<std::string>("1");
    auto out = std::make_shared<std::string>();
    return ModelCommand(
        app, "html", "The preview of one data page of a relation as an HTML document",
        [=](CLI::App& c) {
            c.add_option("--relation", *relation, "The relation's name or id")->required();
            c.add_option("--page", *page, "The data page's place among the relation's data pages, from 1 (clamped)");
            c.add_option("--out", *out, "The HTML file (replaced after --yes when it exists)")->required();
        },
        [=](Session& session, DatabaseSession& db, const VolumeFlags& flags) {
            // The relation is resolved and looked up before the replace question, so an unknown
            // relation fails without asking.
            const RelationListRow row = RowOf(db, ResolveRelation(db, *relation));
            ConfirmReplace(session, *out);
            DataPreview preview(db.Model(), DisplayStyle::Machine());
            const PreviewPage shown = preview.Show(row, *page, session.Ctx().options.RecordVersionFlags());
            // The HTML is given the number of the first entry of DataCharsets().
            WriteFileAtomically(*out, PreviewPageHtml(shown, row.relationId, DataCharsets().front().number));
            if (flags.json) {
                // pageIndex is the place Show actually used, which the help text says is clamped
                // and so may differ from --page.
                PrintJson({{"relation_id", row.relationId}, {"page_index", shown.pageIndex}, {"page", shown.page},
                           {"rows", shown.rows.size()}, {"available", shown.available}, {"file", *out}});
            } else {
                std::printf("%s (page %d) written to %s\n", shown.info.c_str(), shown.pageIndex, out->c_str());
            }
            // The file is written even when the page is not available; only the exit code reports
            // it.
            return shown.available ? 0 : 1;
        });
}

// Unlike the other commands here, page-list is not a ModelCommand: it adds its own subcommand and
// volume flags and builds its own Session from them.
CommandRunner RegisterPageList(CLI::App& app) {
    auto flags = std::make_shared<VolumeFlags>();
    // The default output name comes from msg::kPagesFileName.
    auto out = std::make_shared<std::string>(msg::kPagesFileName);
    auto scan = std::make_shared<DataPageScan>();
    CLI::App* command = app.add_subcommand("page-list", "The data pages of one database file with their relation ids, "
                                                        "appended to a text file");
    AddVolumeFlags(*command, *flags);
    command->add_option("--out", *out, "The text file the list is appended to (default pages.txt)");
    // --start, --stop and --relation are parsed straight into the shared DataPageScan.
    command->add_option("--start", scan->start, "The first page scanned (default 0)");
    command->add_option("--stop", scan->stop, "The last page scanned (default, or 0: the file's last page)");
    command->add_option("--relation", scan->relationId, "Only the data pages of this relation id");
    return [=](const std::string& programPath) -> int {
        // The runner returns -1 and does nothing when this subcommand was not the one parsed.
        if (!command->parsed()) return -1;
        // A list of several volumes is refused; only a single FILE is accepted.
        if (flags->files.size() != 1) throw UsageError("page-list reads one database file; give exactly one FILE");
        Session session(programPath, *flags);
        // The scan runs over the single given file and appends its list to the output file.
        const DataPageScanResult r = TDataPageNumerator(session.Ctx()).Run(flags->files.front(), *out, *scan, session.ForcedOds());
        if (flags->json) {
            PrintJson({{"file", *out}, {"pages", r.pageCount}, {"first", r.first}, {"last", r.last}, {"data_pages", r.found}});
        } else {
            std::printf("%lld data pages of pages %lld to %lld listed in %s\n", static_cast<long long>(r.found),
                        static_cast<long long>(r.first), static_cast<long long>(r.last), out->c_str());
        }
        // The exit code is always 0 once the scan returns; failures can end the command only by
        // throwing.
        return 0;
    };
}

}  // namespace korvandel::cli
