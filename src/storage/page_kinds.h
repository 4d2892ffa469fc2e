#pragma once
#include <cstdint>
#include <string>

#include "common/ods_version.h"

namespace korvandel {

// Page type codes of the 16-byte page header.
enum PageType : std::uint8_t {
    kPageFree = 0,
    kPageHeader = 1,
    kPageInventory = 2,
    kPageTransactionInventory = 3,
    kPagePointer = 4,
    kPageData = 5,
    kPageIndexRoot = 6,
    kPageIndex = 7,
    kPageBlob = 8,
    kPageGenerator = 9,
    kPageWriteAheadLog = 10,
    kPageSmallBlobs = 12,
    kPageLastKnownType = 14,
};

// The constant a well-formed page carries in its checksum field where checksums are not computed.
constexpr std::uint16_t kPageChecksumConstant = 12345;

// The counter of a page census that holds the bad pages.
constexpr int kBadPagesCounter = 15;
constexpr int kPageCounterCount = 16;

// Firebird ODS 12 and 13 keep the page number at offset 12 instead of a checksum constant.
constexpr bool IsFirebird12Or13(std::uint32_t odsMajor) { return odsMajor == 0x800C || odsMajor == 0x800D; }

// The name the diagnose and repair messages use for a page type.
std::string PageKindName(int type);

}  // namespace korvandel
