#pragma once
// Database files written page by page for tests that need pages of exact content.
#include <algorithm>
#include <cstdint>

#include <memory>
#include <string>
#include <vector>

#include "storage/byte_reader.h"
#include "storage/lowest_db_structure.h"
#include "storage/volume_list.h"
#include "storage/ods.h"
#include "storage/page_kinds.h"
#include "support/test_support.h"

namespace korvandel::test {

// A database file written page by page: page 0 is a header page of the given version.
class VolumeBuilder {
public:
    VolumeBuilder(std::uint32_t pageSize, OdsVersion ods, std::uint32_t pages)
        : pageSize_(pageSize), ods_(ods), bytes_(static_cast<std::size_t>(pageSize) * pages, 0) {
        SetType(0, kPageHeader);
        Put16(0, 16, static_cast<std::uint16_t>(pageSize));
        Put16(0, 18, static_cast<std::uint16_t>(OdsMajor(ods)));
        const std::size_t minorAt = OdsMajor(ods) >= 0x10 && OdsMajor(ods) < 0x8000 ? 20 : (OdsMajor(ods) < 0x800C ? 62 : 64);
        Put16(0, minorAt, static_cast<std::uint16_t>(OdsMinor(ods)));
    }
    // A page of a kind, with the checksum or page number its version expects.
    void SetType(std::uint32_t page, std::uint8_t type, std::uint8_t flags = 0) {
        At(page)[0] = type;
        At(page)[1] = flags;
        if (IsFirebird12Or13(OdsMajor(ods_))) {
            Put32(page, 12, page);
        } else {
            Put16(page, 2, kPageChecksumConstant);
        }
    }
    void Put16(std::uint32_t page, std::size_t offset, std::uint16_t v) { EncodeLE<std::uint16_t>(At(page) + offset, v); }
    void Put32(std::uint32_t page, std::size_t offset, std::uint32_t v) { EncodeLE<std::uint32_t>(At(page) + offset, v); }
    void DataPage(std::uint32_t page, std::uint16_t relation, std::uint32_t sequence) {
        SetType(page, kPageData);
        Put32(page, 16, sequence);
        Put16(page, 20, relation);
    }
    // A blob data page (flags 0) or pointer page of the blob whose lead page is lead.
    void BlobPage(std::uint32_t page, std::uint32_t lead, std::uint32_t sequence, const Bytes& data, std::uint8_t flags = 0) {
        SetType(page, kPageBlob, flags);
        Put32(page, 16, lead);
        Put32(page, 20, sequence);
        Put16(page, 24, static_cast<std::uint16_t>(data.size()));
        std::copy(data.begin(), data.end(), At(page) + 28);
    }
    std::uint8_t* At(std::uint32_t page) { return bytes_.data() + static_cast<std::size_t>(page) * pageSize_; }
    const Bytes& Contents() const { return bytes_; }

private:
    std::uint32_t pageSize_;
    OdsVersion ods_;
    Bytes bytes_;
};

// The image of a built volume, written to a file in the test's folder and opened with its ODS forced.
inline std::unique_ptr<TLowestDBStructure> OpenBuilt(TestContext& tc, const VolumeBuilder& volume, OdsVersion ods,
                                                     VolumeAccess access = VolumeAccess::ReadOnly) {
    const std::string path = tc.Dir().Write("db.fdb", volume.Contents());
    OpenedVolumes opened = OpenVolumesInTurn(tc.Ctx(), {path}, false, ods, access);
    return std::make_unique<TLowestDBStructure>(tc.Ctx(), std::move(opened.volumes));
}

// Lays out records on a data page of a VolumeBuilder: segments from the end of the page downwards.
class DataPageWriter {
public:
    DataPageWriter(VolumeBuilder& volume, std::uint32_t page, std::uint32_t pageSize, std::uint16_t relation,
                   std::uint32_t sequence)
        : volume_(volume), page_(page), top_(pageSize) {
        volume_.DataPage(page, relation, sequence);
    }
    // Adds a segment in the next slot and returns the slot index.
    std::uint16_t Add(const Bytes& segment) {
        top_ -= static_cast<std::uint32_t>(segment.size());
        std::copy(segment.begin(), segment.end(), volume_.At(page_) + top_);
        const std::uint16_t index = count_;
        SetSlot(index, static_cast<std::uint16_t>(top_), static_cast<std::uint16_t>(segment.size()));
        return index;
    }
    void SetSlot(std::uint16_t index, std::uint16_t offset, std::uint16_t length) {
        volume_.Put16(page_, 24 + 4u * index, offset);
        volume_.Put16(page_, 26 + 4u * index, length);
        if (index >= count_) count_ = static_cast<std::uint16_t>(index + 1);
        volume_.Put16(page_, 22, count_);
    }

private:
    VolumeBuilder& volume_;
    std::uint32_t page_;
    std::uint32_t top_;
    std::uint16_t count_ = 0;
};

// A record segment: the 13-byte header (or 22 with a fragment pointer) followed by stored data.
inline Bytes Segment(std::uint16_t flags, const Bytes& stored, std::uint32_t backPage = 0, std::uint16_t backLine = 0,
                     std::uint32_t fragmentPage = 0, std::uint16_t fragmentLine = 0, std::uint32_t transaction = 1) {
    const bool pointer = (flags & 0x08) && !(flags & 0x10);
    Bytes s(pointer ? 22 : 13, 0);
    EncodeLE<std::uint32_t>(s.data(), transaction);
    EncodeLE<std::uint32_t>(s.data() + 4, backPage);
    EncodeLE<std::uint16_t>(s.data() + 8, backLine);
    EncodeLE<std::uint16_t>(s.data() + 10, flags);
    s[12] = 1;
    if (pointer) {
        EncodeLE<std::uint32_t>(s.data() + 16, fragmentPage);
        EncodeLE<std::uint16_t>(s.data() + 20, fragmentLine);
    }
    s.insert(s.end(), stored.begin(), stored.end());
    return s;
}

struct BlobRecordShape {
    std::uint8_t level = 0;
    bool stream = false;
    std::uint32_t segments = 0;
    std::uint32_t total = 0;
    std::uint32_t lead = 0;
    std::uint8_t padding = 0;  // bytes 13-15, which engines leave as they were
    Bytes data;
};

// A blob record: the 28-byte header, then level-0 data or the page vector.
inline Bytes BlobRecord(const BlobRecordShape& s) {
    Bytes r(28 + s.data.size(), 0);
    EncodeLE<std::uint32_t>(r.data(), s.lead);
    EncodeLE<std::uint16_t>(r.data() + 10, static_cast<std::uint16_t>(0x10 | (s.stream ? 0x20 : 0)));
    r[12] = s.level;
    r[13] = r[14] = r[15] = s.padding;
    EncodeLE<std::uint32_t>(r.data() + 16, s.segments);
    EncodeLE<std::uint32_t>(r.data() + 20, s.total);
    std::copy(s.data.begin(), s.data.end(), r.begin() + 28);
    return r;
}

// Segmented blob data: each part behind its 2-byte length.
inline Bytes Segments(const std::vector<std::string>& parts) {
    Bytes out;
    for (const auto& p : parts) {
        out.push_back(static_cast<std::uint8_t>(p.size()));
        out.push_back(static_cast<std::uint8_t>(p.size() >> 8));
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

}  // namespace korvandel::test
