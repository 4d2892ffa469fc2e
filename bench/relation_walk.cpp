/*
 * Picks the user relation with the most data pages, decodes each slot of its pages while counting
 * what it finds, and judges the result. WalkRelation fills a WalkFacts; CheckWalk holds it against
 * the engine's row count, and SameWorkAs holds two walks against each other. IsVisibleRow decides
 * which decoded records with a header count as rows.
 */
#include "relation_walk.h"

#include <array>

#include "records/custom_record.h"
#include "records/data_page.h"
#include "records/record_header.h"
#include "storage/lowest_db_structure.h"

namespace korvandel::bench {

namespace {
constexpr std::int32_t kMaxDataImage = 65536;
}  // namespace

const TRelDataPages* LargestUserRelation(const TLowestDBStructure& image) {
    const TDatapagesLists& lists = image.DataPageLists();
    const TRelDataPages* largest = nullptr;
    for (std::size_t i = 0; i < lists.Count(); ++i) {
        const TRelDataPages* r = lists.ByIndex(i);
        // Ids below 128 and null entries are skipped; the strict comparison keeps the first of two
        // relations with equal page counts.
        if (r == nullptr || r->relationId < 128) continue;
        if (largest == nullptr || r->pages.size() > largest->pages.size()) largest = r;
    }
    return largest;
}

bool IsVisibleRow(const TRecordHeader& header) {
    constexpr std::uint16_t kHidden =
        kRecordDeleted | kRecordOldVersion | kRecordSkipped | kRecordBlob | kRecordFragment;
    // Any one of the five flags hides a row, and so does a header of unclassified kind.
    return (header.Flags() & kHidden) == 0 && header.Kind() != HeaderKind::Unclassified;
}

bool WalkFacts::SameWorkAs(const WalkFacts& o) const {
    // Compares every counter except the smallest and largest image sizes and the first page
    // without a record.
    return relationId == o.relationId && pages == o.pages && pageBytes == o.pageBytes && records == o.records &&
           imageBytes == o.imageBytes && rows == o.rows && rowImageBytes == o.rowImageBytes &&
           rowRawBytes == o.rowRawBytes && rowsOffFormatLength == o.rowsOffFormatLength &&
           pagesWithoutRecord == o.pagesWithoutRecord && logLines == o.logLines;
}

WalkFacts WalkRelation(TLowestDBStructure& image, int relationId) {
    WalkFacts facts;
    facts.relationId = relationId;
    const TRelDataPages* list = image.DataPageLists().FindByRelation(relationId);
    // An unknown relation gives facts with zero pages, which CheckWalk reports as having no data
    // pages.
    if (list == nullptr) return facts;
    TLogger2& log = image.Log();
    // Only lines logged during this walk count, so earlier output on the same logger does not fail
    // it.
    const std::int64_t linesBefore = log.LineCount();
    TAbstractRecordConstructor constructor(image.Ods(), &log);
    std::array<std::int32_t, 256> formatLength;
    // -1 marks a format whose length is not yet known.
    formatLength.fill(-1);
    for (const std::uint32_t pageNumber : list->pages) {
        const TDataPage page(image, pageNumber);
        ++facts.pages;
        facts.pageBytes += static_cast<std::uint64_t>(page.Size());
        std::uint64_t recordsHere = 0;
        for (std::size_t slot = 0; slot < page.SlotsRead(); ++slot) {
            const auto record = ReadRecord(image, page, static_cast<int>(slot), constructor, true);
            if (!record) continue;
            // Records are counted before the visibility check, so records is never below rows.
            ++recordsHere;
            const std::int32_t size = record->DataSize();
            facts.imageBytes += static_cast<std::uint64_t>(size);
            if (size > facts.largestImage) facts.largestImage = size;
            if (record->Header() == nullptr || !IsVisibleRow(*record->Header())) continue;
            ++facts.rows;
            facts.rowImageBytes += static_cast<std::uint64_t>(size);
            facts.rowRawBytes += static_cast<std::uint64_t>(record->Size());
            if (size < facts.smallestRowImage) facts.smallestRowImage = size;
            if (size > facts.largestRowImage) facts.largestRowImage = size;
            std::int32_t& length = formatLength[record->Header()->FormatNumber()];
            if (length < 0) length = size;
            // The first visible row of each format sets its length: format 3 first seen at 40
            // bytes makes a later 38-byte row of format 3 count here.
            if (size != length) ++facts.rowsOffFormatLength;
        }
        facts.records += recordsHere;
        // The post-increment yields zero only for the first empty page, so that page's number is
        // the one kept.
        if (recordsHere == 0 && facts.pagesWithoutRecord++ == 0) facts.firstPageWithoutRecord = pageNumber;
    }
    facts.logLines = log.LineCount() - linesBefore;
    return facts;
}

std::string CheckWalk(const WalkFacts& f, std::int64_t engineRows) {
    if (f.pages == 0) return "relation " + std::to_string(f.relationId) + " has no data pages";
    if (f.pagesWithoutRecord != 0) {
        return std::to_string(f.pagesWithoutRecord) + " data pages gave no record, the first page " +
               std::to_string(f.firstPageWithoutRecord);
    }
    if (f.largestImage > kMaxDataImage) {
        return "a data image of " + std::to_string(f.largestImage) + " bytes, more than a record can hold";
    }
    if (f.rowsOffFormatLength != 0) {
        return std::to_string(f.rowsOffFormatLength) + " rows decoded to another length than their format's";
    }
    if (f.logLines != 0) return "the walk logged " + std::to_string(f.logLines) + " lines of damage";
    if (static_cast<std::int64_t>(f.rows) != engineRows) {
        return "decoded " + std::to_string(f.rows) + " rows, the engine counts " + std::to_string(engineRows);
    }
    // The checks run in this order and the first that fails is returned; the empty string means
    // every check passed.
    return {};
}

}  // namespace korvandel::bench
