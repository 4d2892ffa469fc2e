/*
 * Checks the page classes against an image the census target has opened. CheckPages first checks
 * every header page against the input's page size and marks which positions blob links name. It
 * then walks each census position and reads the page through the image. It compares that page with
 * the input volume's bytes at the place PlaceOfPage gives and runs every page class on those
 * bytes, where each class must either parse or refuse with one of two errors. For classified
 * entries it rebuilds the page through the image in its own class and compares the fields with the
 * census.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "census_checks.h"
#include "fuzz_harness.h"
#include "storage/byte_reader.h"
#include "storage/header_page.h"
#include "storage/page_kinds.h"
#include "storage/structural_pages.h"

namespace korvandel::fuzz {

namespace {

// Callers of the page classes are prepared for these two refusals and nothing else.
template <class Parse>
void ParsesOrRefuses(Parse&& parse, const char* what) {
    // Any other std::exception is printed with the class name and turned into an abort through
    // Expect; an exception not derived from std::exception propagates out of the fuzz target.
    try {
        parse();
    } catch (const PageDecodeError&) {
    } catch (const UnrecognizedDatabaseException&) {
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", what, e.what());
        Expect(false, "a page class fails only with a decode error");
    }
}

// These reads are not bounds-checked: offset plus the width read must lie within the page.
std::uint32_t U32(const TBuffer& page, std::size_t offset) { return DecodeLE<std::uint32_t>(page.Data() + offset); }
std::uint16_t U16(const TBuffer& page, std::size_t offset) { return DecodeLE<std::uint16_t>(page.Data() + offset); }

// The page size each volume and the image report must be the one the input was laid out with, both
// on every volume's page 0 and on the image's own page 0.
void CheckHeaderPages(TLowestDBStructure& image, std::uint32_t pageSize) {
    for (const auto& volume : image.Volumes()) {
        const THeaderPage header(*volume, 0, volume->Ods());
        Expect(header.PageSize() == pageSize, "a volume's header page holds the page size it was opened with");
    }
    const THeaderPage primary(image, 0, image.Ods());
    Expect(primary.PageSize() == pageSize, "the image's header page holds its page size");
    // Every field of the layout lies within the page: reading them all must not leave it.
    volatile std::uint64_t sink = primary.OldestInteresting() + primary.OldestActive() +
                                  primary.NextTransactionNumber() + primary.OldestSnapshot() +
                                  primary.PagesRelationPage() + primary.NextHeaderPage() + primary.OdsMinor() +
                                  static_cast<std::uint64_t>(primary.Dialect()) + primary.BackupState();
    (void)sink;
    (void)primary.CreationDateTime();
}

// The page classes on any bytes, whatever the census made of them: bounded or refused.
void CheckClassesOnBytes(const TBuffer& page, std::uint32_t g, TLowestDBStructure& image) {
    // The major ODS version selects the layout of page inventory, index and generator pages when
    // they are built from bare bytes.
    const std::uint32_t major = OdsMajor(image.Ods());
    const std::size_t size = static_cast<std::size_t>(page.Size());
    // Every class is built on the same bytes whatever the page's type byte says, so each meets
    // pages of every other kind.
    ParsesOrRefuses([&] { TBasicPage p(page, g, &image); }, "basic page");
    ParsesOrRefuses([&] {
        TPagesPage p(page, g, &image, major);
        // Header words are the 4-byte words between byte 16 and the bitmap offset: an offset of 32
        // gives 4 words.
        Expect(p.HeaderWords().size() == (p.BitmapOffset() - 16) / 4, "a page inventory keeps its header words");
    }, "page inventory");
    ParsesOrRefuses([&] { TTransactionPage p(page, g, &image); }, "transaction inventory");
    ParsesOrRefuses([&] {
        TDataPointerPage p(page, g, &image);
        // Slots are 4 bytes after a 32-byte header; a 4096-byte page holds (4096-32)/4 = 1016, so
        // a count of 1200 keeps 1016 and sets truncated.
        const std::size_t slots = (size - 32) / 4;
        Expect(p.dataPages.size() == std::min<std::size_t>(p.count, slots), "a pointer page keeps the slots it holds");
        Expect(p.truncated == (p.count > slots), "a pointer page is truncated when its count overruns it");
    }, "pointer page");
    ParsesOrRefuses([&] {
        TIndexRootPage p(page, g, &image);
        // Descriptors are 12 bytes after a 20-byte header, and the count is the 16-bit word at
        // offset 18; a 1024-byte page holds 83, so a stored count of 100 gives 83.
        const std::size_t blocks = (size - 20) / 12;
        Expect(static_cast<std::size_t>(p.IndexCount()) == std::min<std::size_t>(U16(page, 18), blocks),
               "an index root keeps the descriptors it holds");
    }, "index root");
    ParsesOrRefuses([&] { TIndexPage p(page, g, &image, major); }, "index page");
    ParsesOrRefuses([&] {
        const TGeneratorPage p(page, g, &image, major);
        // Each 64-bit slot holds two 32-bit values; the last index of each kind must read, and the
        // first index past the 64-bit capacity must throw.
        Expect(p.Capacity64() > 0 && p.Capacity32() == 2 * p.Capacity64(), "a generator page holds values");
        (void)p.GeneratorValue64(p.Capacity64() - 1);
        (void)p.GeneratorValue32(p.Capacity32() - 1);
        bool refused = false;
        try {
            (void)p.GeneratorValue64(p.Capacity64());
        } catch (const PageDecodeError&) {
            // Only PageDecodeError counts here; any other error leaves this lambda and is judged
            // by ParsesOrRefuses.
            refused = true;
        }
        Expect(refused, "a generator value past the page is refused");
    }, "generator page");
}

// A page the census classified parses through the image in the same class, with the same fields.
void CheckClassifiedEntry(const CensusEntry& e, const TBuffer& page, TLowestDBStructure& image,
                          const std::vector<bool>& linked) {
    // A census position is the global page number the image reads.
    const auto g = static_cast<std::uint32_t>(e.page);
    const std::uint32_t major = OdsMajor(image.Ods());
    switch (e.type) {
        // Built through the image, the class takes its layout from the image itself and must agree
        // with the bytes parsed under the image's major version.
        case kPageInventory:
            Expect(TPagesPage(image, g).HeaderWords() == TPagesPage(page, g, &image, major).HeaderWords(),
                   "a page inventory read through the image takes the image's layout");
            break;
        case kPageGenerator:
            Expect(TGeneratorPage(image, g).VectorStart() == TGeneratorPage(page, g, &image, major).VectorStart(),
                   "a generator page read through the image takes the image's layout");
            break;
        case kPageTransactionInventory:
            // For a transaction inventory page the census keeps the next inventory page in value1.
            Expect(static_cast<std::uint32_t>(e.value1) == TTransactionPage(image, g).NextTip(),
                   "census: next inventory page");
            break;
        case kPagePointer: {
            const TDataPointerPage p(image, g);
            Expect(e.owner == p.relationId && static_cast<std::uint32_t>(e.value1) == p.nextPage &&
                       static_cast<std::uint32_t>(e.value2) == p.sequence,
                   "census: pointer page fields");
            break;
        }
        case kPageData:
            // The census keeps the 16-bit word at offset 20 as owner and the 32-bit word at offset
            // 16 as value1.
            Expect(e.owner == U16(page, 20) && static_cast<std::uint32_t>(e.value1) == U32(page, 16),
                   "census: data page fields");
            break;
        case kPageIndexRoot: {
            const TIndexRootPage p(image, g);
            Expect(e.owner == p.RelationId() && e.value1 == p.IndexCount(), "census: index root fields");
            break;
        }
        case kPageIndex: {
            const TIndexPage p(image, g);
            Expect(e.owner == p.RelationId() && static_cast<std::uint32_t>(e.value1) == p.LeftSibling() &&
                       static_cast<std::uint32_t>(e.value2) == p.RightSibling(),
                   "census: index page fields");
            break;
        }
        case kPageBlob:
            // owner is the 32-bit word at offset 16, and value1 and value2 both hold the 32-bit
            // word at offset 20.
            Expect(static_cast<std::uint32_t>(e.owner) == U32(page, 16) && e.value1 == e.value2 &&
                       static_cast<std::uint32_t>(e.value1) == U32(page, 20),
                   "census: blob page fields");
            // Byte 1 is the flags byte: a blob page is named by some blob link exactly when that
            // byte is zero.
            Expect(linked[g] == (page.Data()[1] == 0), "a blob page without flags is linked, any other is not");
            break;
        case kPageSmallBlobs:
            Expect(e.owner == U16(page, 20), "census: small-blob page relation");
            break;
        // Other classified types get no field check beyond the type byte compared in CheckPages.
        default:
            break;
    }
}

}  // namespace

// Each blob link's page indexes the linked bitmap, so links must name positions below the census
// count.
void CheckPages(TLowestDBStructure& image, const CensusInput& input) {
    const std::size_t count = image.Census().Count();
    CheckHeaderPages(image, input.pageSize);
    std::vector<bool> linked(count, false);
    for (const auto& link : image.BlobLinks()) linked[link.page] = true;

    TBuffer page;
    // Census positions run through the volumes in order; PlaceOfPage maps each to a volume and a
    // byte offset within it.
    for (std::uint32_t g = 0; g < count; ++g) {
        image.ReadPage(page, g);
        Expect(static_cast<std::uint32_t>(page.Size()) == input.pageSize, "a census position reads a whole page");
        PagePlace place;
        Expect(PlaceOfPage(input, g, place), "the census has no more pages than the volumes");
        Expect(std::memcmp(page.Data(), input.volumes[place.volume].data() + place.offset, input.pageSize) == 0,
               "a census position reads its own volume's page");
        const CensusEntry& entry = image.Census().At(g);
        // A census type of 0 is accepted for any page; any other type must equal byte 0 of the
        // page read.
        Expect(entry.type == 0 || entry.type == page.Data()[0], "a census type is the page's type byte");
        CheckClassesOnBytes(page, g, image);
        // Entries whose value1 is kNotClassified carry no fields to compare.
        if (entry.value1 != CensusEntry::kNotClassified) CheckClassifiedEntry(entry, page, image, linked);
    }
    PagePlace place;
    // The position just past the last must have no place, so the census count equals the number of
    // pages in all volumes.
    Expect(!PlaceOfPage(input, static_cast<std::uint32_t>(count), place),
           "the census covers every page of the volumes");
    // Reading past the page space must return an empty buffer rather than throw, since a throw
    // here would escape the fuzz target.
    image.ReadPage(page, static_cast<std::uint32_t>(count));
    Expect(page.Size() == 0, "a page past the page space reads nothing");
}

}  // namespace korvandel::fuzz
