#pragma once
// Reading a relation's records straight from its data pages, as the census found them.
#include <memory>
#include <string>
#include <vector>

#include "records/custom_record.h"
#include "records/versions.h"

namespace korvandel {

class TLowestDBStructure;

// Read flags: which records besides the normal ones a read returns.
constexpr int kReadDeleted = 1;
constexpr int kReadOldVersions = 2;
constexpr int kReadNormal = 4;

using RecordList = std::vector<std::unique_ptr<TCustomRecord>>;

class TRelationRecordExtracter {
public:
    explicit TRelationRecordExtracter(TLowestDBStructure& image) : image_(image) {}

    // Every usable record of the relation, page by page in census order, slot by slot.
    RecordList ReadRelation(int relationId, TAbstractRecordConstructor& constructor, int flags);
    // Appends the usable records of one data page. Old versions stored as differences are rebuilt
    // through versions (when given) and left out when their newer version is lost.
    void ReadPage(const TDataPage& page, TAbstractRecordConstructor& constructor, int flags, RecordList& list,
                  const VersionIndex* versions = nullptr);

private:
    bool Skipped(const TRecordHeader& header, int flags) const;

    TLowestDBStructure& image_;
};

}  // namespace korvandel
