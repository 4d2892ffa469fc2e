/*
 * Gets one page's bytes from a database image, from a single volume or from a buffer that was
 * already read, parses the fixed 16-byte header into fields, and writes those fields back into the
 * bytes before saving. Header reads are range-checked and fail with PageDecodeError, which names
 * the page, the offset and the number of bytes read. Save reaches storage only when the page knows
 * its image.
 */
#include "basic_page.h"

#include <string>

#include "storage/gdb_file.h"
#include "storage/lowest_db_structure.h"

namespace korvandel {

TBasicPage::TBasicPage(TLowestDBStructure& image, std::uint32_t pageNumber) : pageNumber_(pageNumber), image_(&image) {
    image.ReadPage(*this, pageNumber);
    // The call is qualified, so only the base header is parsed here; while a derived page is being
    // constructed, its own ReadHeader does not run at this point anyway.
    TBasicPage::ReadHeader();
}

// image_ stays null, so Save on this page only refreshes the header bytes in memory.
TBasicPage::TBasicPage(TGDBFile& volume, std::uint32_t pageNumber) : pageNumber_(pageNumber) {
    volume.ReadPage(*this, pageNumber);
    TBasicPage::ReadHeader();
}

TBasicPage::TBasicPage(TBuffer bytes, std::uint32_t pageNumber, TLowestDBStructure* image)
    : TBuffer(std::move(bytes)), pageNumber_(pageNumber), image_(image) {
    TBasicPage::ReadHeader();
}

void TBasicPage::Require(std::size_t offset, std::size_t count, const char* what) const {
    if (!Reader().Has(offset, count)) {
        throw PageDecodeError("page #" + std::to_string(pageNumber_) + ": " + what + " at offset " +
                              std::to_string(offset) + " lies beyond the " + std::to_string(Size()) +
                              " bytes read");
    }
}

bool TBasicPage::IsFlagSet(int flagNumber) const {
    // Flags 1 to 8 are the bits of the flags byte: flag 1 is mask 1 and flag 8 is mask 128. Any
    // other number reads as unset.
    if (flagNumber < 1 || flagNumber > 8) return false;
    return (flags_ & (1u << (flagNumber - 1))) != 0;
}

void TBasicPage::SetFlag(int flagNumber, bool value) {
    // The XOR runs only when the bit differs from value, so it always sets or clears the bit. For
    // example, flags 0x05 with flag 3 cleared becomes 0x01.
    if (flagNumber < 1 || flagNumber > 8 || IsFlagSet(flagNumber) == value) return;
    flags_ = static_cast<std::uint8_t>(flags_ ^ (1u << (flagNumber - 1)));
}

void TBasicPage::ReadHeader() {
    Require(0, 16, "the page header");
    type_ = Data()[0];
    flags_ = Data()[1];
    checksum_ = DecodeLE<std::uint16_t>(Data() + 2);
    generation_ = DecodeLE<std::uint32_t>(Data() + 4);
    sequenceWord_ = DecodeLE<std::uint32_t>(Data() + 8);
    pageNumberWord_ = DecodeLE<std::uint32_t>(Data() + 12);
}

void TBasicPage::WriteHeader() {
    Put<std::uint8_t>(0, type_);
    Put<std::uint8_t>(1, flags_);
    Put<std::uint16_t>(2, checksum_);
    Put<std::uint32_t>(4, generation_);
    Put<std::uint32_t>(8, sequenceWord_);
    Put<std::uint32_t>(12, pageNumberWord_);
}

void TBasicPage::Save() {
    // The fields go into the bytes first, so changes made through SetFlag reach the image.
    WriteHeader();
    if (image_) image_->WritePage(pageNumber_, *this);
}

void TBasicPage::SaveAs(std::uint32_t pageNumber) {
    pageNumber_ = pageNumber;
    Save();
}

}  // namespace korvandel
