#pragma once
// The formats of RDB$FORMATS, built on first use from the records and their descriptor blobs.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "metadata/system_readers.h"
#include "records/blob_reader.h"
#include "records/record_format.h"

namespace korvandel {

// A format from its descriptor blob: count descriptors and the stored defaults after them (damage among
// the defaults is logged, and the descriptors kept).
TRDBFormat FormatFromBlob(int relationId, int formatNumber, std::span<const std::uint8_t> blob, DescriptorForm form,
                          std::size_t count, TLogger2& log);

class TRDBFormatsHelper : public TAbstractSystemRelation, public FormatLookup {
public:
    // relationFilter: the one relation whose formats are built, or -1 for all. formatRecords: the model's
    // RDB$FORMATS records; external: the model's slot for external metadata (may be null).
    TRDBFormatsHelper(TLowestDBStructure& image, TBlobIBXEExtractor& blobs, const RecordList& formatRecords,
                      int relationFilter = -1, const std::unique_ptr<ExternalMetadata>* external = nullptr);

    // The RDB$FORMATS records the formats are built from.
    const RecordList& Records() const override { return records_; }
    const TRDBFormat* Find(int relationId, int formatNumber) override;
    const TRDBFormat* Latest(int relationId) override;
    // The number of the relation's formats as text; empty while external metadata answers.
    std::string FormatCount(int relationId);
    const std::vector<TRDBFormat>& Formats();
    std::size_t DescriptorSize() const { return form_.size; }

private:
    void Build();
    bool ExternalLoaded() const { return external_ && *external_; }

    TLowestDBStructure& image_;
    TBlobIBXEExtractor& blobs_;
    const RecordList& records_;
    int filter_;
    const std::unique_ptr<ExternalMetadata>* external_;
    DescriptorForm form_;
    bool built_ = false;
    std::vector<TRDBFormat> formats_;
};

}  // namespace korvandel
