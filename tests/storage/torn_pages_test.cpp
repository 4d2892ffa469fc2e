// Data pages with a torn page header, recognised by their body: every data page of engine-made and real
// databases is still recognised with its first 16 bytes overwritten, and no page of another kind, no
// page of random bytes, is ever taken for one.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>

#include "storage/byte_reader.h"
#include "storage/page_kinds.h"
#include "storage/torn_pages.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

// The pages of a database file, with the relations its intact data pages belong to.
struct FilePages {
    std::uint32_t pageSize = 0;
    bool smallBlobPages = false;
    test::Bytes bytes;
    std::set<int> relations;
    std::span<const std::uint8_t> Page(std::size_t n) const { return {bytes.data() + n * pageSize, pageSize}; }
    std::size_t Count() const { return pageSize ? bytes.size() / pageSize : 0; }
};

FilePages Load(const std::string& path) {
    FilePages f;
    f.bytes = test::ReadFileBytes(path);
    f.pageSize = DecodeLE<std::uint16_t>(f.bytes.data() + 16);

    for (std::size_t n = 0; n < f.Count(); ++n) {
        if (f.Page(n)[0] == kPageData) f.relations.insert(DecodeLE<std::uint16_t>(f.Page(n).data() + 20));
        if (f.Page(n)[0] == kPageSmallBlobs) f.smallBlobPages = true;  // the versions that keep them
    }
    return f;
}

test::Bytes Torn(std::span<const std::uint8_t> page) {
    test::Bytes copy(page.begin(), page.end());
    const std::uint8_t noise[16] = {0xff, 0xaa, 0xcc, 0xee, 0xbb, 0x00, 0x00, 0xcc, 0xdd, 0xee, 0xaa, 0xdd, 0xcc, 0x00, 0xdd, 0xee};
    std::memcpy(copy.data(), noise, sizeof noise);
    return copy;
}

std::vector<std::string> Files() {
    std::vector<std::string> files;
    for (const char* name : {"damage.fdb", "types.fdb", "versions.fdb", "page8k.fdb", "fidelity.fdb"}) files.push_back(test::EngineFixture(name));
    if (test::RealFixturesPresent()) {
        for (const char* name : {"py3drv-ods12_0-fbtest30.fdb", "fdbdrv-ods11_2-fbtest25.fdb", "py3drv-ods13_1-fbtest50.fdb",
                                 "bold-ods10_1-ORGCHART.GDB", "fbjira-ods8_0-CORE-2908-TEST.GDB", "rad104-ib15_0-EMPLOYEE.GDB"}) {
            files.push_back(test::RealFixture(name));
        }
    }
    return files;
}

TEST(TornPages, EveryDataPageIsRecognisedAndNoOtherPage) {
    std::size_t dataPages = 0, otherPages = 0;
    std::map<int, std::size_t> otherKinds;
    for (const std::string& file : Files()) {
        SCOPED_TRACE(file);
        const FilePages f = Load(file);
        const auto owns = [&](int id) { return f.relations.count(id) > 0; };
        for (std::size_t n = 0; n < f.Count(); ++n) {
            const auto page = f.Page(n);
            const int type = page[0];
            const auto found = RecognizeDataPage(Torn(page), owns, static_cast<std::uint32_t>(f.Count()), f.smallBlobPages);
            if (type == kPageData) {
                const std::uint16_t slots = DecodeLE<std::uint16_t>(page.data() + 22);
                if (slots == 0) continue;  // an emptied data page holds nothing to recognise
                ++dataPages;
                if (!found) {
                    ADD_FAILURE() << "data page " << n << " not recognised";
                    continue;
                }
                EXPECT_EQ(found->relationId, DecodeLE<std::uint16_t>(page.data() + 20)) << n;
                EXPECT_EQ(found->sequence, DecodeLE<std::uint32_t>(page.data() + 16)) << n;
            } else if (type != 0) {
                ++otherPages;
                ++otherKinds[type];
                EXPECT_FALSE(found) << "page " << n << " of type " << type << " taken for a data page of relation "
                                    << found->relationId;
            }
        }
    }
    EXPECT_GT(dataPages, 500u);
    EXPECT_GT(otherPages, 500u);
    // Pointer, index root, index, blob, inventory and generator pages are all among them.
    for (const int kind : {kPageInventory, kPageTransactionInventory, kPagePointer, kPageIndexRoot, kPageIndex, kPageBlob}) {
        EXPECT_GT(otherKinds[kind], 0u) << "no page of type " << kind;
    }
}

TEST(TornPages, RandomBytesAreNeverADataPage) {
    std::mt19937 random(20261213);
    // Relations that own data pages in a typical database: the system ones and a few user ones.
    const auto owns = [](int id) { return id < 50 || (id >= 128 && id < 160); };
    for (const std::size_t size : {1024u, 4096u, 16384u}) {
        test::Bytes page(size);
        std::size_t taken = 0;
        for (int round = 0; round < 6000; ++round) {
            for (auto& b : page) b = static_cast<std::uint8_t>(random());
            // Half of them with a relation that owns pages and a small slot count, the odds at their best.
            if (round % 2) {
                EncodeLE<std::uint16_t>(page.data() + 20, static_cast<std::uint16_t>(128 + random() % 32));
                EncodeLE<std::uint16_t>(page.data() + 22, static_cast<std::uint16_t>(1 + random() % 4));
            }
            if (RecognizeDataPage(page, owns, 100000)) ++taken;
        }
        EXPECT_EQ(taken, 0u) << size;
    }
}

}  // namespace
}  // namespace korvandel
