#pragma once
// The page kinds that describe the database's structure rather than hold records. The layout of some
// of them changed with Firebird ODS 12; the ODS major word of the open database selects it.
#include <array>
#include <cstdint>
#include <vector>

#include "storage/basic_page.h"

namespace korvandel {

// Base of the two inventory pages: a bitmap with a fixed number of bits per entry.
class TInventoryPage : public TBasicPage {
public:
    TInventoryPage(TLowestDBStructure& image, std::uint32_t pageNumber, int bitsPerEntry);
    TInventoryPage(TBuffer bytes, std::uint32_t pageNumber, TLowestDBStructure* image, int bitsPerEntry);
    int BitsPerEntry() const { return bitsPerEntry_; }

private:
    int bitsPerEntry_;
};

// Page inventory (type 2): which pages are in use, one bit each.
class TPagesPage : public TInventoryPage {
public:
    TPagesPage(TLowestDBStructure& image, std::uint32_t pageNumber);
    TPagesPage(TBuffer bytes, std::uint32_t pageNumber, TLowestDBStructure* image, std::uint32_t odsMajor);
    void ReadHeader() override;
    std::size_t BitmapOffset() const { return newLayout_ ? 28 : 20; }
    const std::vector<std::uint32_t>& HeaderWords() const { return headerWords_; }

private:
    bool newLayout_;
    std::vector<std::uint32_t> headerWords_;
};

// Transaction inventory (type 3): the state of every transaction, two bits each.
class TTransactionPage : public TInventoryPage {
public:
    TTransactionPage(TLowestDBStructure& image, std::uint32_t pageNumber);
    TTransactionPage(TBuffer bytes, std::uint32_t pageNumber, TLowestDBStructure* image);
    void ReadHeader() override;
    void WriteHeader() override;
    std::uint32_t NextTip() const { return nextTip_; }
    void SetNextTip(std::uint32_t page) { nextTip_ = page; }

private:
    std::uint32_t nextTip_ = 0;
};

// Pointer page (type 4): the data pages of one relation, one slot each.
class TDataPointerPage : public TBasicPage {
public:
    TDataPointerPage(TLowestDBStructure& image, std::uint32_t pageNumber);
    TDataPointerPage(TBuffer bytes, std::uint32_t pageNumber, TLowestDBStructure* image);
    void ReadHeader() override;
    void WriteHeader() override;

    std::uint32_t sequence = 0;
    std::uint32_t nextPage = 0;
    std::uint16_t count = 0;
    std::uint16_t relationId = 0;
    std::uint16_t minSpace = 0;
    std::uint16_t maxSpace = 0;
    std::vector<std::uint32_t> dataPages;
    // True when the count claimed more slots than the page holds.
    bool truncated = false;
};

// Index root (type 6): the index descriptors of one relation, kept as raw 12-byte blocks.
class TIndexRootPage : public TBasicPage {
public:
    TIndexRootPage(TLowestDBStructure& image, std::uint32_t pageNumber);
    TIndexRootPage(TBuffer bytes, std::uint32_t pageNumber, TLowestDBStructure* image);
    void ReadHeader() override;
    std::uint16_t RelationId() const { return relationId_; }
    int IndexCount() const { return static_cast<int>(descriptors_.size()); }
    const std::vector<std::array<std::uint8_t, 12>>& Descriptors() const { return descriptors_; }

private:
    std::uint16_t relationId_ = 0;
    std::vector<std::array<std::uint8_t, 12>> descriptors_;
};

// B-tree index page (type 7). Before ODS 11 the node walk is part of the parse, so that a page whose
// nodes run off it is known as damaged.
class TIndexPage : public TBasicPage {
public:
    TIndexPage(TLowestDBStructure& image, std::uint32_t pageNumber);
    TIndexPage(TBuffer bytes, std::uint32_t pageNumber, TLowestDBStructure* image, std::uint32_t odsMajor);
    void ReadHeader() override;
    std::uint32_t RightSibling() const { return rightSibling_; }
    std::uint32_t LeftSibling() const { return leftSibling_; }
    std::uint16_t RelationId() const { return relationId_; }
    std::uint16_t LengthWord() const { return length_; }
    std::uint8_t IndexId() const { return indexId_; }
    std::uint8_t Level() const { return level_; }

private:
    void WalkNodes() const;

    std::uint32_t odsMajor_;
    std::uint32_t rightSibling_ = 0;
    std::uint32_t leftSibling_ = 0;
    std::uint16_t relationId_ = 0;
    std::uint16_t length_ = 0;
    std::uint8_t indexId_ = 0;
    std::uint8_t level_ = 0;
};

// Generator page (type 9): a vector of generator values.
class TGeneratorPage : public TBasicPage {
public:
    TGeneratorPage(TLowestDBStructure& image, std::uint32_t pageNumber);
    TGeneratorPage(TBuffer bytes, std::uint32_t pageNumber, TLowestDBStructure* image, std::uint32_t odsMajor);
    std::size_t VectorStart() const { return newLayout_ ? 24 : 32; }
    // How many values of each width fit on the page.
    std::size_t Capacity64() const;
    std::size_t Capacity32() const;
    // Fail with PageDecodeError when index lies beyond the page.
    std::int64_t GeneratorValue64(std::size_t index) const;
    std::int32_t GeneratorValue32(std::size_t index) const;

private:
    bool newLayout_;
};

}  // namespace korvandel
