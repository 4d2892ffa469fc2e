// libFuzzer target for opening a volume: ODS and page-size detection, page reads and one page write.
//
// The whole input is the volume file. Its bytes 0..3 (page type, flags and checksum of a real header
// page, which the open never reads) also steer the answers of the ODS and page-size choices, so that
// any real database file is a valid input as it stands:
//   byte 0  bit 0: the user asks to confirm ODS and page size;
//           bit 1: open as a later volume, with the ODS already decided by the first one
//   byte 1  the ODS answer: 0xF0.. cancel, 0xE0.. a version no engine has, else a known version
//   byte 2  the page-size answer, low three bits: 0..5 a valid size, 6 a raw 16-bit size, 7 cancel
//   byte 3  which page is written back; also the low bits of the raw answers
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/context.h"
#include "common/errors.h"
#include "common/logger.h"
#include "common/options.h"
#include "fuzz_harness.h"
#include "storage/gdb_file.h"
#include "storage/ods.h"
#include "storage/tbuffer.h"

namespace {

using namespace korvandel;
using fuzz::Expect;
using fuzz::TempVolume;

// Bounds the work per input: a large real file must not make a slow input.
constexpr std::uint32_t kMaxPagesRead = 64;

std::uint8_t ByteAt(const std::uint8_t* data, std::size_t size, std::size_t i) { return fuzz::ByteAt({data, size}, i); }

class FuzzUi : public fuzz::QuietUi {
public:
    FuzzUi(const std::uint8_t* data, std::size_t size)
        : odsByte_(ByteAt(data, size, 1)), sizeByte_(ByteAt(data, size, 2)), extra_(ByteAt(data, size, 3)) {}

    std::optional<OdsVersion> OdsAnswer() const {
        if (odsByte_ >= 0xF0) return std::nullopt;
        if (odsByte_ >= 0xE0) return MakeOds(0x7000u | odsByte_, extra_);
        const auto known = KnownOdsVersions();
        return known[odsByte_ % known.size()].version;
    }

    std::optional<OdsVersion> ChooseOds(OdsVersion, const DetectedChoice&) override { return OdsAnswer(); }
    std::optional<std::uint32_t> ChoosePageSize(std::uint32_t, bool, const DetectedChoice&) override {
        pageSizeAsked = true;
        const unsigned pick = sizeByte_ & 7u;
        if (pick == 7) return std::nullopt;
        if (pick == 6) return static_cast<std::uint32_t>(sizeByte_ | (extra_ << 8));
        return kValidPageSizes[pick];
    }

    bool pageSizeAsked = false;

private:
    std::uint8_t odsByte_;
    std::uint8_t sizeByte_;
    std::uint8_t extra_;
};

// Every page read must deliver the file's own bytes, and zeros where the file ends inside a page.
// memcmp rather than a byte loop: the comparison is the harness's, not worth coverage instrumentation.
void ExpectPageMatches(const TBuffer& page, const std::uint8_t* data, std::size_t size, std::uint64_t offset) {
    const auto length = static_cast<std::size_t>(page.Size());
    const std::size_t inFile = offset < size ? std::min<std::size_t>(length, size - offset) : 0;
    Expect(inFile == 0 || std::memcmp(page.Data(), data + offset, inFile) == 0, "page bytes equal the file bytes");
    static const std::vector<std::uint8_t> zeros(kValidPageSizes[std::size(kValidPageSizes) - 1]);
    Expect(std::memcmp(page.Data() + inFile, zeros.data(), length - inFile) == 0, "zeros past the end of the file");
}

void ReadPages(TGDBFile& volume, const std::uint8_t* data, std::size_t size) {
    const std::uint32_t pageSize = volume.PageSize();
    Expect(IsValidPageSize(pageSize), "an opened volume has a valid page size");
    Expect(volume.FileSize() == static_cast<std::int64_t>(size), "file size");
    Expect(volume.PageCount() == static_cast<std::int64_t>(size / pageSize), "page count");
    const auto count = static_cast<std::uint32_t>(volume.PageCount());
    TBuffer page;
    for (std::uint32_t p = 0; p < count && p < kMaxPagesRead; ++p) {
        volume.ReadPage(page, p);
        Expect(static_cast<std::uint32_t>(page.Size()) == pageSize, "page buffer size");
        ExpectPageMatches(page, data, size, std::uint64_t{p} * pageSize);
    }
    // Past the whole pages: a partial tail page may read with zeros after the end, or be refused.
    try {
        volume.ReadPage(page, count);
        ExpectPageMatches(page, data, size, std::uint64_t{count} * pageSize);
    } catch (const UnrecognizedDatabaseException&) {
    }
    bool refused = false;
    try {
        volume.ReadPage(page, UINT32_MAX);
    } catch (const UnrecognizedDatabaseException&) {
        refused = true;
    }
    Expect(refused, "a page far past the end is refused");
}

// Only the open may fail, and only in the two ways a caller is prepared for. Once a volume is open,
// reading its whole pages and writing our own copy must work.
void OpenAndUse(Context& context, FuzzUi& ui, const std::uint8_t* data, std::size_t size, VolumeAccess access,
                bool ask, OdsVersion ods) {
    const TempVolume file({data, size});
    std::unique_ptr<TGDBFile> opened;
    ui.pageSizeAsked = false;
    try {
        opened = std::make_unique<TGDBFile>(context, file.Name(), ask, ods, access);
    } catch (const UnrecognizedDatabaseException&) {
        return;
    } catch (const SilentAbort&) {
        return;
    }
    TGDBFile& volume = *opened;
    Expect(!ask, "ask is reset by a successful open");
    Expect(ods == volume.Ods(), "the decided version is handed back");
    if (!ui.pageSizeAsked) {
        const auto headerPageSize = static_cast<std::uint32_t>(ByteAt(data, size, 16) | (ByteAt(data, size, 17) << 8));
        Expect(volume.PageSize() == headerPageSize,
               "an unasked page size is the header's");
    }
    ReadPages(volume, data, size);

    TBuffer page;
    const auto count = static_cast<std::uint32_t>(volume.PageCount());
    const std::uint32_t target = count == 0 ? 0 : ByteAt(data, size, 3) % count;
    page.SetSize(volume.PageSize());
    if (target < count) volume.ReadPage(page, target);
    for (auto& b : page.Bytes()) b = static_cast<std::uint8_t>(~b);
    if (access == VolumeAccess::ReadOnly) {
        bool refused = false;
        try {
            volume.WritePage(target, page);
        } catch (const UnrecognizedDatabaseException&) {
            refused = true;
        }
        Expect(refused, "a read-only volume refuses writes");
        return;
    }
    Expect(volume.IsWritable(), "our own temporary file opens for writing");
    const TBuffer written = page;
    volume.WritePage(target, page);
    TBuffer back;
    volume.ReadPage(back, target);
    Expect(back.Bytes().size() == written.Bytes().size() &&
               std::memcmp(back.Data(), written.Data(), written.Bytes().size()) == 0,
           "a written page reads back as written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto log = TLogger2::Discarding();
    Options options;
    FuzzUi ui(data, size);
    Context context{*log, ui, options};
    const std::uint8_t flags = ByteAt(data, size, 0);
    const bool ask = (flags & 1) != 0;
    const OdsVersion firstVolumeOds = (flags & 2) ? ui.OdsAnswer().value_or(ODS_FB_13_0) : 0;
    for (const VolumeAccess access : {VolumeAccess::ReadOnly, VolumeAccess::ReadWrite}) {
        OpenAndUse(context, ui, data, size, access, ask, firstVolumeOds);
    }
    return 0;
}
