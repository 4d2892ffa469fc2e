#include "relation_dump.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>

#include "common/errors.h"
#include "common/text_utils.h"
#include "extract/csv_writer.h"
#include "extract/messages.h"
#include "extract/records_extractor.h"

namespace korvandel {

std::vector<DumpColumn> DumpColumns(TVizudizDBStructure& model, int relationId) {
    std::vector<DumpColumn> columns;
    RelationFieldTable& fields = model.RelationFields();
    fields.SetOrder("position_idx");
    for (const RelationFieldRow* f : fields.Sorted()) {
        if (f->relationId == relationId && !f->computed) columns.push_back({f->fieldId, f->fieldName});
    }
    if (!columns.empty()) return columns;
    // The names are lost with the system relations: the newest format still knows the fields.
    if (const TRDBFormat* latest = model.Formats().Latest(relationId)) {
        int invented = 0;
        for (std::size_t i = 0; i < latest->DescriptorCount(); ++i) {
            if (latest->Descriptor(i).DataType() == kDtypeDeleted) continue;
            columns.push_back({static_cast<int>(i), "UNKFLD_" + std::to_string(++invented)});
        }
    }
    return columns;
}

namespace {

class RelationFiles {
public:
    RelationFiles(const std::filesystem::path& base, const std::vector<DumpColumn>& columns, int filter)
        : columns_(columns) {
        std::vector<std::string> header;
        for (const auto& c : columns) header.push_back(c.name);
        main_ = Open(base.string() + ".csv", header);
        if (filter & kSelectOldVersions) old_ = Open(base.string() + ".old_versions.csv", header);
        if (filter & kSelectDeleted) deleted_ = Open(base.string() + ".deleted.csv", header);
    }

    void Write(const TDataRecord& record) {
        const std::uint16_t flags = record.Header()->Flags();
        CsvWriter& out = (flags & kRecordDeleted) && deleted_ ? *deleted_ : (flags & kRecordOldVersion) && old_ ? *old_ : *main_;
        for (const auto& c : columns_) {
            const auto n = static_cast<std::size_t>(c.fieldId);
            if (n >= record.FieldCount() || record.IsFieldDeleted(n + 1)) {
                out.Null();
            } else {
                out.Value(record.Field(n).Value());
            }
        }
        out.EndRow();
    }

    void Commit(RelationDumpResult& result) {
        main_->Commit();
        result.file = main_->Path();
        result.rows = main_->Rows();
        if (old_) {
            old_->Commit();
            result.oldVersionsFile = old_->Path();
            result.oldRows = old_->Rows();
        }
        if (deleted_) {
            deleted_->Commit();
            result.deletedFile = deleted_->Path();
            result.deletedRows = deleted_->Rows();
        }
    }

private:
    static std::unique_ptr<CsvWriter> Open(const std::string& path, const std::vector<std::string>& header) {
        auto w = std::make_unique<CsvWriter>(path);
        w->Row(header);
        return w;
    }

    const std::vector<DumpColumn>& columns_;
    std::unique_ptr<CsvWriter> main_, old_, deleted_;
};

std::vector<int> ChosenRelations(DatabaseSession& db, const DumpRequest& request) {
    if (!request.relations.empty()) return request.relations;
    std::vector<int> ids;
    for (const RelationListRow* row : db.Relations().Sorted()) {
        if (row->relType <= 0 && !row->excludeFromExport) ids.push_back(row->relationId);
    }
    return ids;
}

std::string NameOf(DatabaseSession& db, int relationId) {
    for (const auto& row : db.Relations().Rows()) {
        if (row.relationId == relationId) return row.name;
    }
    return "unknown_name_" + std::to_string(relationId);
}

}  // namespace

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
    for (const int id : ids) {
        if (const auto* p = db.Image().DataPageLists().FindByRelation(id)) totalPages += static_cast<std::int64_t>(p->pages.size());
    }
    DumpResult result;
    std::set<std::string> usedNames;
    std::int64_t pagesDone = 0;
    ui.ShowProgress(0);
    for (const int id : ids) {
        RelationDumpResult r;
        r.relationId = id;
        r.name = NameOf(db, id);
        // File names come from names read off the disk: made safe, and kept apart when two collide.
        std::string base = SafeFileName(r.name);
        if (!usedNames.insert(base).second) base += "_" + std::to_string(id);
        usedNames.insert(base);
        ui.SetStatusText(msg::DumpingRelation(id, r.name));
        try {
            const std::vector<DumpColumn> columns = DumpColumns(model, id);
            RelationFiles files(std::filesystem::path(request.folder) / base, columns, request.filter);
            TTableExtractor extractor(model, id, request.filter);
            const auto pages = static_cast<int>(extractor.PageCount());
            for (int n = 1; n <= pages && !result.terminated; ++n) {
                std::int64_t page = 0, sequence = 0;
                for (bool more = extractor.GotoPage(n, page, sequence); more; more = extractor.Next()) {
                    const TDataRecord& record = *extractor.CurrentRecord();
                    files.Write(record);
                    r.failedFields += record.FailedFieldCount();
                }
                ui.SetProgressThrottled(++pagesDone, 0, totalPages);
                ui.Pump();
                result.terminated = ui.TerminateRequested();
            }
            files.Commit(r);
            r.skippedRecords = extractor.SkippedRecords();
            log.Info(msg::DumpRelationDone(id, r.name, r.rows + r.oldRows + r.deletedRows, r.failedFields, r.skippedRecords));
        } catch (const SilentAbort&) {
            throw;
        } catch (const std::exception& e) {
            r.error = e.what();
            log.Error(msg::DumpRelationFailed(id, r.name, e.what()));
        }
        result.rows += r.rows + r.oldRows + r.deletedRows;
        result.failedFields += r.failedFields;
        result.skippedRecords += r.skippedRecords;
        result.relations.push_back(std::move(r));
        if (result.terminated) {
            log.Warning(msg::kDumpTerminated);
            break;
        }
    }
    ui.ResetProgress();
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    log.Info(msg::DumpSummary(result.relations.size(), result.rows, result.failedFields, result.skippedRecords, result.seconds));
    return result;
}

}  // namespace korvandel
