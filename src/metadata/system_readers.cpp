/*
 * Reads system relations into memory and turns their records into lookups. Each reader decodes its
 * whole relation once, when it is built. TRDBRelationsHelper answers name, format and slot-limit
 * queries from those records, prefers attached external metadata and remembers one answer. The
 * list holders collect optional items and search them by exact name. ReadPagesList registers each
 * relation id that RDB$PAGES names.
 */
#include "system_readers.h"

#include "metadata/external_metadata.h"
#include "metadata/layout_choice.h"
#include "records/data_page.h"
#include "storage/lowest_db_structure.h"

namespace korvandel {

// Records are decoded by the constructor SystemRecordConstructorFor gives for this image and
// relation, and only normal records are kept. All of them are read before the constructor returns.
TSystemRelationReader::TSystemRelationReader(TLowestDBStructure& image, int relationId) : image_(image) {
    TSystemRecordConstructor constructor = SystemRecordConstructorFor(image, relationId);
    records_ = TRelationRecordExtracter(image).ReadRelation(relationId, constructor, kReadNormal);
}

TRDBRelationsHelper::TRDBRelationsHelper(TLowestDBStructure& image, const std::unique_ptr<ExternalMetadata>* external)
    : TSystemRelationReader(image, kRdbRelations), external_(external) {}

RelationInfo TRDBRelationsHelper::GetRelationInfo(int relationId) {
    // A cachedId_ of 0 means nothing is remembered, so ids of 0 or below always take the full
    // lookup.
    if (relationId > 0 && relationId == cachedId_) return cached_;
    const Options& options = image_.Ctx().options;
    // The slot limit starts at MaxSlotCount for the image's ODS, page size and manual setting;
    // format stays -1 unless a record gives one.
    RelationInfo info{"", MaxSlotCount(image_.Ods(), image_.PageSize(), options.ManualSlotCount())};
    // Attached external metadata stands in for damaged system relations; it is not remembered here, as
    // it can be dropped.
    if (external_ && *external_) {
        const TExtMetadata::RelInfo ext = (*external_)->RelationInfo(relationId);
        info.name = ext.name;
        // An external blocking factor of 0 or less leaves the computed slot limit in place.
        if (ext.blobBF >= 1) info.slotLimit = ext.blobBF;
        return info;
    }
    // Linear scan: the first record with the id wins, and an id no record holds leaves the name
    // empty.
    for (std::size_t i = 0; i < Count(); ++i) {
        const TSystemRecord& record = At(i);
        if (record.Int("RDB$RELATION_ID") != relationId) continue;
        info.name = record.Text("RDB$RELATION_NAME");
        if (!record.IsNull("RDB$FORMAT")) info.format = static_cast<int>(record.Int("RDB$FORMAT"));
        const std::int64_t blocking = record.Int("RDB$BLOB_BLOCKING_FACTOR");
        // The stored blocking factor replaces the slot limit only in the TRelationsRecordIBXE
        // layout, only when ManualSlotCount() gives 0, and only when it is positive.
        if (record.Layout().className == "TRelationsRecordIBXE" && options.ManualSlotCount() == 0 && blocking > 0) {
            info.slotLimit = static_cast<int>(blocking);
        }
        break;
    }
    // Only a found name for a positive id is remembered; a miss is looked up again the next time.
    if (!info.name.empty() && relationId > 0) {
        cachedId_ = relationId;
        cached_ = info;
    }
    return info;
}

void TRDBRelationListHolder::Add(std::optional<TRDBRelationLItem> item) {
    if (item) items_.push_back(std::move(*item));
}

const TRDBRelationLItem* TRDBRelationListHolder::FindByName(const std::string& name) const {
    for (const auto& item : items_) {
        if (item.name == name) return &item;
    }
    return nullptr;
}

void TRDBFieldsRecList::Add(std::optional<TRDBFields> item) {
    if (item) items_.push_back(std::move(*item));
}

const TRDBFields* TRDBFieldsRecList::FindByName(const std::string& name) const {
    for (const auto& item : items_) {
        if (item.name == name) return &item;
    }
    return nullptr;
}

TRDBFields DomainOf(const TSystemRecord& r) {
    TRDBFields d;
    d.name = r.Text("RDB$FIELD_NAME");
    d.type = static_cast<int>(r.Int("RDB$FIELD_TYPE"));
    d.length = static_cast<int>(r.Int("RDB$FIELD_LENGTH"));
    d.scale = static_cast<int>(r.Int("RDB$FIELD_SCALE"));
    d.subType = static_cast<int>(r.Int("RDB$FIELD_SUB_TYPE"));
    d.computed = !r.IsNull("RDB$COMPUTED_BLR") && r.BlobId("RDB$COMPUTED_BLR") != 0;
    // A NULL charset reads as -1, while NULL collation, dimensions, precision and segment length
    // read as 0. A column the layout lacks counts as NULL here.
    d.charset = r.IsNull("RDB$CHARACTER_SET_ID") ? -1 : static_cast<int>(r.Int("RDB$CHARACTER_SET_ID"));
    d.collation = r.IsNull("RDB$COLLATION_ID") ? 0 : static_cast<int>(r.Int("RDB$COLLATION_ID"));
    d.dimensions = r.IsNull("RDB$DIMENSIONS") ? 0 : static_cast<int>(r.Int("RDB$DIMENSIONS"));
    d.precision = r.IsNull("RDB$FIELD_PRECISION") ? 0 : static_cast<int>(r.Int("RDB$FIELD_PRECISION"));
    d.segmentLength = r.IsNull("RDB$SEGMENT_LENGTH") ? 0 : static_cast<int>(r.Int("RDB$SEGMENT_LENGTH"));
    return d;
}

TRDBFieldsRecList TRDBFieldsRecList::From(const TRDBFieldsHelper& fields) {
    TRDBFieldsRecList list;
    for (std::size_t i = 0; i < fields.Count(); ++i) {
        const TSystemRecord& r = fields.At(i);
        list.Add(DomainOf(r));
    }
    return list;
}

RecordList ReadPagesList(TLowestDBStructure& image) {
    TSystemRecordConstructor constructor(kRdbPages, image.Ods(), &image.Log());
    RecordList pages = TRelationRecordExtracter(image).ReadRelation(kRdbPages, constructor, kReadNormal);
    for (const auto& r : pages) {
        // The relation id is a SMALLINT read as it is stored, zero-extended.
        const auto id = static_cast<std::uint16_t>(static_cast<const TSystemRecord&>(*r).Int("RDB$RELATION_ID"));
        // Zero-extension turns a stored -1 into 65535, outside 1..32767, so it is not registered;
        // neither is 0.
        if (id >= 1 && id <= 32767) image.Census().RegisterRelation(id);
    }
    return pages;
}

}  // namespace korvandel
