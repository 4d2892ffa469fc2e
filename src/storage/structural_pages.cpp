/*
 * Decodes, and for some kinds writes back, the structural page kinds on top of TBasicPage. Each
 * constructor lets the base take the page bytes, from the open image or from a given buffer, then
 * runs its own class's ReadHeader to decode fields at fixed offsets from 16 on. WriteHeader
 * overrides put the same fields back after the base header. The ODS major word, taken from the
 * image or passed with a buffer, picks the layouts that changed in ODS 12 and whether index nodes
 * are walked.
 */
#include "structural_pages.h"

#include <string>

#include "storage/lowest_db_structure.h"
#include "storage/messages.h"
#include "storage/page_kinds.h"

namespace korvandel {

namespace {

std::uint32_t OdsMajorOf(const TLowestDBStructure& image) { return OdsMajor(image.Ods()); }

// Pages built from a buffer may have no image; their errors then go unlogged.
void LogError(TLowestDBStructure* image, const std::string& text) {
    if (image) image->Log().Error(text);
}

}  // namespace

// --- inventories ----------------------------------------------------------------------------------

TInventoryPage::TInventoryPage(TLowestDBStructure& image, std::uint32_t pageNumber, int bitsPerEntry)
    : TBasicPage(image, pageNumber), bitsPerEntry_(bitsPerEntry) {}

TInventoryPage::TInventoryPage(TBuffer bytes, std::uint32_t pageNumber, TLowestDBStructure* image, int bitsPerEntry)
    : TBasicPage(std::move(bytes), pageNumber, image), bitsPerEntry_(bitsPerEntry) {}

TPagesPage::TPagesPage(TLowestDBStructure& image, std::uint32_t pageNumber)
    : TInventoryPage(image, pageNumber, 1), newLayout_(IsFirebird12Or13(OdsMajorOf(image))) {
    TPagesPage::ReadHeader();
}

// The buffer form takes the ODS major explicitly because image may be null.
TPagesPage::TPagesPage(TBuffer bytes, std::uint32_t pageNumber, TLowestDBStructure* image, std::uint32_t odsMajor)
    : TInventoryPage(std::move(bytes), pageNumber, image, 1), newLayout_(IsFirebird12Or13(odsMajor)) {
    TPagesPage::ReadHeader();
}

void TPagesPage::ReadHeader() {
    TBasicPage::ReadHeader();
    headerWords_.clear();
    // Collects every 32-bit word between the common header and the bitmap: one word (offset 16) in
    // the old layout, three (16, 20, 24) where the bitmap starts at 28.
    for (std::size_t offset = 16; offset < BitmapOffset(); offset += 4) {
        headerWords_.push_back(Field<std::uint32_t>(offset, "a page inventory header word"));
    }
}

TTransactionPage::TTransactionPage(TLowestDBStructure& image, std::uint32_t pageNumber)
    : TInventoryPage(image, pageNumber, 2) {
    TTransactionPage::ReadHeader();
}

TTransactionPage::TTransactionPage(TBuffer bytes, std::uint32_t pageNumber, TLowestDBStructure* image)
    : TInventoryPage(std::move(bytes), pageNumber, image, 2) {
    TTransactionPage::ReadHeader();
}

void TTransactionPage::ReadHeader() {
    TBasicPage::ReadHeader();
    nextTip_ = Field<std::uint32_t>(16, "the next transaction inventory page");
}

void TTransactionPage::WriteHeader() {
    TBasicPage::WriteHeader();
    Put<std::uint32_t>(16, nextTip_);
}

// --- pointer page ---------------------------------------------------------------------------------

TDataPointerPage::TDataPointerPage(TLowestDBStructure& image, std::uint32_t pageNumber) : TBasicPage(image, pageNumber) {
    TDataPointerPage::ReadHeader();
}

TDataPointerPage::TDataPointerPage(TBuffer bytes, std::uint32_t pageNumber, TLowestDBStructure* image)
    : TBasicPage(std::move(bytes), pageNumber, image) {
    TDataPointerPage::ReadHeader();
}

void TDataPointerPage::ReadHeader() {
    TBasicPage::ReadHeader();
    sequence = Field<std::uint32_t>(16, "the pointer page sequence");
    nextPage = Field<std::uint32_t>(20, "the next pointer page");
    count = Field<std::uint16_t>(24, "the slot count");
    relationId = Field<std::uint16_t>(26, "the relation id");
    minSpace = Field<std::uint16_t>(28, "the lowest slot with space");
    maxSpace = Field<std::uint16_t>(30, "the highest slot with space");
    dataPages.clear();
    truncated = false;
    const ByteReader r = Reader();
    // Slots are 4-byte page numbers from offset 32. A count larger than the page allows stops at
    // the first slot the reader cannot supply, marks the page truncated and logs once; e.g. a
    // 1024-byte page holds (1024 - 32) / 4 = 248 slots, so a count of 300 keeps 248.
    for (std::size_t i = 0; i < count; ++i) {
        const auto page = r.At<std::uint32_t>(32 + 4 * i);
        if (!page) {
            truncated = true;
            LogError(Image(), msg::ErrorInDataPage(PageNumber()));
            break;
        }
        dataPages.push_back(*page);
    }
}

void TDataPointerPage::WriteHeader() {
    TBasicPage::WriteHeader();
    Put<std::uint32_t>(16, sequence);
    Put<std::uint32_t>(20, nextPage);
    Put<std::uint16_t>(24, count);
    Put<std::uint16_t>(26, relationId);
    Put<std::uint16_t>(28, minSpace);
    Put<std::uint16_t>(30, maxSpace);
    // Writes the slots dataPages holds while offset 24 gets count unchanged, so after a truncated
    // read the two differ; a caller editing dataPages must keep count in step.
    for (std::size_t i = 0; i < dataPages.size(); ++i) Put<std::uint32_t>(32 + 4 * i, dataPages[i]);
}

// --- index root and index pages -------------------------------------------------------------------

TIndexRootPage::TIndexRootPage(TLowestDBStructure& image, std::uint32_t pageNumber) : TBasicPage(image, pageNumber) {
    TIndexRootPage::ReadHeader();
}

TIndexRootPage::TIndexRootPage(TBuffer bytes, std::uint32_t pageNumber, TLowestDBStructure* image)
    : TBasicPage(std::move(bytes), pageNumber, image) {
    TIndexRootPage::ReadHeader();
}

void TIndexRootPage::ReadHeader() {
    TBasicPage::ReadHeader();
    relationId_ = Field<std::uint16_t>(16, "the relation id");
    const std::uint16_t count = Field<std::uint16_t>(18, "the index count");
    descriptors_.clear();
    const ByteReader r = Reader();
    // The count is bounded by what the page holds: descriptors past its end are not there to keep.
    for (std::size_t i = 0; i < count; ++i) {
        // Descriptor i occupies 12 bytes at 20 + 12 * i; the first one that does not fit ends the
        // list, so IndexCount can be below the stored count.
        const auto block = r.Slice(20 + 12 * i, 12);
        if (!block) break;
        std::array<std::uint8_t, 12> d{};
        std::copy(block->begin(), block->end(), d.begin());
        descriptors_.push_back(d);
    }
}

TIndexPage::TIndexPage(TLowestDBStructure& image, std::uint32_t pageNumber)
    : TBasicPage(image, pageNumber), odsMajor_(OdsMajorOf(image)) {
    TIndexPage::ReadHeader();
}

TIndexPage::TIndexPage(TBuffer bytes, std::uint32_t pageNumber, TLowestDBStructure* image, std::uint32_t odsMajor)
    : TBasicPage(std::move(bytes), pageNumber, image), odsMajor_(odsMajor) {
    TIndexPage::ReadHeader();
}

void TIndexPage::ReadHeader() {
    try {
        TBasicPage::ReadHeader();
        rightSibling_ = Field<std::uint32_t>(16, "the right sibling");
        leftSibling_ = Field<std::uint32_t>(20, "the left sibling");
        relationId_ = Field<std::uint16_t>(28, "the relation id");
        length_ = Field<std::uint16_t>(30, "the length word");
        indexId_ = Field<std::uint8_t>(32, "the index id");
        level_ = Field<std::uint8_t>(33, "the b-tree level");
        // The mask drops the top bit of the ODS major word, so a Firebird value such as 0x800C
        // compares as 12 and skips the walk.
        if ((odsMajor_ & 0x7FFF) < 11) WalkNodes();
    } catch (const std::exception&) {
        LogError(Image(), msg::IndexPageError(PageNumber()));
        // Rethrown after logging so the caller still sees the page as undecodable.
        throw;
    }
}

void TIndexPage::WalkNodes() const {
    // Flag 5 on a page above level 0 widens the fixed node part from 6 to 10 bytes.
    const std::size_t nodeLength = (IsFlagSet(5) && level_ > 0) ? 10 : 6;
    std::size_t position = 34;
    while (position < length_) {
        Require(position, nodeLength, "an index node");
        const std::uint8_t keyLength = Data()[position + 1];
        // The key length byte sits at node offset 1; e.g. a 6-byte node at 34 with key length 8
        // moves on to 48. Only the fixed part of each node is checked against the page, and the
        // walk ends once position reaches the length word.
        position += nodeLength + keyLength;
    }
}

// --- generators -----------------------------------------------------------------------------------

TGeneratorPage::TGeneratorPage(TLowestDBStructure& image, std::uint32_t pageNumber)
    : TBasicPage(image, pageNumber), newLayout_(IsFirebird12Or13(OdsMajorOf(image))) {}

TGeneratorPage::TGeneratorPage(TBuffer bytes, std::uint32_t pageNumber, TLowestDBStructure* image, std::uint32_t odsMajor)
    : TBasicPage(std::move(bytes), pageNumber, image), newLayout_(IsFirebird12Or13(odsMajor)) {}

std::size_t TGeneratorPage::Capacity64() const {
    // Values fill the page from VectorStart to its end; e.g. a 4096-byte page in the old layout
    // holds (4096 - 32) / 8 = 508 64-bit or 1016 32-bit values, and a page no larger than
    // VectorStart holds none.
    return static_cast<std::size_t>(Size()) > VectorStart() ? (static_cast<std::size_t>(Size()) - VectorStart()) / 8 : 0;
}

std::size_t TGeneratorPage::Capacity32() const {
    return static_cast<std::size_t>(Size()) > VectorStart() ? (static_cast<std::size_t>(Size()) - VectorStart()) / 4 : 0;
}

std::int64_t TGeneratorPage::GeneratorValue64(std::size_t index) const {
    // An index past capacity becomes a request for bytes at the page end, which fails, so
    // VectorStart() + 8 * index is never computed for it and cannot wrap.
    if (index >= Capacity64()) Require(Size(), 8, "a generator value");
    return Field<std::int64_t>(VectorStart() + 8 * index, "a generator value");
}

std::int32_t TGeneratorPage::GeneratorValue32(std::size_t index) const {
    if (index >= Capacity32()) Require(Size(), 4, "a generator value");
    return Field<std::int32_t>(VectorStart() + 4 * index, "a generator value");
}

}  // namespace korvandel
