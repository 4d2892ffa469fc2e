#pragma once
// The system-relation readers: each reads its relation once (normal records only) and keeps the decoded
// records; the metadata model creates them on first use and owns them.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "metadata/relation_reader.h"
#include "metadata/system_record.h"

namespace korvandel {

class TLowestDBStructure;
class TExtMetadata;  // metadata/external_metadata.h
using ExternalMetadata = TExtMetadata;

class TAbstractSystemRelation {
public:
    virtual ~TAbstractSystemRelation() = default;
    virtual const RecordList& Records() const = 0;
};

// Reads one system relation at construction and keeps its records.
class TSystemRelationReader : public TAbstractSystemRelation {
public:
    TSystemRelationReader(TLowestDBStructure& image, int relationId);
    const RecordList& Records() const override { return records_; }
    const TSystemRecord& At(std::size_t i) const { return static_cast<const TSystemRecord&>(*records_.at(i)); }
    std::size_t Count() const { return records_.size(); }

protected:
    TLowestDBStructure& image_;

private:
    RecordList records_;
};

#define KORVANDEL_SYSTEM_READER(Name, RelationId)                                              \
    class Name : public TSystemRelationReader {                                                \
    public:                                                                                    \
        explicit Name(TLowestDBStructure& image) : TSystemRelationReader(image, RelationId) {} \
    };
KORVANDEL_SYSTEM_READER(TRDBRelationFieldsHelper, kRdbRelationFields)
KORVANDEL_SYSTEM_READER(TRDBFieldsHelper, kRdbFields)
KORVANDEL_SYSTEM_READER(TRDBGeneratorsHelper, kRdbGenerators)
KORVANDEL_SYSTEM_READER(TRDBIndicesHelper, kRdbIndices)
KORVANDEL_SYSTEM_READER(TRDBIndexSegmentsHelper, kRdbIndexSegments)
KORVANDEL_SYSTEM_READER(TRDBPagesHelper, kRdbPages)
KORVANDEL_SYSTEM_READER(TRDBRelationConstraintsHelper, kRdbRelationConstraints)
KORVANDEL_SYSTEM_READER(TRDBRefConstraintsHelper, kRdbRefConstraints)
KORVANDEL_SYSTEM_READER(TRDBDatabaseHelper, kRdbDatabase)
KORVANDEL_SYSTEM_READER(TRDBFieldDimensionsHelper, kRdbFieldDimensions)
#undef KORVANDEL_SYSTEM_READER

struct RelationInfo {
    std::string name;  // empty when no RDB$RELATIONS record holds the id
    int slotLimit = 0;
    int format = -1;   // RDB$FORMAT: the number of the relation's current format, -1 when not known
};

// RDB$RELATIONS, with the lookup of a relation's name and slot limit.
class TRDBRelationsHelper : public TSystemRelationReader {
public:
    // external: the model's slot for external metadata, read at every lookup (may be null).
    TRDBRelationsHelper(TLowestDBStructure& image, const std::unique_ptr<ExternalMetadata>* external = nullptr);
    RelationInfo GetRelationInfo(int relationId);
    // Forgets the remembered lookup: what answers may have changed.
    void ForgetCached() { cachedId_ = 0; }

private:
    const std::unique_ptr<ExternalMetadata>* external_;
    int cachedId_ = 0;
    RelationInfo cached_;
};

// The relation names of RDB$RELATIONS, by exact name.
struct TRDBRelationLItem {
    int relationId = 0;
    std::string name;
};
class TRDBRelationListHolder {
public:
    void Add(std::optional<TRDBRelationLItem> item);
    const TRDBRelationLItem& Items(std::size_t index) const { return items_.at(index); }
    std::size_t Count() const { return items_.size(); }
    const TRDBRelationLItem* FindByName(const std::string& name) const;

private:
    std::vector<TRDBRelationLItem> items_;
};

// The domains of RDB$FIELDS with their types, by exact name.
struct TRDBFields {
    std::string name;
    int type = 0;
    int length = 0;
    int scale = 0;
    int subType = 0;
    bool computed = false;  // a COMPUTED BY domain: no value is stored
    int charset = -1;       // RDB$CHARACTER_SET_ID, -1 when NULL
    int collation = 0;
    int dimensions = 0;     // an array's
    int precision = 0;      // RDB$FIELD_PRECISION, 0 when NULL or not in the layout
    int segmentLength = 0;  // RDB$SEGMENT_LENGTH, 0 when NULL
};
// The domain an RDB$FIELDS record describes.
TRDBFields DomainOf(const TSystemRecord& record);
class TRDBFieldsRecList {
public:
    void Add(std::optional<TRDBFields> item);
    const TRDBFields& Items(std::size_t index) const { return items_.at(index); }
    std::size_t Count() const { return items_.size(); }
    const TRDBFields* FindByName(const std::string& name) const;
    // Built from the records of an RDB$FIELDS reader.
    static TRDBFieldsRecList From(const TRDBFieldsHelper& fields);

private:
    std::vector<TRDBFields> items_;
};

// All RDB$PAGES records; building the list registers every relation id it names in the census, so that
// relations known only from RDB$PAGES are offered too.
RecordList ReadPagesList(TLowestDBStructure& image);

}  // namespace korvandel
