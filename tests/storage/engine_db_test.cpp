// Databases made by the real engine: our reading of each header must agree with the engine's own
// statistics tool, and the volumes of a multi-file database must open as one.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <map>
#include <sstream>
#include <regex>

#include "storage/gdb_file.h"
#include "storage/header_page.h"
#include "storage/lowest_db_structure.h"
#include "storage/ods.h"
#include "storage/volume_list.h"
#include "storage/messages.h"
#include "storage/page_size_detect.h"
#include "storage/structural_pages.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

// Holds the two values parsed from the statistics tool's header report; a zero size or empty
// version means that line was not found in its output.
struct EngineHeader {
    std::uint32_t pageSize = 0;
    std::string odsVersion;
};

// What the engine's statistics tool says of a header page.
EngineHeader EngineSays(const std::string& path) {
    // The tool's output is searched with one pattern per field and only the first match is taken;
    // a missing line leaves the default, which then fails the callers' comparisons instead of
    // passing unnoticed.
    const auto result = test::RunEngineToolOnCopy("fbstat", {"-h"}, {path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EngineHeader h;
    std::smatch m;
    if (std::regex_search(result.out, m, std::regex(R"(Page size\s+(\d+))"))) h.pageSize = std::stoul(m[1]);
    if (std::regex_search(result.out, m, std::regex(R"(ODS version\s+(\d+\.\d+))"))) h.odsVersion = m[1];
    return h;
}

// Each single-file fixture is opened read-only with no asking and no forced version (0), so the
// header alone must settle the page size and version the tool reports.
TEST(EngineDatabases, SingleFileHeadersAgreeWithTheEngine) {
    for (const char* name : {"page4k.fdb", "page8k.fdb", "page16k.fdb"}) {
        SCOPED_TRACE(name);
        const std::string path = test::EngineFixture(name);
        ASSERT_TRUE(std::filesystem::exists(path));
        const EngineHeader engine = EngineSays(path);
        test::TestContext tc;
        bool ask = false;
        OdsVersion ods = 0;
        TGDBFile f(tc.Ctx(), path, ask, ods, VolumeAccess::ReadOnly);
        EXPECT_EQ(f.PageSize(), engine.pageSize);
        EXPECT_EQ(engine.odsVersion, "12.0");
        EXPECT_EQ(f.Ods(), ODS_FB_12_0);
        // The page count is the file size divided by the page size, rounded down: a file of five
        // pages and a tail counts five.
        EXPECT_EQ(f.PageCount(), static_cast<std::int32_t>(std::filesystem::file_size(path) / engine.pageSize));
        // No version question may reach the UI; an empty request list shows that the header's
        // words were recognised on their own.
        EXPECT_TRUE(tc.Ui().odsRequests.empty());
    }
}

TEST(EngineDatabases, MultiFileVolumesOpenAsOneDatabase) {
    const std::vector<std::string> files = {test::EngineFixture("multi.fdb"), test::EngineFixture("multi.fd2"),
                                            test::EngineFixture("multi.fd3")};
    for (const auto& f : files) ASSERT_TRUE(std::filesystem::exists(f)) << f;
    const EngineHeader engine = EngineSays(files[0]);
    test::TestContext tc;
    // The three volumes are passed in order, with no asking, no forced version and read-only
    // access; any volume that fails to open would appear in failures rather than abort.
    const OpenedVolumes opened = OpenVolumesInTurn(tc.Ctx(), files, false, 0, VolumeAccess::ReadOnly);
    ASSERT_TRUE(opened.failures.empty());
    ASSERT_EQ(opened.volumes.size(), 3u);
    EXPECT_EQ(opened.ods, ODS_FB_12_0);
    std::int64_t pages = 0;
    for (const auto& v : opened.volumes) {
        EXPECT_EQ(v->PageSize(), engine.pageSize);
        EXPECT_EQ(v->Ods(), ODS_FB_12_0);
        pages += v->PageCount();
    }
    std::int64_t bytes = 0;
    for (const auto& f : files) bytes += static_cast<std::int64_t>(std::filesystem::file_size(f));
    // The pages summed over all volumes must equal the bytes summed over all files divided by the
    // page size, so no volume loses or gains pages when opened as part of a set.
    EXPECT_EQ(pages, bytes / engine.pageSize);
    // The engine's continuation headers carry a minor word of their own; they must not cause a question.
    EXPECT_TRUE(tc.Ui().odsRequests.empty());
    // Three volumes give one "File ODS major:" line, so only the first volume's header is read for
    // the version.
    EXPECT_EQ(tc.CountInLog("File ODS major:"), 1);
}

}  // namespace
}  // namespace korvandel

namespace korvandel {
namespace {


// Returns the rest of the line after a label that starts a line (after optional blanks), or an
// empty string when the label is absent. The label goes into the pattern unescaped, so it must
// hold no regex metacharacters.
std::string EngineHeaderValue(const std::string& fbstatOutput, const std::string& label) {
    std::smatch m;
    if (!std::regex_search(fbstatOutput, m, std::regex("\\n\\s*" + label + "\\s+([^\\n]+)"))) return "";
    return m[1];
}

// "Dec 13, 2026 1:11:49" as fbstat prints the creation date.
std::string IsoFromEngineDate(const std::string& text) {
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::smatch m;
    // Text of any other shape yields a string starting "unparsed: ", which can never equal an ISO
    // date, so the comparison fails and shows the raw text.
    if (!std::regex_match(text, m, std::regex(R"((\w{3}) (\d+), (\d+) (\d+):(\d+):(\d+))"))) return "unparsed: " + text;
    int month = 0;
    // An abbreviation not in the table leaves the month at 0.
    for (int i = 0; i < 12; ++i) if (m[1] == months[i]) month = i + 1;
    // Groups are taken as year (3), month, day (2), hour, minute, second, with 0 for the last
    // field.
    DateTime t{std::stoi(m[3]), month, std::stoi(m[2]), std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6]), 0};
    return IsoDateTime(t);
}

// Opens the files as the volumes of one database, read-only and without asking; open failures are
// only expected, not asserted, so the structure is still built from whichever volumes opened.
std::unique_ptr<TLowestDBStructure> OpenImage(test::TestContext& tc, const std::vector<std::string>& files) {
    OpenedVolumes opened = OpenVolumesInTurn(tc.Ctx(), files, false, 0, VolumeAccess::ReadOnly);
    EXPECT_TRUE(opened.failures.empty());
    return std::make_unique<TLowestDBStructure>(tc.Ctx(), std::move(opened.volumes));
}

// For every relation the tool lists, our data page count must match, a relation we do not list
// counting as zero; the counters must also add up to the space pages with no bad or unrecognized
// pages.
TEST(EngineCensus, DataPagesPerRelationAgreeWithTheEngine) {
    for (const char* name : {"page4k.fdb", "page16k.fdb", "multi.fdb"}) {
        SCOPED_TRACE(name);
        std::vector<std::string> files = {test::EngineFixture(name)};
        if (std::string(name) == "multi.fdb") {
            files.push_back(test::EngineFixture("multi.fd2"));
            files.push_back(test::EngineFixture("multi.fd3"));
        }
        const auto engine = test::EngineDataPages(files, {"-a", "-s"});
        // More than 30 relations guards against an empty or unparsed tool report passing every
        // comparison trivially.
        ASSERT_GT(engine.size(), 30u);
        test::TestContext tc;
        auto image = OpenImage(tc, files);
        for (const auto& [relation, pages] : engine) {
            const TRelDataPages* ours = image->DataPageLists().FindByRelation(relation);
            EXPECT_EQ(ours ? static_cast<int>(ours->pages.size()) : 0, pages) << "relation " << relation;
        }
        std::int64_t counted = 0;
        for (auto n : image->Counters()) counted += n;
        EXPECT_EQ(counted, image->SpacePages());
        EXPECT_EQ(image->Counters()[kBadPagesCounter], 0);
        EXPECT_EQ(image->UnrecognizedPages(), 0);
    }
}

// Reads every global page through the structure and checks that the number written in its header
// is its global index, so numbering runs on across volume boundaries without a gap or restart.
TEST(EngineCensus, VolumesAreNumberedAsTheEngineNumberedThem) {
    test::TestContext tc;
    auto image = OpenImage(tc, {test::EngineFixture("multi.fdb"), test::EngineFixture("multi.fd2"),
                                test::EngineFixture("multi.fd3")});
    // More than 600 pages means the global numbers cross into the third volume.
    ASSERT_GT(image->SpacePages(), 600u);  // the rows reach the third volume
    int checked = 0;
    TBuffer page;
    for (std::uint32_t g = 0; g < image->SpacePages(); ++g) {
        image->ReadPage(page, g);
        // A type byte of 0 marks a page the engine never wrote; its number field carries nothing
        // to check.
        if (page.Data()[0] == 0) continue;  // never written by the engine
        // The engine writes every page's own number into its header.
        ASSERT_EQ(DecodeLE<std::uint32_t>(page.Data() + 12), g) << "global page " << g;
        ++checked;
    }
    EXPECT_GT(checked, 600);
}

TEST(EngineCensus, HeaderFieldsAgreeWithTheEngine) {
    for (const char* name : {"page8k.fdb", "multi.fdb"}) {
        SCOPED_TRACE(name);
        const std::string path = test::EngineFixture(name);
        std::vector<std::string> volumes = {path};
        if (std::string(name) == "multi.fdb") volumes.insert(volumes.end(), {test::EngineFixture("multi.fd2"), test::EngineFixture("multi.fd3")});
        const auto engine = test::RunEngineToolOnCopy("fbstat", {"-h"}, volumes);
        ASSERT_EQ(engine.exitCode, 0) << engine.err;
        test::TestContext tc;
        bool ask = false;
        OdsVersion ods = 0;
        TGDBFile volume(tc.Ctx(), path, ask, ods, VolumeAccess::ReadOnly);
        // The header page is page 0 of the first volume, decoded with that volume's version.
        const THeaderPage h(volume, 0, volume.Ods());
        EXPECT_EQ(std::to_string(h.NextTransactionNumber()), EngineHeaderValue(engine.out, "Next transaction"));
        EXPECT_EQ(std::to_string(h.OldestInteresting()), EngineHeaderValue(engine.out, "Oldest transaction"));
        EXPECT_EQ(std::to_string(h.OldestActive()), EngineHeaderValue(engine.out, "Oldest active"));
        EXPECT_EQ(std::to_string(h.OldestSnapshot()), EngineHeaderValue(engine.out, "Oldest snapshot"));
        EXPECT_EQ(std::to_string(h.Dialect()), EngineHeaderValue(engine.out, "Database dialect"));
        // Both dates are brought to ISO text before comparing, so the tool's printed form and our
        // decoded fields meet in one format.
        EXPECT_EQ(IsoDateTime(h.CreationDateTime()), IsoFromEngineDate(EngineHeaderValue(engine.out, "Creation date")));
        EXPECT_EQ(h.BackupState(), kBackupNormal);
    }
}

// Answers the page size from the pages' spacing, as the front ends' detector does; the version it leaves.
class SpacingDetector : public HeaderDetector {
public:
    // The page size comes from the detector's reading of the pages' spacing, not from the header
    // word.
    DetectedChoice PageSize(const std::string& fileName) override { return DetectPageSize(fileName); }
    // An empty choice for the version leaves the header's version in force.
    DetectedChoice Ods(const std::string&, std::uint32_t) override { return {}; }
};

// The header's page size word at offset 16 is changed from 8192 to 4096 in a copy; with the
// spacing detector both copies must open at 8192, and only the altered one logs the contradiction.
TEST(EngineCensus, AHeaderPageSizeThePagesContradictIsOverruledByThem) {
    const test::TempDir dir;
    test::Bytes bytes = test::ReadFileBytes(test::EngineFixture("page8k.fdb"));
    ASSERT_EQ(DecodeLE<std::uint16_t>(bytes.data() + 16), 8192);
    const std::string healthy = dir.Write("healthy.fdb", bytes);
    EncodeLE<std::uint16_t>(bytes.data() + 16, 4096);  // a page size the engines allow, and a wrong one
    const std::string wrong = dir.Write("wrong.fdb", bytes);
    // The tool runs on the healthy copy only; its counts are the reference for both files.
    const auto engine = test::EngineDataPages({healthy}, {"-a", "-s"});
    for (const auto& [file, logged] : {std::pair{healthy, 0}, std::pair{wrong, 1}}) {
        SCOPED_TRACE(file);
        test::TestContext tc;
        SpacingDetector detector;
        tc.Ctx().detector = &detector;
        auto image = OpenImage(tc, {file});
        EXPECT_EQ(image->PageSize(), 8192u);
        EXPECT_EQ(tc.CountInLog("The header page gives page size 4096, but the file's pages are 8192 bytes apart"), logged);
        for (const auto& [relation, pages] : engine) {
            const TRelDataPages* ours = image->DataPageLists().FindByRelation(relation);
            EXPECT_EQ(ours ? static_cast<int>(ours->pages.size()) : 0, pages) << "relation " << relation;
        }
    }
}

// A relation whose only data page lost its type byte owns no other data page to vouch for it; its pointer
// page, which still names the page, does. Where no pointer page names it, the page stays unrecognized.
TEST(EngineCensus, AnOnlyDataPageWithATornTypeIsTakenWhenItsPointerPageNamesIt) {
    const test::TempDir dir;
    test::Bytes bytes = test::ReadFileBytes(test::EngineFixture("damage.fdb"));
    constexpr std::size_t kSize = 4096;
    std::map<int, std::vector<std::size_t>> dataPages;
    std::map<int, std::size_t> pointerPages;
    for (std::size_t p = 0; p < bytes.size() / kSize; ++p) {
        const std::uint8_t* page = bytes.data() + p * kSize;
        // A data page names its relation at offset 20 and a pointer page at offset 26; for each
        // relation the last pointer page in file order is kept.
        if (page[0] == kPageData) dataPages[DecodeLE<std::uint16_t>(page + 20)].push_back(p);
        if (page[0] == kPagePointer) pointerPages[DecodeLE<std::uint16_t>(page + 26)] = p;
    }
    int relation = -1;
    for (const auto& [id, pages] : dataPages) {
        // Relation ids of 128 and up are user relations; of those with exactly one data page, the
        // highest id is chosen.
        if (id >= 128 && pages.size() == 1) relation = id;
    }
    ASSERT_GE(relation, 128) << "a user relation with a single data page";
    const std::size_t only = dataPages[relation].front();
    bytes[only * kSize] = 0xEE;
    const std::string named = dir.Write("named.fdb", bytes);
    // The same page, its pointer page's slot for it cleared.
    std::uint8_t* pointer = bytes.data() + pointerPages.at(relation) * kSize;
    // The pointer page's slot count is read at offset 24 and its slots start at offset 32, four
    // bytes each; every slot naming the torn page is set to 0.
    for (std::size_t slot = 0; slot < DecodeLE<std::uint16_t>(pointer + 24); ++slot) {
        if (DecodeLE<std::uint32_t>(pointer + 32 + 4 * slot) == only) EncodeLE<std::uint32_t>(pointer + 32 + 4 * slot, 0);
    }
    const std::string unnamed = dir.Write("unnamed.fdb", bytes);
    for (const auto& [file, taken] : {std::pair{named, true}, std::pair{unnamed, false}}) {
        SCOPED_TRACE(file);
        test::TestContext tc;
        auto image = OpenImage(tc, {file});
        EXPECT_EQ(image->IsDataPage(static_cast<std::uint32_t>(only)), taken);
        EXPECT_EQ(image->TakenByStructure(static_cast<std::uint32_t>(only)), taken);
        const TRelDataPages* pages = image->DataPageLists().FindByRelation(relation);
        EXPECT_EQ(pages != nullptr, taken);
        // Without a pointer page naming it, the torn page is the one unrecognized page; with one,
        // there are none.
        EXPECT_EQ(image->UnrecognizedPages(), taken ? 0 : 1);
    }
}

// Each real fixture must open as one volume and give counters, a census and a logged page total
// that all agree with the page count, with no error box shown.
TEST(RealFilesCensus, EveryFileGivesASummaryThatAddsUp) {
    if (!test::RealFixturesPresent()) GTEST_SKIP() << "no real fixture folder beside the repository";
    // Versions outside the table are read with the nearest one of their family.
    const std::map<std::string, OdsVersion> forced = {
        {"fbjira-ods12_2-DNET-816-test.fdb", ODS_FB_12_0}, {"fbjira-ods9_1-CORE-1472-events.gdb", ODS_10_0},
        {"rad13-ib16_1-EMPLOYEE.GDB", ODS_IB_16_0},         {"rizzato-ib19_0-employee.gdb", ODS_IB_18_0},
        {"skyline-ib13_2-EMPLOYEE.GDB", ODS_IB_13_1}};
    for (const auto& entry : std::filesystem::directory_iterator(KORVANDEL_REAL_FIXTURES)) {
        const std::string file = entry.path().filename().string();
        // Notes and tables beside the fixtures are skipped; every other entry is treated as a
        // database.
        if (file.ends_with(".md") || file.ends_with(".tsv") || file.ends_with(".txt")) continue;
        SCOPED_TRACE(file);
        test::TestContext tc;
        const auto it = forced.find(file);
        // A file named in the forced table opens with that version; any other passes 0, so its
        // version comes from its header.
        OpenedVolumes opened = OpenVolumesInTurn(tc.Ctx(), {entry.path().string()}, false,
                                                 it == forced.end() ? 0 : it->second, VolumeAccess::ReadOnly);
        ASSERT_EQ(opened.volumes.size(), 1u);
        TLowestDBStructure image(tc.Ctx(), std::move(opened.volumes));
        std::int64_t counted = 0;
        for (auto n : image.Counters()) counted += n;
        EXPECT_EQ(counted, image.SpacePages());
        EXPECT_EQ(image.Census().Count(), image.SpacePages());
        // The first header page must be page 0.
        EXPECT_EQ(image.HeaderPages().front(), 0u);
        EXPECT_GT(image.DataPageLists().Count(), 0u);
        EXPECT_TRUE(image.DataPageLists().FindByRelation(6)) << "RDB$RELATIONS has data pages";
        EXPECT_EQ(tc.CountInLog("Summary info - Total pages: " + std::to_string(image.TotalPages())), 1);
        EXPECT_TRUE(tc.Ui().errorBoxes.empty());
        if (file == "fbjira-ods12_0-CORE-5505-C5501-page183-corrupted.FDB") {
            // Its header torn, its body intact: a data page of TEST (128) again, and the log says both.
            EXPECT_EQ(tc.CountInLog("Found unrecognized page #183; Type=255"), 1);
            EXPECT_EQ(tc.CountInLog(msg::DataPageByStructure(183, 128, 0, 7)), 1);
            EXPECT_TRUE(image.IsDataPage(183));
            EXPECT_TRUE(image.TakenByStructure(183));
            // Page 179 must not be taken by structure; only 183 is.
            EXPECT_FALSE(image.TakenByStructure(179));
            const auto* pages = image.DataPageLists().FindByRelation(128);
            ASSERT_TRUE(pages);
            EXPECT_TRUE(std::is_sorted(pages->pages.begin(), pages->pages.end()));
            // The recovered page appears once in its relation's sorted list, not added a second
            // time.
            EXPECT_EQ(std::count(pages->pages.begin(), pages->pages.end(), 183u), 1);
            EXPECT_EQ(image.UnrecognizedPages(), 0);
        }
        if (file == "fbjira-ods10_1-CORE-3235-corrupted26-12.gdb") {
            EXPECT_GT(image.FreePages(), 2000);
            EXPECT_GT(image.UnrecognizedPages(), 100);
        }
    }
}

}  // namespace
}  // namespace korvandel
