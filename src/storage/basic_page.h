#pragma once
#include <cstdint>

#include "common/errors.h"
#include "storage/byte_reader.h"
#include "storage/tbuffer.h"

namespace korvandel {

class TGDBFile;
class TLowestDBStructure;

// A page that is too short or whose fields cannot be parsed.
class PageDecodeError : public KorvandelError {
public:
    using KorvandelError::KorvandelError;
};

// One page in memory: its bytes plus the parsed 16-byte page header. Every page kind derives from it
// and parses its own fields in ReadHeader.
class TBasicPage : public TBuffer {
public:
    // Reads global page pageNumber through the image; Save writes it back there.
    TBasicPage(TLowestDBStructure& image, std::uint32_t pageNumber);
    // Reads local page pageNumber of one volume; Save does not write such a page.
    TBasicPage(TGDBFile& volume, std::uint32_t pageNumber);
    // Takes bytes that were already read (a pass that reuses one buffer); image may be null.
    TBasicPage(TBuffer bytes, std::uint32_t pageNumber, TLowestDBStructure* image);
    ~TBasicPage() override = default;

    virtual bool IsFlagSet(int flagNumber) const;
    virtual void SetFlag(int flagNumber, bool value);
    virtual void WriteHeader();
    virtual void ReadHeader();
    virtual void Save();
    virtual void SaveAs(std::uint32_t pageNumber);

    std::uint32_t PageNumber() const { return pageNumber_; }
    std::uint8_t StoredType() const { return type_; }
    // The type byte when it names a page kind (14 or less), otherwise 0.
    std::uint8_t Type() const { return type_ <= 14 ? type_ : 0; }
    std::uint8_t Flags() const { return flags_; }
    std::uint16_t Checksum() const { return checksum_; }
    std::uint32_t Generation() const { return generation_; }
    std::uint32_t SequenceWord() const { return sequenceWord_; }
    std::uint32_t PageNumberWord() const { return pageNumberWord_; }
    TLowestDBStructure* Image() const { return image_; }

protected:
    ByteReader Reader() const { return ByteReader(Bytes()); }
    // Fails the parse unless count bytes from offset lie within the page.
    void Require(std::size_t offset, std::size_t count, const char* what) const;
    template <DiskInteger T>
    T Field(std::size_t offset, const char* what) const {
        Require(offset, sizeof(T), what);
        return DecodeLE<T>(Data() + offset);
    }
    template <DiskInteger T>
    void Put(std::size_t offset, T value) {
        if (!PutLE<T>(Bytes(), offset, value)) {
            throw PageDecodeError("page #" + std::to_string(pageNumber_) + " is too short to write offset " +
                                  std::to_string(offset));
        }
    }

private:
    std::uint32_t pageNumber_;
    std::uint8_t type_ = 0;
    std::uint8_t flags_ = 0;
    std::uint16_t checksum_ = 0;
    std::uint32_t generation_ = 0;
    std::uint32_t sequenceWord_ = 0;
    std::uint32_t pageNumberWord_ = 0;
    TLowestDBStructure* image_ = nullptr;
};

}  // namespace korvandel
