/*
 * Writes the chosen relations to CSV files. DumpRelations picks the relations and, for each one,
 * builds its columns with DumpColumns, a RelationFiles that owns the CSV writers, and a
 * TTableExtractor that a PagePipeline reads on its own thread. Every decoded record goes through
 * RelationFiles::Write, which sends it by its flags and its damage to the main, old-version,
 * deleted or damaged file. Once the pipeline has finished, Commit publishes the files and fills
 * the relation's counts, and lost pages and skipped records are added to them. A relation that
 * throws is logged into its loss and the dump goes on, except for SilentAbort, which ends it.
 */
#include "relation_dump.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <memory>
#include <set>

#include "common/errors.h"
#include "common/text_utils.h"
#include "extract/csv_writer.h"
#include "extract/messages.h"
#include "extract/page_pipeline.h"
#include "extract/records_extractor.h"
#include "extract/row_damage.h"
#include "records/charsets.h"
#include "metadata/external_metadata.h"
#include "storage/lost_pages.h"

namespace korvandel {

// With no column plan the relation gets no columns, so its files carry an empty header and rows
// with no values.
std::vector<DumpColumn> DumpColumns(DatabaseSession& db, int relationId) {
    std::vector<DumpColumn> columns;
    const std::optional<ColumnPlan> plan = db.Plan(relationId);
    if (!plan) return columns;
    // A COMPUTED BY field is never stored: its values are no part of the rows.
    for (const PlannedColumn& c : plan->columns) {
        if (!c.computed) columns.push_back({c.fieldId, c.name});
    }
    return columns;
}

namespace {

// Keeps a reference to the column vector, so that vector must outlive the object; in DumpRelations
// `columns` is declared before `files` in the same scope for that reason.
class RelationFiles {
public:
    RelationFiles(const std::filesystem::path& base, const std::vector<DumpColumn>& columns, int filter)
        : base_(base), columns_(columns) {
        for (const auto& c : columns) header_.push_back(c.name);
        main_ = Open(base.string() + ".csv", header_);
        // The old-version and deleted files exist only when the filter bit asks for them; without
        // them Write sends such records to the main file.
        if (filter & kSelectOldVersions) old_ = Open(base.string() + ".old_versions.csv", header_);
        if (filter & kSelectDeleted) deleted_ = Open(base.string() + ".deleted.csv", header_);
    }

    void Write(const TDataRecord& record, RelationDumpResult& result) {
        const std::uint16_t flags = record.Header()->Flags();
        // Deleted wins over old version, so a record with both flags goes to the deleted file. A
        // flag counts only when its file is open.
        const bool isDeleted = (flags & kRecordDeleted) && deleted_;
        const bool isOld = !isDeleted && (flags & kRecordOldVersion) && old_;
        // The namer maps a field index to the column whose fieldId equals it, else "field N".
        // Unreadable blobs are counted straight into the loss report. Empty text means the row is
        // whole.
        std::string damage = RowDamage(record, [this](std::size_t index) {
            for (const auto& c : columns_) {
                if (static_cast<std::size_t>(c.fieldId) == index) return c.name;
            }
            return "field " + std::to_string(index);
        }, &result.loss.unreadableBlobs);
        // A damaged row goes only to the damaged file, with its kind put before the reason, and
        // adds its failed fields to failedFields.
        if (!damage.empty()) {
            if (isDeleted) damage = msg::DeletedDamage(damage);
            if (isOld) damage = msg::OldVersionDamage(damage);
            WriteDamaged(record, damage);
            ++result.loss.damagedRows;
            result.failedFields += record.FailedFieldCount();
            return;
        }
        WriteValues(record, isDeleted ? *deleted_ : isOld ? *old_ : *main_);
    }

    // Copies each open writer's path and row count into the result. The damaged row count is kept
    // by Write instead.
    void Commit(RelationDumpResult& result) {
        main_->Commit();
        result.file = main_->Path();
        result.loss.rows = main_->Rows();
        if (old_) {
            old_->Commit();
            result.oldVersionsFile = old_->Path();
            result.loss.oldVersions = old_->Rows();
        }
        if (deleted_) {
            deleted_->Commit();
            result.deletedFile = deleted_->Path();
            result.loss.deletedRows = deleted_->Rows();
        }
        if (damaged_) {
            damaged_->Commit();
            result.damagedFile = damaged_->Path();
        }
    }

private:
    // The header is written at open, so a relation with no records still gets a header-only file.
    static std::unique_ptr<CsvWriter> Open(const std::string& path, const std::vector<std::string>& header) {
        auto w = std::make_unique<CsvWriter>(path);
        w->Row(header);
        return w;
    }

    void WriteValues(const TDataRecord& record, CsvWriter& out) {
        for (const auto& c : columns_) {
            const auto n = static_cast<std::size_t>(c.fieldId);
            // IsFieldDeleted takes a 1-based number while Field takes a 0-based index, hence n +
            // 1. A column past the record's field count is written as NULL.
            if (n >= record.FieldCount() || record.IsFieldDeleted(n + 1)) {
                out.Null();
            } else {
                out.Value(record.Field(n).Value());
            }
        }
        out.EndRow();
    }

    // Made at the first damaged row: a relation without one gets no such file.
    void WriteDamaged(const TDataRecord& record, const std::string& why) {
        // The damaged file's rows carry PAGE, SLOT and REASON before the same column values as the
        // other files.
        if (!damaged_) {
            std::vector<std::string> header = {"PAGE", "SLOT", "REASON"};
            header.insert(header.end(), header_.begin(), header_.end());
            damaged_ = Open(base_.string() + ".damaged.csv", header);
        }
        damaged_->Value(ScaledInteger{record.PageNumber(), 0});
        damaged_->Value(ScaledInteger{record.SlotIndex(), 0});
        damaged_->Value(TextValue{why, kCharsetUtf8});
        WriteValues(record, *damaged_);
    }

    std::filesystem::path base_;
    const std::vector<DumpColumn>& columns_;
    std::vector<std::string> header_;
    std::unique_ptr<CsvWriter> main_, old_, deleted_, damaged_;
};

// At most the first 50 page numbers, comma-separated; 52 pages give 50 numbers followed by ",
// ...".
std::string PageList(const std::vector<std::uint32_t>& pages) {
    std::string text;
    for (std::size_t i = 0; i < pages.size() && i < 50; ++i) text += (i ? ", " : "") + std::to_string(pages[i]);
    if (pages.size() > 50) text += ", ...";
    return text;
}

// An explicit list is used as given. Otherwise the list holds the sorted relation list's entries
// with relType zero or below that are not excluded from export.
std::vector<int> ChosenRelations(DatabaseSession& db, const DumpRequest& request) {
    if (!request.relations.empty()) return request.relations;
    std::vector<int> ids;
    for (const RelationListRow* row : db.Relations().Sorted()) {
        if (row->relType <= 0 && !row->excludeFromExport) ids.push_back(row->relationId);
    }
    return ids;
}

// Linear search of the relation rows; an id not among them is named "unknown_name_<id>".
std::string NameOf(DatabaseSession& db, int relationId) {
    for (const auto& row : db.Relations().Rows()) {
        if (row.relationId == relationId) return row.name;
    }
    return "unknown_name_" + std::to_string(relationId);
}

}  // namespace

LossReport DumpResult::Report() const {
    LossReport report;
    for (const auto& r : relations) report.relations.push_back(r.loss);
    report.terminated = terminated;
    return report;
}

// The error code from create_directories is ignored, and only the is_directory check decides, so
// an existing folder passes.
DumpResult DumpRelations(DatabaseSession& db, const DumpRequest& request) {
    const auto start = std::chrono::steady_clock::now();
    TVizudizDBStructure& model = db.Model();
    TLogger2& log = db.Image().Log();
    UiServices& ui = db.Image().Ctx().ui;
    std::error_code ec;
    std::filesystem::create_directories(request.folder, ec);
    if (!std::filesystem::is_directory(request.folder)) throw KorvandelError("Can not create the folder " + request.folder);

    const std::vector<int> ids = ChosenRelations(db, request);
    log.Info(msg::DumpStarted(ids.size(), request.folder));
    std::int64_t totalPages = 0;
    // The data pages of all chosen relations are counted up front as the progress bar's whole; a
    // relation with no page list adds nothing.
    for (const int id : ids) {
        if (const auto* p = db.Image().DataPageLists().FindByRelation(id)) totalPages += static_cast<std::int64_t>(p->pages.size());
    }
    DumpResult result;
    std::set<std::string> usedNames;
    std::int64_t pagesDone = 0;
    ui.ShowProgress(0);
    for (const int id : ids) {
        RelationDumpResult r;
        RelationLoss& loss = r.loss;
        loss.relationId = id;
        loss.name = NameOf(db, id);
        // File names come from names read off the disk: made safe, and kept apart when two collide.
        std::string base = SafeFileName(loss.name);
        // A name already taken gets "_<id>" appended, so two relations that both become "A_B" give
        // "A_B" and "A_B_17". The suffixed name is also recorded.
        if (!usedNames.insert(base).second) base += "_" + std::to_string(id);
        usedNames.insert(base);
        ui.SetStatusText(msg::DumpingRelation(id, loss.name));
        try {
            const std::vector<DumpColumn> columns = DumpColumns(db, id);
            RelationFiles files(std::filesystem::path(request.folder) / base, columns, request.filter);
            TTableExtractor extractor(model, id, request.filter);
            {
                // This thread writes, and talks to the user; the pipeline's thread reads and decodes.
                PagePipeline pipeline(extractor);
                // Each run's records are written, then the run is given back so its record objects
                // are reused. The page count is read before the move.
                while (auto run = pipeline.Next()) {
                    for (const auto& record : run->records) files.Write(static_cast<const TDataRecord&>(*record), r);
                    const int pages = run->pages;
                    pipeline.GiveBack(std::move(*run));
                    pagesDone += pages;
                    ui.SetProgressThrottled(pagesDone, 0, totalPages);
                    ui.Pump();
                    // Checked after every run. Stop does not leave the loop, which goes on until
                    // Next returns nothing.
                    result.terminated = ui.TerminateRequested();
                    if (result.terminated) pipeline.Stop();
                }
                // The block ends the pipeline before the files are committed and the extractor's
                // counters are read.
                pipeline.Finish();
            }
            files.Commit(r);
            loss.notDecodable = extractor.SkippedByReason();
            loss.formatRebuilt = extractor.FormatRebuilt();
            const std::vector<std::uint32_t> lost = LostDataPages(db.Image(), id);
            // Pages the image reports lost, plus pages the extractor could not read as data pages.
            loss.unreadablePages = static_cast<std::int64_t>(lost.size()) + extractor.UnreadablePages();
            if (!lost.empty()) log.Error(msg::LostDataPagesFound(id, loss.name, lost.size(), PageList(lost)));
            if (!r.damagedFile.empty()) log.Warning(msg::DamagedRowsWritten(id, loss.name, loss.damagedRows, r.damagedFile));
            log.Info(msg::DumpRelationDone(id, loss.name, loss.rows + loss.oldVersions + loss.deletedRows, r.failedFields,
                                           loss.NotDecodable()));
        } catch (const SilentAbort&) {
            throw;
        } catch (const std::exception& e) {
            loss.error = e.what();
            log.Error(msg::DumpRelationFailed(id, loss.name, e.what()));
        }
        // Totals are added for a failed relation too. Its row counts stay zero when the failure
        // came before Commit.
        result.rows += loss.rows + loss.oldVersions + loss.deletedRows;
        result.damagedRows += loss.damagedRows;
        result.failedFields += r.failedFields;
        result.skippedRecords += loss.NotDecodable();
        result.relations.push_back(std::move(r));
        // The relation in progress when termination was asked is still committed and counted
        // before the loop ends.
        if (result.terminated) {
            log.Warning(msg::kDumpTerminated);
            break;
        }
    }
    ui.ResetProgress();
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    log.Info(msg::DumpSummary(result.relations.size(), result.rows, result.damagedRows, result.skippedRecords, result.seconds));
    return result;
}

}  // namespace korvandel
