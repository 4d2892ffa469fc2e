/*
 * Scores how well a system relation's records decode in one candidate layout. ScoreLayout walks
 * every slot of every page and keeps only records that read and carry none of the fragment,
 * incomplete, blob, deleted or old-version flags. It loads each one in the layout and counts it.
 * It then asks PlausibleSystemRecord whether its fields look like the relation's own, and checks
 * whether its data size equals the layout's length. ReadsBetter and ReadsAlike compare the
 * resulting scores by decoded count, then fitting count; the records count never takes part.
 */
#include "layout_evidence.h"

#include <algorithm>
#include <memory>
#include <string>

#include "metadata/system_record.h"
#include "records/data_page.h"
#include "records/record_header.h"

namespace korvandel {

namespace {

// A name the engines could have stored: printable, no control bytes inside.
bool CleanName(const std::string& name) {
    // An empty name fails, and any byte below 32 anywhere rejects it; the cast to unsigned char
    // keeps bytes of 128 and up, as in multibyte text, from reading as negative and failing.
    return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
}

bool OneOf(const std::string& value, std::initializer_list<const char*> allowed) {
    // An exact, case-sensitive match against the listed texts; a value with trailing spaces
    // matches none of them.
    return std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return value == a; });
}

// The type codes accepted for RDB$FIELD_TYPE; any other value makes the record not decoded.
bool KnownFieldType(std::int64_t type) {
    switch (type) {
        case 7: case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15: case 16: case 17: case 23:
        case 24: case 25: case 26: case 27: case 28: case 29: case 35: case 37: case 38: case 40: case 41: case 45:
        case 261:
            return true;
        default:
            return false;
    }
}

// Both bounds are inclusive.
bool InRange(std::int64_t v, std::int64_t low, std::int64_t high) { return v >= low && v <= high; }

}  // namespace

// Adds each count; Weighing's Total sums a version's scores over the relations with it.
LayoutScore& LayoutScore::operator+=(const LayoutScore& other) {
    decoded += other.decoded;
    fitting += other.fitting;
    records += other.records;
    return *this;
}

// Decoded decides first and fitting only breaks a tie, so 10 decoded with 0 fitting beats 9
// decoded with 9 fitting; records plays no part.
bool ReadsBetter(const LayoutScore& a, const LayoutScore& b) {
    if (a.decoded != b.decoded) return a.decoded > b.decoded;
    return a.fitting > b.fitting;
}

// Equality on the same two counts ReadsBetter orders by, so for any pair exactly one of better,
// worse or alike holds.
bool ReadsAlike(const LayoutScore& a, const LayoutScore& b) { return a.decoded == b.decoded && a.fitting == b.fitting; }

bool PlausibleSystemRecord(int relationId, const TSystemRecord& r) {
    switch (relationId) {
        case kRdbRelations: {
            // Only RDB$PAGES has relation id 0: a layout that reads 0 for every relation reads the wrong bytes.
            const std::string name = r.Text("RDB$RELATION_NAME");
            const std::int64_t id = r.Int("RDB$RELATION_ID");
            // Relation id 0 is accepted only for the RDB$PAGES name.
            return CleanName(name) && InRange(id, 0, 32767) && (id != 0 || name == "RDB$PAGES");
        }
        case kRdbFields:
            return CleanName(r.Text("RDB$FIELD_NAME")) && KnownFieldType(r.Int("RDB$FIELD_TYPE")) &&
                   InRange(r.Int("RDB$FIELD_LENGTH"), 0, 65535);
        case kRdbRelationFields:
            return CleanName(r.Text("RDB$FIELD_NAME")) && CleanName(r.Text("RDB$RELATION_NAME")) &&
                   CleanName(r.Text("RDB$FIELD_SOURCE"));
        case kRdbIndexSegments:
            return CleanName(r.Text("RDB$INDEX_NAME")) && CleanName(r.Text("RDB$FIELD_NAME"));
        case kRdbIndices:
            return CleanName(r.Text("RDB$INDEX_NAME")) && CleanName(r.Text("RDB$RELATION_NAME")) &&
                   InRange(r.Int("RDB$SEGMENT_COUNT"), 1, 16);
        case kRdbGenerators:
            return CleanName(r.Text("RDB$GENERATOR_NAME")) && InRange(r.Int("RDB$GENERATOR_ID"), 0, 32767);
        case kRdbDatabase:
            // RDB$DATABASE is judged by its relation id alone, which must be 1 or more.
            return InRange(r.Int("RDB$RELATION_ID"), 1, 32767);
        case kRdbRelationConstraints:
            return CleanName(r.Text("RDB$CONSTRAINT_NAME")) && CleanName(r.Text("RDB$RELATION_NAME")) &&
                   OneOf(r.Text("RDB$CONSTRAINT_TYPE"), {"PRIMARY KEY", "UNIQUE", "FOREIGN KEY", "CHECK", "NOT NULL"});
        case kRdbRefConstraints:
            return CleanName(r.Text("RDB$CONSTRAINT_NAME")) &&
                   OneOf(r.Text("RDB$UPDATE_RULE"), {"RESTRICT", "CASCADE", "SET NULL", "SET DEFAULT", "NO ACTION"});
        // A relation with no case here never decodes, so all its layouts tie at zero and the
        // layout choice keeps the header's.
        default:
            return false;
    }
}

LayoutScore ScoreLayout(int relationId, const SystemLayout& layout, const std::vector<TBuffer>& pages, OdsVersion ods) {
    LayoutScore score;
    TSystemRecordConstructor constructor(layout, ods, nullptr);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        // Each page gets its index in the vector as its number, not its number in the file, and no
        // log.
        const TDataPage page(pages[p], static_cast<std::uint32_t>(p), nullptr);
        for (std::size_t slot = 0; slot < page.SlotsRead(); ++slot) {
            auto record = constructor.CreateRecord(static_cast<int>(slot));
            // Slots whose segment does not read, or whose record marks itself invalid, are skipped
            // before they count as records.
            if (!ReadSegment(page, *record, false) || record->Invalid()) continue;
            // The header is decoded in the given version, not the layout's, so every layout of the
            // relation sees the same flags.
            auto header = std::make_unique<TRecordHeader>(record->Bytes(), ods);
            const std::uint16_t flags = header->Flags();
            if (flags & (kRecordFragment | kRecordIncomplete | kRecordBlob | kRecordDeleted | kRecordOldVersion)) continue;
            // The packing flag is set before Load reads the record's data.
            record->SetUncompressed(flags & kRecordNotPacked);
            record->SetHeader(std::move(header));
            try {
                // A record whose load throws is dropped uncounted, so records counts only loaded
                // whole primary records.
                record->Load(page, static_cast<int>(slot));
            } catch (const std::exception&) {
                continue;
            }
            ++score.records;
            if (!PlausibleSystemRecord(relationId, static_cast<const TSystemRecord&>(*record))) continue;
            ++score.decoded;
            // An older layout reads the front of a newer record alike: the one that reads it whole is its own.
            if (record->DataSize() == layout.length) ++score.fitting;
        }
    }
    return score;
}

}  // namespace korvandel
