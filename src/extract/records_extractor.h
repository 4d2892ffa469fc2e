#pragma once
// Walking the stored records of one user relation data page by data page, keeping the kinds the user
// asked for (normal records, old versions, deleted records), and decoding each kept record by the
// relation's formats. The preview, the dump and the export all read user data through it.
#include <cstdint>
#include <memory>

#include <map>
#include <string>

#include "metadata/database_model.h"
#include "metadata/relation_formats.h"
#include "metadata/relation_reader.h"
#include "records/data_record.h"
#include "records/versions.h"

namespace korvandel {

// The record filter bits: kSelectNormal (4), kSelectOldVersions (2), kSelectDeleted (1).
bool AdmittedByFilter(std::uint16_t recordFlags, int filter);

class TDataRecordsExtractor {
public:
    TDataRecordsExtractor(TLowestDBStructure& image, int relationId, const FieldDecoding& decoding);
    ~TDataRecordsExtractor();

    // Reads the n-th (1-based) data page of the relation in file order; its global number, or -1 when
    // there is none. sequence is the page's sequence number, -1 when none was read.
    std::int64_t LoadPage(int n, int filter, std::int64_t& sequence);
    TDataRecord* Next(int filter);
    TDataRecord* FirstOnPage(int n, int filter, std::int64_t& page, std::int64_t& sequence);
    TDataRecord* Current();
    // Hands the current record over to the caller, who gives it back through Recycle once done with it.
    std::unique_ptr<TCustomRecord> TakeCurrent();
    void Recycle(RecordList& records) { constructor_.Recycle(records); }
    std::size_t PageCount() const;
    // Data pages of the census that could not be read as data pages when their turn came.
    std::int64_t UnreadablePages() const { return unreadablePages_; }

private:
    // A deleted record keeps only its header; its values are those of the version before the delete.
    void RestoreDeletedValues(TDataRecord& record);

    TLowestDBStructure& image_;
    int relationId_;
    TDataRecordConstructor constructor_;
    RecordList records_;
    int cursor_ = -1;
    std::unique_ptr<VersionIndex> versions_;  // built when old versions are first asked for
    std::int64_t unreadablePages_ = 0;
};

class TTableExtractor {
public:
    // style and blobFolder: how the decoded fields show themselves, and where blob texts save content.
    TTableExtractor(TVizudizDBStructure& model, int relationId, int filter, const DisplayStyle& style = DisplayStyle::Machine(),
                    const std::string& blobFolder = {});
    ~TTableExtractor();

    // externalGeneration: the model's, which changes whenever external metadata is attached or dropped.
    bool IsFor(const TLowestDBStructure* image, int relationId, int filter, std::uint64_t externalGeneration) const;
    // Goes to the n-th data page and its first usable record; false when the page holds none.
    bool GotoPage(int n, std::int64_t& page, std::int64_t& sequence);
    bool Next();
    // The current record, decoded, handed over; Next goes on as before. Given back through Recycle, its
    // object serves a later record.
    std::unique_ptr<TDataRecord> TakeCurrent();
    void Recycle(RecordList& records);
    // The current record; with none, the first admitted record of data page 1 (not decoded).
    TDataRecord* CurrentRecord();
    const TRDBFormat* TargetFormat() const { return target_; }
    int RelationId() const { return relationId_; }
    int Filter() const { return filter_; }
    std::size_t PageCount() const { return records_ ? records_->PageCount() : 0; }
    // Records passed over because their format is lost or they did not decode (each logged).
    std::int64_t SkippedRecords() const { return skipped_; }
    // The same records by why they could not be decoded ("format 3 missing", ...).
    const std::map<std::string, std::int64_t>& SkippedByReason() const { return skippedByReason_; }
    std::int64_t UnreadablePages() const { return records_ ? records_->UnreadablePages() : 0; }
    // The relation's current format had to be rebuilt from its fields.
    bool FormatRebuilt() const { return formats_ && formats_->Rebuilt(); }

private:
    bool DecodeCurrent();

    const TLowestDBStructure* image_;
    int relationId_;
    int filter_;
    std::uint64_t externalGeneration_;
    FieldDecoding decoding_;
    std::unique_ptr<RelationFormats> formats_;
    const TRDBFormat* target_ = nullptr;
    std::unique_ptr<TDataRecordsExtractor> records_;
    TDataRecord* current_ = nullptr;
    int pageIndex_ = -1;
    std::int64_t skipped_ = 0;
    std::map<std::string, std::int64_t> skippedByReason_;
};

}  // namespace korvandel
