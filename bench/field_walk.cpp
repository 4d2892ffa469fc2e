/*
 * Decodes every visible row of one relation and counts rows, fields, null fields and failures. The
 * relations helper, blob extractor, format records and field decoding are built once in Parts when
 * the FieldWalker is made. Walk then reads each slot of each data page of the relation, finds its
 * format, decodes it and drops it. Keeping Parts behind a pointer keeps the storage and metadata
 * headers out of field_walk.h.
 */
#include "field_walk.h"

#include "metadata/formats_helper.h"
#include "records/data_record.h"
#include "relation_walk.h"
#include "storage/lowest_db_structure.h"

namespace korvandel::bench {

struct FieldWalker::Parts {
    // Members are built in declaration order, and that order matters: the blob lambda calls
    // relations, formats reads formatRecords and blobs, and decoding takes blobs. The lambda
    // captures this, so Parts must stay at one address, which the unique_ptr ensures.
    Parts(TLowestDBStructure& i, int id)
        : image(i), relationId(id), relations(i),
          blobs(i, [this](int rel) { return relations.GetRelationInfo(rel).slotLimit; }),
          formatRecords(i, kRdbFormats), formats(i, blobs, formatRecords.Records(), id),
          decoding(FieldDecoding::For(i, &blobs)) {}
    TLowestDBStructure& image;
    int relationId;
    TRDBRelationsHelper relations;
    TBlobIBXEExtractor blobs;
    TSystemRelationReader formatRecords;
    TRDBFormatsHelper formats;
    FieldDecoding decoding;
};

FieldWalker::FieldWalker(TLowestDBStructure& image, int relationId)
    : parts_(std::make_unique<Parts>(image, relationId)) {}

FieldWalker::~FieldWalker() = default;

FieldWalkFacts FieldWalker::Walk() {
    Parts& p = *parts_;
    FieldWalkFacts facts;
    const TRelDataPages* pages = p.image.DataPageLists().FindByRelation(p.relationId);
    // A relation with no data-page list gives all-zero facts.
    if (!pages) return facts;
    const TRDBFormat* latest = p.formats.Latest(p.relationId);
    TDataRecordConstructor constructor(p.image.Ods(), p.decoding);
    for (const std::uint32_t g : pages->pages) {
        const TDataPage page(p.image, g);
        for (std::size_t slot = 0; slot < page.SlotsRead(); ++slot) {
            auto record = ReadRecord(p.image, page, static_cast<int>(slot), constructor, false);
            if (!record || !record->Header() || !IsVisibleRow(*record->Header())) continue;
            auto& data = static_cast<TDataRecord&>(*record);
            // A row whose format cannot be set, or that does not decode, counts as undecoded and
            // adds nothing to the field counts.
            if (!data.SetFormat(p.relationId, p.formats, page.Sequence(), latest) || !data.DecodeAndUpgrade()) {
                ++facts.undecoded;
                continue;
            }
            ++facts.rows;
            facts.fields += data.FieldCount();
            facts.failedFields += static_cast<std::uint64_t>(data.FailedFieldCount());
            for (std::size_t f = 0; f < data.FieldCount(); ++f) facts.nullFields += data.Field(f).IsNull() ? 1 : 0;
        }
    }
    return facts;
}

}  // namespace korvandel::bench
