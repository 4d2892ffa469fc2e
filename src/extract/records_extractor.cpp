/*
 * Works in two layers. TDataRecordsExtractor loads one data page of a relation, found by its
 * 1-based place in the relation's page list, into a record list whose objects are reused. It then
 * steps a cursor over record starts the filter admits, restoring the values of deleted records
 * from their version chain. TTableExtractor sits on top: it decodes each record against the
 * relation's formats, counting the ones it must skip by reason. It also lets a caller take record
 * objects out and recycle them. The call order is GotoPage, then Next until false, with
 * TakeCurrent or CurrentRecord between.
 */
#include "records_extractor.h"

#include "common/options.h"
#include "extract/messages.h"
#include "metadata/messages.h"
#include "storage/lowest_db_structure.h"

namespace korvandel {

bool AdmittedByFilter(std::uint16_t flags, int filter) {
    const bool old = flags & kRecordOldVersion;
    const bool deleted = flags & kRecordDeleted;
    // Old versions need kSelectOldVersions, deleted records need kSelectDeleted, and records that
    // are neither need kSelectNormal; e.g. an old, deleted record under a filter of kSelectDeleted
    // alone is refused.
    return (!old || (filter & kSelectOldVersions)) && (!deleted || (filter & kSelectDeleted)) &&
           (old || deleted || (filter & kSelectNormal));
}

TDataRecordsExtractor::TDataRecordsExtractor(TLowestDBStructure& image, int relationId, const FieldDecoding& decoding)
    : image_(image), relationId_(relationId), constructor_(image.Ods(), decoding) {}

TDataRecordsExtractor::~TDataRecordsExtractor() = default;

std::size_t TDataRecordsExtractor::PageCount() const {
    const TRelDataPages* pages = image_.DataPageLists().FindByRelation(relationId_);
    return pages ? pages->pages.size() : 0;
}

std::int64_t TDataRecordsExtractor::LoadPage(int n, int filter, std::int64_t& sequence) {
    // Resetting the cursor to -1 makes Next start at the first record of the newly loaded page.
    constructor_.Recycle(records_);  // the next page's records reuse their objects
    cursor_ = -1;
    sequence = -1;
    const TRelDataPages* pages = image_.DataPageLists().FindByRelation(relationId_);
    if (!pages || pages->pages.empty()) {
        image_.Log().Warning(msg::RelationHasNoDataPages(relationId_));
        return -1;
    }
    // A place outside 1..page count returns -1 without a log line; only a relation with no pages
    // at all is warned about.
    if (n < 1 || static_cast<std::size_t>(n) > pages->pages.size()) return -1;
    const std::uint32_t pageNumber = pages->pages[static_cast<std::size_t>(n) - 1];
    // The version index is built once, on the first page that asks for old versions, and kept for
    // later pages.
    if ((filter & kSelectOldVersions) && !versions_) versions_ = std::make_unique<VersionIndex>(image_, pages->pages);
    try {
        const TDataPage page(image_, pageNumber);
        sequence = page.Sequence();
        // The walker drops deleted records and old versions unless asked; the normal ones always come.
        int flags = kReadNormal;
        if (filter & kSelectDeleted) flags |= kReadDeleted;
        if (filter & kSelectOldVersions) flags |= kReadOldVersions;
        TRelationRecordExtracter(image_).ReadPage(page, constructor_, flags, records_, versions_.get());
    } catch (const std::exception&) {
        image_.Log().Error(msg::ErrorCreatingDataPage(pageNumber));
        // The page number is still returned, so callers go on with whatever records_ holds and the
        // failure is only logged and counted.
        ++unreadablePages_;
    }
    return pageNumber;
}

TDataRecord* TDataRecordsExtractor::Next(int filter) {
    // The cursor moves before the checks, so a rejected record is not visited again.
    while (cursor_ + 1 < static_cast<int>(records_.size())) {
        ++cursor_;
        auto* record = static_cast<TDataRecord*>(records_[static_cast<std::size_t>(cursor_)].get());
        const TRecordHeader* h = record->Header();
        // Only record starts count; fragments, blobs and records flagged not extracted or skipped
        // are passed over.
        if (!h || !h->IsRecordStart()) continue;
        const std::uint16_t f = h->Flags();
        if (f & (kRecordFragment | kRecordBlob | kRecordNotExtracted | kRecordSkipped)) continue;
        if (!AdmittedByFilter(f, filter)) continue;
        if (f & kRecordDeleted) RestoreDeletedValues(*record);
        return record;
    }
    return nullptr;
}

void TDataRecordsExtractor::RestoreDeletedValues(TDataRecord& record) {
    if (record.DataSize() > 0) return;  // a deleted record that still carries its data
    // Asks for at most two chain entries and uses the second; its format number and data replace
    // the record's, on a copied header so the old header object is not changed.
    const auto chain = ReadVersionChain(image_, static_cast<std::uint32_t>(record.PageNumber()),
                                        static_cast<std::uint16_t>(record.SlotIndex()), constructor_, 2);
    if (chain.size() < 2 || !chain[1].resolved) {
        image_.Log().Error(msg::DeletedValuesLost(record.PageNumber(), record.SlotIndex()));
        return;
    }
    auto header = std::make_unique<TRecordHeader>(*record.Header());
    header->SetFormatNumber(static_cast<std::uint8_t>(chain[1].formatNumber));
    record.SetHeader(std::move(header));
    record.ReplaceDataImage(chain[1].data);
}

TDataRecord* TDataRecordsExtractor::FirstOnPage(int n, int filter, std::int64_t& page, std::int64_t& sequence) {
    page = LoadPage(n, filter, sequence);
    return page >= 0 ? Next(filter) : nullptr;
}

std::unique_ptr<TCustomRecord> TDataRecordsExtractor::TakeCurrent() {
    // Moves the object out, leaving a null slot in records_; Current then returns null for that
    // position.
    if (cursor_ < 0 || cursor_ >= static_cast<int>(records_.size())) return nullptr;
    return std::move(records_[static_cast<std::size_t>(cursor_)]);
}

TDataRecord* TDataRecordsExtractor::Current() {
    if (cursor_ < 0 || cursor_ >= static_cast<int>(records_.size())) return nullptr;
    return static_cast<TDataRecord*>(records_[static_cast<std::size_t>(cursor_)].get());
}

TTableExtractor::TTableExtractor(TVizudizDBStructure& model, int relationId, int filter, const DisplayStyle& style,
                                 const std::string& blobFolder)
    : image_(&model.Image()), relationId_(relationId), filter_(filter),
      externalGeneration_(model.ExternalGeneration()), decoding_(FieldDecoding::For(model.Image(), &model.BlobReader())) {
    decoding_.style = style;
    decoding_.blobFolder = blobFolder;
    formats_ = std::make_unique<RelationFormats>(model, relationId);
    target_ = formats_->Latest(relationId);
    if (!target_) {
        model.Image().Log().Error(msg::NoFormatRecord(relationId));
        return;
    }
    // Without a latest format records_ stays null, and GotoPage, Next and TakeCurrent return false
    // or null.
    records_ = std::make_unique<TDataRecordsExtractor>(model.Image(), relationId, decoding_);
}

TTableExtractor::~TTableExtractor() = default;

bool TTableExtractor::IsFor(const TLowestDBStructure* image, int relationId, int filter, std::uint64_t externalGeneration) const {
    // Compares the image by address and the external generation too, so a changed model is never
    // served by an old extractor.
    return image == image_ && relationId == relationId_ && filter == filter_ && externalGeneration == externalGeneration_;
}

bool TTableExtractor::DecodeCurrent() {
    while (current_) {
        if (!current_->SetFormat(relationId_, *formats_, pageIndex_, target_)) {
            ++skippedByReason_[msg::NotDecodableFormatMissing(current_->HeaderFormatNumber())];
        } else if (!current_->DecodeAndUpgrade()) {
            ++skippedByReason_[msg::kNotDecodableRecord];
        } else {
            return true;
        }
        // Each failed record counts toward the total and toward its reason, then the next admitted
        // record is tried; true means current_ is decoded.
        ++skipped_;
        current_ = records_->Next(filter_);
    }
    return false;
}

bool TTableExtractor::GotoPage(int n, std::int64_t& page, std::int64_t& sequence) {
    // Outputs and current_ are reset first, so a failed or empty call leaves no stale page.
    page = sequence = -1;
    pageIndex_ = n;
    current_ = nullptr;
    if (!records_) return false;
    current_ = records_->FirstOnPage(n, filter_, page, sequence);
    return DecodeCurrent();
}

bool TTableExtractor::Next() {
    if (!records_ || !current_) return false;
    current_ = records_->Next(filter_);
    return DecodeCurrent();
}

std::unique_ptr<TDataRecord> TTableExtractor::TakeCurrent() {
    if (!records_ || !current_) return nullptr;
    std::unique_ptr<TCustomRecord> record = records_->TakeCurrent();
    // Next only ever yields TDataRecord objects, so the pointer is cast back to that type.
    return std::unique_ptr<TDataRecord>(static_cast<TDataRecord*>(record.release()));
}

void TTableExtractor::Recycle(RecordList& records) {
    if (records_) records_->Recycle(records);
    // Clearing here empties the caller's list even when records_ is null.
    records.clear();
}

TDataRecord* TTableExtractor::CurrentRecord() {
    if (current_ || !records_) return current_;
    std::int64_t page = 0, sequence = 0;
    // With no current record this loads page 1, replacing records_, without setting current_.
    return records_->FirstOnPage(1, filter_, page, sequence);
}

}  // namespace korvandel
