#pragma once
// The physical record layouts of the system relations, one per engine generation, as data. Offsets are
// not written down: they follow from the engine's layout rule (null flags, then each column at the next
// multiple of its alignment), so one rule and a column list describe every layout.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ods_version.h"

namespace korvandel {

// The fixed relation ids of the system relations this program reads.
enum SystemRelation : int {
    kRdbPages = 0,
    kRdbDatabase = 1,
    kRdbFields = 2,
    kRdbIndexSegments = 3,
    kRdbIndices = 4,
    kRdbRelationFields = 5,
    kRdbRelations = 6,
    kRdbFormats = 8,
    kRdbGenerators = 20,
    kRdbFieldDimensions = 21,
    kRdbRelationConstraints = 22,
    kRdbRefConstraints = 23,
};
// The system relations every open reads. RDB$FIELD_DIMENSIONS is read only where an array needs its bounds.
const std::vector<int>& SystemRelationIds();
const char* SystemRelationName(int relationId);
std::optional<int> SystemRelationByName(const std::string& name);

enum class ColumnType { Smallint, Integer, Char, Varchar, BlobId, Double, Byte };

struct Column {
    std::string name;  // empty for the engines' further columns that nothing reads
    ColumnType type;
    int width;         // CHAR/VARCHAR data bytes; other types: their size
    int offset;
};

// How a generation of engines lays out a record.
struct LayoutRule {
    int nameWidth;    // metadata names: 31, 67 or 252 bytes
    int blobAlign;    // 4 or 8
    int doubleAlign;  // 8, or 4 in InterBase from ODS 11 on
};

struct SystemLayout {
    std::string className;  // e.g. "TRelationsRecordFBODS11_2"
    int relationId;
    LayoutRule rule;
    std::vector<Column> columns;  // after the 4 null-flag bytes
    int length;                   // the bytes of the data image the layout reads
    // InterBase keeps no relation type: it is derived from the external file and the view source.
    bool derivedRelationType = false;

    const Column* Find(const std::string& name) const;
};

// The layout used for a system relation in a database of the given ODS (the last row of the selection
// table for a version it does not list). Nothing for an id that is no system relation read here.
const SystemLayout* SelectLayout(int relationId, OdsVersion ods);
// Every layout, for tests that pin the offsets.
const std::vector<SystemLayout>& AllLayouts();
const SystemLayout* LayoutByClass(const std::string& className);

}  // namespace korvandel
