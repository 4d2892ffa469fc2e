#pragma once
#include <cstdint>
#include <limits>
#include <string>

namespace korvandel {
class TLowestDBStructure;
class TRecordHeader;
struct TRelDataPages;
}  // namespace korvandel

namespace korvandel::bench {

// The user relation (id 128 or more) with the most data pages in the census; null when there is none.
const TRelDataPages* LargestUserRelation(const TLowestDBStructure& image);

// True for a record a SELECT would see: the same rule the relation reader applies with kReadNormal, so
// that a walk and a whole-relation read can be held against each other and against the engine.
bool IsVisibleRow(const TRecordHeader& header);

// What decoding every slot of a relation's data pages found. Enough to show that a fast walk read
// everything, and read it right.
struct WalkFacts {
    int relationId = -1;
    std::uint64_t pages = 0;
    std::uint64_t pageBytes = 0;
    std::uint64_t records = 0;     // every slot that decoded into a record, of any kind
    std::uint64_t imageBytes = 0;  // their data images
    std::uint64_t rows = 0;        // of them, the ones a SELECT sees
    std::uint64_t rowImageBytes = 0;
    std::uint64_t rowRawBytes = 0;  // their stored bytes, fragments included
    std::int32_t smallestRowImage = std::numeric_limits<std::int32_t>::max();
    std::int32_t largestRowImage = 0;
    std::int32_t largestImage = 0;
    // The engine expands every record of a format to that format's length: a row that decodes to
    // another length than the first row of its format was misread.
    std::uint64_t rowsOffFormatLength = 0;
    std::uint64_t pagesWithoutRecord = 0;
    std::uint32_t firstPageWithoutRecord = 0;
    std::int64_t logLines = 0;  // what the walk logged: damage, in a file nothing has damaged

    bool SameWorkAs(const WalkFacts& other) const;
};

// Reads every slot of every data page of the relation with ReadRecord, one record at a time: the
// records are counted and dropped, so memory stays that of one page and one record.
WalkFacts WalkRelation(TLowestDBStructure& image, int relationId);

// Empty when the walk is what a whole, engine-made relation of engineRows rows gives; otherwise what
// is wrong with it.
std::string CheckWalk(const WalkFacts& facts, std::int64_t engineRows);

}  // namespace korvandel::bench
