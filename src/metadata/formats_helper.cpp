/*
 * Decodes the RDB$FORMATS records into formats on first use and answers lookups from them. The
 * first call of Formats builds the list once, reading each record's descriptor blob. Find, Latest
 * and FormatCount go to the external metadata instead whenever the model's slot holds a loaded
 * object. Records whose blob is missing or empty are logged with their page and slot and left out.
 */
#include "formats_helper.h"

#include "metadata/external_metadata.h"
#include "records/messages.h"
#include "records/record_header.h"
#include "storage/lowest_db_structure.h"

namespace korvandel {

TRDBFormat FormatFromBlob(int relationId, int formatNumber, std::span<const std::uint8_t> blob, DescriptorForm form,
                          std::size_t count, TLogger2& log) {
    std::string problem;
    // Descriptors are decoded whether or not the defaults are damaged; problem is only filled on
    // damage.
    auto defaults = ReadStoredDefaults(blob, form, &problem);
    if (!problem.empty()) log.Error(msg::FormatDefaultsDamaged(relationId, formatNumber, problem));
    return TRDBFormat(relationId, formatNumber, ReadDescriptors(blob, form, count), std::move(defaults));
}

// The image, blob reader and record list are held by reference, so they must outlive the helper;
// the descriptor form is fixed from the image's ODS here.
TRDBFormatsHelper::TRDBFormatsHelper(TLowestDBStructure& image, TBlobIBXEExtractor& blobs, const RecordList& formatRecords,
                                     int relationFilter, const std::unique_ptr<ExternalMetadata>* external)
    : image_(image), blobs_(blobs), records_(formatRecords), filter_(relationFilter), external_(external),
      form_(DescriptorFormOf(image.Ods())) {}

const std::vector<TRDBFormat>& TRDBFormatsHelper::Formats() {
    if (!built_) Build();
    return formats_;
}

void TRDBFormatsHelper::Build() {
    // The flag is set before any work, so a build that throws keeps the formats made so far and is
    // never retried.
    built_ = true;
    TLogger2& log = image_.Log();
    const Options& options = image_.Ctx().options;
    try {
        for (const auto& r : records_) {
            const auto& record = static_cast<const TSystemRecord&>(*r);
            const int relationId = static_cast<int>(record.Int("RDB$RELATION_ID"));
            if (filter_ != -1 && relationId != filter_) continue;
            if (record.Header() && record.Header()->IsBlob()) continue;
            const BlobId id = BlobId::FromRaw(record.BlobIdBytes("RDB$DESCRIPTOR"));
            std::vector<std::uint8_t> blob;
            const int formatNumber = static_cast<int>(record.Int("RDB$FORMAT"));
            if (!blobs_.ReadBlob(id, blob)) {
                log.Error(msg::FormatBlobMissing(relationId, id.Text()));
                log.Error(msg::FormatRecordAt(relationId, formatNumber, record.PageNumber(), record.SlotIndex()));
                continue;
            }
            std::size_t count = DescriptorCountOf(blob, form_);
            if (count == 0) {
                log.Error(msg::FormatCountZero(relationId, id.Text()));
                log.Error(msg::FormatRecordAt(relationId, formatNumber, record.PageNumber(), record.SlotIndex()));
                continue;
            }
            const int limit = options.trimRDBDescFCLimit;
            // Trimming needs the option, a positive limit and a limit below the count: 300
            // descriptors with a limit of 256 keep 256.
            if (options.trimRDBDescFC && limit > 0 && static_cast<std::size_t>(limit) < count) {
                log.Error(msg::FormatTrimmed(relationId, id.Text(), count, limit));
                count = static_cast<std::size_t>(limit);
            }
            formats_.push_back(FormatFromBlob(relationId, formatNumber, blob, form_, count, log));
        }
    } catch (const std::exception& e) {
        // One exception ends the whole build, not just the current record.
        log.Error(msg::FormatListFailed(e.what()));
    }
}

const TRDBFormat* TRDBFormatsHelper::Find(int relationId, int formatNumber) {
    // External metadata answers alone: a null from it is not followed by a look at the stored
    // formats.
    if (ExternalLoaded()) return (*external_)->FindFormat(relationId, formatNumber);
    for (const auto& f : Formats()) {
        if (f.RelationId() == relationId && f.FormatNumber() == formatNumber) return &f;
    }
    return nullptr;
}

const TRDBFormat* TRDBFormatsHelper::Latest(int relationId) {
    if (ExternalLoaded()) return (*external_)->LatestFormat(relationId);
    const TRDBFormat* latest = nullptr;
    for (const auto& f : Formats()) {
        // With >=, the last of equal format numbers in record order wins.
        if (f.RelationId() == relationId && (!latest || f.FormatNumber() >= latest->FormatNumber())) latest = &f;
    }
    return latest;
}

std::string TRDBFormatsHelper::FormatCount(int relationId) {
    if (ExternalLoaded()) return {};
    std::size_t n = 0;
    for (const auto& f : Formats()) n += f.RelationId() == relationId ? 1 : 0;
    return std::to_string(n);
}

}  // namespace korvandel
