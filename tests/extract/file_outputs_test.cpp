// The file outputs judged by what the engine stored: every blob of files.fdb written back byte for byte,
// the blobs whose owner pages are destroyed found again as lost chains, blob records whose lengths and
// counts lie (hand-made pages), the XML and HTML of a relation whose names and values markup must escape,
// and the data-page list compared with the census and with fbstat.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <pugixml.hpp>
#include <set>

#include "common/text_utils.h"
#include "extract/blob_files.h"
#include "extract/data_preview.h"
#include "extract/messages.h"
#include "extract/page_numerator.h"
#include "extract/preview_html.h"
#include "extract/relation_xml.h"
#include "metadata/database_session.h"
#include "records/data_page.h"
#include "records/field_value.h"
#include "support/test_support.h"
#include "support/volume_builder.h"

namespace korvandel {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// The content files.sql gives blob i of BLOBS (see the script): empty for 19 and 20.
std::string BlobOriginal(int i) {
    // The length grows with the id. For example, i=3 gives 81 bytes, i=21 gives 4100, and i=22
    // gives 7101. Ids 19 and 20 give 0, so their content is the empty string.
    std::size_t length = 0;
    if (i <= 18) length = static_cast<std::size_t>(i * i * 9);
    else if (i <= 20) length = 0;
    else if (i <= 46) length = static_cast<std::size_t>(4100 + (i - 21) * 3001);
    else if (i == 47) length = 1000000;
    else if (i == 48) length = 4200000;
    else if (i == 49) length = 256;
    else length = 10240;
    std::string unit;
    // From 49 on, the unit is every byte value 0..255 once. Below 49 it starts with the
    // zero-padded id, so each blob's content differs from every other's.
    if (i >= 49) {
        for (int b = 0; b < 256; ++b) unit += static_cast<char>(b);
    } else {
        unit = PadNumber(i, 4) + "-abcdefghijk";
    }
    std::string out;
    while (out.size() < length) out += unit;
    // The last repetition of the unit is cut to hit the exact length.
    out.resize(length);
    return out;
}

// The originals by content, with the ids that hold them.
std::map<std::string, int> Originals(const std::vector<int>& ids) {
    // Keyed by content so a written file can be matched to its original by reading it. If two ids
    // shared content, the later id would win.
    std::map<std::string, int> out;
    for (const int i : ids) out[BlobOriginal(i)] = i;
    return out;
}

std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> out;
    // A folder that was never created yields no files rather than an error.
    if (!fs::is_directory(folder)) return out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path());
    // Sorted so the listing does not depend on directory order.
    std::sort(out.begin(), out.end());
    return out;
}

// tc is declared before db, so it is constructed first; db's initializer needs tc.Ctx(). The
// options are set in the body, after db exists but before OpenDatabase reads them.
struct OpenFixture {
    test::TestContext tc;
    DatabaseSession db{tc.Ctx()};
    explicit OpenFixture(const std::string& file) {
        tc.Opts().invokeDialogOnDBOpen = false;
        tc.Opts().showAllRels = true;
        if (!db.OpenDatabase({file})) ADD_FAILURE() << "not opened: " << file;
    }
    const RelationListRow& Row(const std::string& name) {
        const RelationListRow* row = db.Relations().FindIf([&](const RelationListRow& r) { return r.name == name; });
        // Throws instead of returning null, so a missing relation fails the test with its name.
        // The reference returned points into db.Relations().
        if (!row) throw std::runtime_error("no relation " + name);
        return *row;
    }
};

// --- blobs -------------------------------------------------------------------------------------------------

TEST(BlobFilesTest, EveryStoredBlobComesBackByteForByte) {
    OpenFixture f(test::EngineFixture("files.fdb"));
    const int id = f.Row("BLOBS").relationId;
    // The fixture holds what it promises: a blob record of level 2, whose pages the engine named through
    // pointer pages.
    bool level2 = false;
    for (const std::uint32_t p : f.db.Image().DataPageLists().FindByRelation(id)->pages) {
        const TDataPage page(f.db.Image(), p);
        for (std::size_t slot = 0; slot < page.SlotsRead(); ++slot) {
            const auto entry = page.Slot(slot);
            // min(length, 13) keeps the view inside the record. Shorter records fail the size
            // check below.
            const auto record = page.Bytes().subspan(entry->offset, std::min<std::size_t>(entry->length, 13));
            // The test's mark of a level-2 blob record is bit 0x10 set in byte 10 and byte 12
            // equal to 2.
            level2 |= record.size() == 13 && (record[10] & 0x10) && record[12] == 2;
        }
    }
    EXPECT_TRUE(level2);

    const fs::path out = f.tc.Dir().File("blobs");
    const BlobFilesResult r = ExtractAllBlobsTo(f.db.Model(), out.string());
    ASSERT_FALSE(r.terminated);
    // 1-18 and 49 of BLOBS and one note of "we""ird<" on their record's page; 21-48 and 50 on blob pages.
    EXPECT_EQ(r.inlineBlobs, 20);
    EXPECT_EQ(r.externalBlobs, 29);
    EXPECT_EQ(r.summary, msg::BlobsExtracted(20, 29, r.lostBlobs));

    std::vector<int> ids;
    for (int i = 1; i <= 50; ++i) {
        if (i != 19 && i != 20) ids.push_back(i);
    }
    auto originals = Originals(ids);
    std::set<std::string> rootedLeads;
    const std::vector<fs::path> files = FilesIn(out / BlobRelationFolder("BLOBS", id));
    // There are 48 ids: 1..50 without 19 and 20. That is 20 + 29 blobs minus the note, which lies
    // in the other relation's folder.
    ASSERT_EQ(files.size(), ids.size());  // the empty and NULL blobs have no file
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        EXPECT_EQ(name.rfind("BLOBS_Rel" + std::to_string(id) + "_dp", 0), 0u) << name;
        EXPECT_TRUE(name.ends_with(".blob")) << name;
        if (const auto fp = name.find("_fp"); fp != std::string::npos) rootedLeads.insert(name.substr(fp, name.size() - fp - 5));
        const auto found = originals.find(test::ReadFileText(file.string()));
        ASSERT_NE(found, originals.end()) << name << " holds no original";
        // Each original is erased once matched, so two files with the same content would fail the
        // lookup for the second.
        originals.erase(found);
    }
    EXPECT_TRUE(originals.empty());
    // A chain written through its blob record is not written again as a lost one.
    for (const fs::path& lost : FilesIn(out / msg::kLostBlobsFolder)) {
        const std::string name = lost.filename().string();
        const auto fp = name.find("_fp");
        ASSERT_NE(fp, std::string::npos) << name;
        EXPECT_FALSE(rootedLeads.count(name.substr(fp, name.find(".blob") - fp))) << name;
    }
}

TEST(BlobFilesTest, ChainsOfBlobsWhoseDataPagesAreZeroedComeBackUnderLost) {
    test::TestContext tc;
    // The fixture is copied so zeroing pages leaves the shared file intact.
    const std::string copy = tc.Dir().Copy(test::EngineFixture("files.fdb"), "damaged.fdb");
    int blobsId = 0;
    std::vector<std::uint32_t> pages;
    std::uint32_t pageSize = 0;
    {
        OpenFixture f(copy);
        blobsId = f.Row("BLOBS").relationId;
        pages = f.db.Image().DataPageLists().FindByRelation(blobsId)->pages;
        pageSize = f.db.Image().PageSize();
    }
    {
        std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
        const std::string zeros(pageSize, '\0');
        for (const std::uint32_t p : pages) {
            // p is widened before multiplying, so a large page number times the page size does not
            // overflow 32 bits.
            file.seekp(static_cast<std::streamoff>(p) * pageSize);
            file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
        }
    }
    OpenFixture f(copy);
    const fs::path out = f.tc.Dir().File("blobs");
    const BlobFilesResult r = ExtractAllBlobsTo(f.db.Model(), out.string());
    // With every data page zeroed, no record of BLOBS remains, so its folder is never created.
    EXPECT_FALSE(fs::exists(out / BlobRelationFolder("BLOBS", blobsId)));
    std::vector<int> chained;  // the blobs the engine kept on blob pages
    for (int i = 21; i <= 50; ++i) {
        // Id 49 (256 bytes) is stored on its record's page, so it vanished with the zeroed pages.
        // That leaves 29 chained blobs.
        if (i != 49) chained.push_back(i);
    }
    auto originals = Originals(chained);
    for (const fs::path& file : FilesIn(out / msg::kLostBlobsFolder)) {
        EXPECT_EQ(file.filename().string().rfind("Lost_dp", 0), 0u);
        // Lost files whose content is no original erase nothing. Chains of other relations
        // therefore do not fail the test.
        originals.erase(test::ReadFileText(file.string()));
    }
    EXPECT_TRUE(originals.empty()) << originals.size() << " blobs on blob pages not found under Lost/";
    // At least, since lostBlobs may also count chains beyond these 29.
    EXPECT_GE(r.lostBlobs, static_cast<std::int64_t>(chained.size()));
}

// Blob records whose lengths, counts and slots lie, on pages built byte by byte: nothing is read beyond
// the record or the page, what is cut short is written as *_bad, and the rest stays whole.
TEST(BlobFilesTest, LyingRecordsAreClampedAndMarkedBad) {
    constexpr std::uint32_t kPageSize = 1024;
    constexpr std::uint16_t kRelation = 140;
    test::TestContext tc;
    test::VolumeBuilder volume(kPageSize, ODS_FB_12_0, 10);
    using test::BlobRecord;
    using test::Segments;
    test::DataPageWriter page(volume, 1, kPageSize, kRelation, 0);
    const auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    // 0: the last 32 bytes of the page, its slot claiming 65535 and its header 0xFFFFFFF.
    page.Add(BlobRecord({.stream = true, .total = 0xFFFFFFF, .data = text("tail")}));
    // The slot points 32 bytes before the page end and claims 65535 bytes. Reading must stop at
    // the page, which gives "tail" marked bad.
    page.SetSlot(0, kPageSize - 32, 0xFFFF);
    // Two segments of 3 and 2 bytes match the total 5, so this is the one record on the page
    // written without "_bad".
    page.Add(BlobRecord({.segments = 2, .total = 5, .data = Segments({"abc", "de"})}));          // 1: whole
    page.Add(BlobRecord({.stream = true, .total = 50, .data = text("0123456789")}));              // 2: stream cut
    page.Add(BlobRecord({.segments = 1000000, .total = 5, .data = Segments({"abc", "de"})}));    // 3: count lies
    Bytes cut = Segments({"first"});
    // The bytes 0x58, 0x02 give a segment length of 0x0258 = 600, but only "xyz" follows. The
    // total 605 is "first" (5) plus the claimed 600.
    cut.insert(cut.end(), {0x58, 0x02, 'x', 'y', 'z'});                                         // 600 claimed
    page.Add(BlobRecord({.segments = 2, .total = 605, .data = cut}));                            // 4: segment cut
    // Empty, so no file is expected for slot 5.
    page.Add(BlobRecord({.stream = true, .total = 0, .data = {}}));                              // 5: empty
    page.Add(Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0});                                // 6: no header
    // Level 1 with lead page 3. Pages 3 and 5 are built below but 4 is not, so the chain reads
    // "ab" then "ef" and is written as bad.
    page.Add(BlobRecord({.level = 1, .segments = 2, .total = 9, .lead = 3, .padding = 0, .data = {}}));// 7: pages 3..5
    // The blob on blob pages misses its middle page.
    volume.BlobPage(3, 3, 0, Segments({"ab"}));
    volume.BlobPage(5, 3, 2, Segments({"ef"}));
    // A relation below the user relations keeps its blobs to itself.
    test::DataPageWriter system(volume, 6, kPageSize, 127, 0);
    system.Add(BlobRecord({.stream = true, .total = 3, .data = text("sys")}));
    // A small-blob page whose slot count claims far more than the page holds, with one short slot.
    volume.SetType(7, kPageSmallBlobs);
    volume.Put32(7, 16, 0);
    volume.Put16(7, 20, kRelation);
    // The slot count claims 0xFFFF. Only the two slot pairs set below, at 24 and 28, hold offsets
    // inside the page.
    volume.Put16(7, 22, 0xFFFF);
    const Bytes small = BlobRecord({.stream = true, .total = 5, .data = text("small")});
    std::copy(small.begin(), small.end(), volume.At(7) + 900);
    volume.Put16(7, 24, 900);
    volume.Put16(7, 26, static_cast<std::uint16_t>(small.size()));
    volume.Put16(7, 28, 950);
    volume.Put16(7, 30, 10);  // shorter than a blob header

    auto image = test::OpenBuilt(tc, volume, ODS_FB_12_0);
    TVizudizDBStructure model(*image);
    const fs::path out = tc.Dir().File("blobs");
    const BlobFilesResult r = ExtractAllBlobsTo(model, out.string());
    const fs::path folder = out / BlobRelationFolder(msg::kUnknownRelationName, kRelation);
    std::map<std::string, std::string> files;
    for (const fs::path& file : FilesIn(folder)) files[file.filename().string()] = test::ReadFileText(file.string());
    const auto name = [&](std::uint32_t p, std::uint32_t slot, std::uint32_t lead, bool whole) {
        return BlobFileName(msg::kUnknownRelationName, kRelation, p, slot, lead, whole);
    };
    // Slots 5 and 6 are missing from the list: the empty blob and the headerless record write
    // nothing.
    const std::map<std::string, std::string> expected = {
        {name(1, 0, 0, false), "tail"},
        {name(1, 1, 0, true), "abcde"},
        {name(1, 2, 0, false), "0123456789"},
        {name(1, 3, 0, false), "abcde"},
        {name(1, 4, 0, false), "firstxyz"},
        {name(1, 7, 3, false), "abef"},
        {name(7, 0, 0, true), "small"},
    };
    EXPECT_EQ(files, expected);
    EXPECT_EQ(name(1, 7, 3, false), "Lost_Rel140_dp1_sl7_fp3.blob_bad");
    EXPECT_FALSE(fs::exists(out / BlobRelationFolder(msg::kUnknownRelationName, 127)));
    // The 6 are slots 0-4 of page 1 plus the blob on page 7. The 1 external is slot 7's chain. The
    // 5 incomplete are slots 0, 2, 3, 4 and 7.
    EXPECT_EQ(r.inlineBlobs, 6);
    EXPECT_EQ(r.externalBlobs, 1);
    EXPECT_EQ(r.incomplete, 5);
    EXPECT_EQ(tc.CountInLog(msg::BlobUnreadableOnDataPage(6, 1, msg::BlobRecordTooShort(14))), 1) << tc.LogText();
    EXPECT_EQ(tc.CountInLog(msg::NoSmallBlobHeader(kRelation, msg::kUnknownRelationName, 7, 1)), 1);

    // A terminate request already set ends it before anything is written, without a summary.
    tc.Ui().RequestTerminate();
    const BlobFilesResult stopped = ExtractAllBlobsTo(model, tc.Dir().File("stopped"));
    EXPECT_TRUE(stopped.terminated);
    EXPECT_TRUE(stopped.summary.empty());
    EXPECT_TRUE(FilesIn(tc.Dir().File("stopped")).empty());
}

TEST(BlobFilesTest, NamesKeepTheirSuffixWithinTheFileSystemsLimit) {
    std::string longName;
    // 100 times a 2-byte "é" and ':' makes 300 bytes, beyond the limit. Trimming must keep the
    // suffix, must not split "é" mid-sequence, and must replace ':'.
    for (int i = 0; i < 100; ++i) longName += "\xC3\xA9:";  // é and a character SafeFileName replaces
    struct Case { std::string name; bool whole; };
    for (const Case& c : {Case{longName, true}, Case{longName, false}, Case{"CUSTOMER", false}}) {
        // Ten-digit page numbers and slot 65535 make the suffix long, leaving the least room for
        // the relation name.
        const std::string file = BlobFileName(c.name, 128, 4000000000u, 65535, 4000000001u, c.whole);
        const std::string suffix = std::string("_Rel128_dp4000000000_sl65535_fp4000000001.blob") + (c.whole ? "" : "_bad");
        EXPECT_LE(file.size(), kMaxFileNameBytes);
        EXPECT_TRUE(file.ends_with(suffix)) << file;
        EXPECT_TRUE(IsValidUtf8(file));
        EXPECT_EQ(file.find(':'), std::string::npos);
        const std::string folder = BlobRelationFolder(c.name, 128);
        EXPECT_LE(folder.size(), kMaxFileNameBytes);
        EXPECT_TRUE(folder.ends_with("_128"));
    }
    EXPECT_EQ(LostBlobFileName(7, 2, 5, false), "Lost_dp7_sl2_fp5.blob_bad");
}

// --- XML ---------------------------------------------------------------------------------------------------

std::string FromBase64(const std::string& text) {
    // Each digit adds 6 bits, and a byte is taken whenever 8 are pending; '=' ends the text. For
    // example, "QUI=": Q(16) and U(20) give 12 bits, which emits 0x41 'A'. I(8) brings the
    // remaining 4 to 10, which emits 0x42 'B'.
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=') break;
        bits = (bits << 6) | static_cast<std::uint32_t>(digits.find(c));
        if ((count += 6) >= 8) {
            count -= 8;
            // Only the low bits are used, so bits shifted past 32 do not matter.
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

// A field's value as the file holds it: text, base64 decoded, or "<null>".
std::string ValueOf(const pugi::xml_node& field) {
    // The null attribute wins over any text in the element.
    if (field.attribute("null").as_bool()) return "<null>";
    const std::string text = field.text().get();
    return std::string(field.attribute("encoding").value()) == "base64" ? FromBase64(text) : text;
}

TEST(XmlOutputTest, WellFormedWithEveryValueReadBackAsStored) {
    OpenFixture f(test::EngineFixture("files.fdb"));
    const RelationListRow& row = f.Row("we\"ird<");
    const std::string file = f.tc.Dir().File("weird.xml");
    const XmlExportResult r = SaveRelationAsXml(f.db.Model(), row.name, row.relationId, file, 1, row.pageCount);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.Result(), 3);
    EXPECT_EQ(r.summary, msg::XmlSummary(row.name, row.relationId, 3, 3) + msg::XmlSummarySkipped(0, 0));

    // xmllint checks well-formedness apart from the writer's own code.
    const test::CliResult lint = test::RunProgram("xmllint", {"--noout", file});
    EXPECT_EQ(lint.exitCode, 0) << lint.err;
    const std::string text = test::ReadFileText(file);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<extracteddata ", 0), 0u);
    EXPECT_TRUE(text.ends_with("\r\n</extracteddata>\r\n"));

    pugi::xml_document doc;
    // parse_eol is switched off so "\r\n" inside a value reads back as stored instead of becoming
    // "\n".
    ASSERT_TRUE(doc.load_file(file.c_str(), pugi::parse_default & ~pugi::parse_eol));
    const pugi::xml_node root = doc.child("extracteddata");
    EXPECT_STREQ(root.attribute("table").value(), "we\"ird<");
    EXPECT_EQ(root.attribute("relationid").as_int(), row.relationId);
    // ID, then GONE (dropped: no element), TXT, CTRL, BIN, <script>, NOTE.
    const std::vector<std::vector<std::string>> expected = {
        {"1", "a<b&\"c'", std::string("x\x01y\0z", 5), std::string("\x00\xFF\x1B\x41", 4), "<b>bold</b>", "line one\r\nGr\xC3\xBC\xC3\x9F" "e <&>"},
        {"2", "plain", "tab\tok", "A", "<null>", "<null>"},
        {"3", "after the drop", "esc\x1B", "", "", ""},
    };
    std::vector<std::vector<std::string>> rows;
    for (const pugi::xml_node r : root.children("row")) {
        EXPECT_EQ(r.attribute("rowno").as_int(), static_cast<int>(rows.size()) + 1);
        std::vector<std::string> values;
        for (const pugi::xml_node field : r.children("field")) {
            EXPECT_EQ(field.attribute("pos").as_int(), static_cast<int>(values.size()) + 1);
            // datarecno counts every field of the record, the deleted one too.
            EXPECT_EQ(field.attribute("datarecno").as_int(), values.empty() ? 0 : static_cast<int>(values.size()) + 1);
            values.push_back(ValueOf(field));
        }
        rows.push_back(values);
    }
    EXPECT_EQ(rows, expected);
    // The CTRL value of row 1 carries \x01 and a zero byte, which XML cannot hold, so it is
    // base64.
    EXPECT_EQ(root.child("row").find_child_by_attribute("field", "pos", "3").attribute("encoding").as_string(), std::string("base64"));
}

// The place (from 1) of the relation's first data page that shows rows: the engine may keep a data page
// of the relation that holds none.
int FirstPageWithRows(TVizudizDBStructure& model, const RelationListRow& row) {
    DataPreview preview(model, DisplayStyle::Machine());
    // The page is passed as typed text, as the preview's position box takes it. The result is 0
    // when no page shows rows.
    for (int n = 1; n <= row.pageCount; ++n) {
        if (!preview.Show(row, std::to_string(n), kSelectNormal).rows.empty()) return n;
    }
    return 0;
}

TEST(XmlOutputTest, TerminatedOutputKeepsItsRowsWithoutTheClosingTag) {
    OpenFixture f(test::EngineFixture("files.fdb"));
    const RelationListRow& row = f.Row("we\"ird<");
    const int first = FirstPageWithRows(f.db.Model(), row);
    ASSERT_GT(first, 0);
    const std::string file = f.tc.Dir().File("weird.xml");
    // Set before saving. The XML output still writes one record before it sees the request, as the
    // checks below expect.
    f.tc.Ui().RequestTerminate();
    const XmlExportResult r = SaveRelationAsXml(f.db.Model(), row.name, row.relationId, file, first, row.pageCount);
    EXPECT_TRUE(r.terminated);
    EXPECT_EQ(r.Result(), -1);
    // The request is seen after the first record.
    EXPECT_EQ(r.written, 1);
    const std::string text = test::ReadFileText(file);
    EXPECT_EQ(text.find("</extracteddata>"), std::string::npos);
    EXPECT_NE(text.find("<row rowno=\"1\">"), std::string::npos);
    EXPECT_EQ(text.find("<row rowno=\"2\">"), std::string::npos);
    // A terminated XML file keeps its final name, with no ".part" left beside it.
    EXPECT_FALSE(fs::exists(file + ".part"));
}

TEST(XmlOutputTest, ValuesXmlCanNotCarryGoBase64) {
    struct Case { FieldValue value; bool utf8; std::string text; bool base64; };
    const Case cases[] = {
        {TextValue{"a<b", 4}, false, "a<b", false},
        {TextValue{"ok\tnew\r\nline", 0}, false, "ok\tnew\r\nline", false},
        {TextValue{std::string("a\0b", 3), 0}, false, "YQBi", true},
        {TextValue{"\xE9t\xE9", 0}, false, "\xC3\xA9t\xC3\xA9", false},  // NONE read in the data character set
        {TextValue{"\xE9t\xE9", 0}, true, "6XTp", true},                   // taken as UTF-8, which it is not
        {TextValue{"\xEF\xBF\xBF", 4}, false, "77+/", true},                // U+FFFF is no XML character
        {TextValue{"AB", 1}, false, "QUI=", true},                          // octets
        {BlobValue{{'h', 'i'}, 1}, false, "hi", false},
        {BlobValue{{'h', 'i'}, 0}, false, "aGk=", true},
        {ScaledInteger{-12345, -2}, false, "-123.45", false},
    };
    for (const Case& c : cases) {
        const XmlValue v = XmlValueOf(c.value, false, c.utf8, 0);
        EXPECT_EQ(v.text, c.text);
        EXPECT_EQ(v.base64, c.base64) << c.text;
    }
    EXPECT_TRUE(XmlValueOf(TextValue{"x", 0}, true, false, 0).null);
}

// --- HTML --------------------------------------------------------------------------------------------------

TEST(HtmlOutputTest, NamesAndValuesFromTheFileAreEscaped) {
    OpenFixture f(test::EngineFixture("files.fdb"));
    RelationListRow row = f.Row("we\"ird<");
    const int first = FirstPageWithRows(f.db.Model(), row);
    DataPreview preview(f.db.Model(), DisplayStyle::Machine());
    const PreviewPage page = preview.Show(row, std::to_string(first), kSelectNormal);
    ASSERT_TRUE(page.available);
    ASSERT_EQ(page.rows.size(), 3u);
    const std::string html = PreviewPageHtml(page, row.relationId, 0);
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    // Names and values use numeric entities, so the "<script>" column header reaches the page only
    // escaped.
    EXPECT_NE(html.find("<th nowrap>5: &#60;script&#62;</th>\r\n"), std::string::npos) << html;
    EXPECT_NE(html.find("<td>a&#60;b&#38;&#34;c&#39;</td>\r\n"), std::string::npos);
    EXPECT_NE(html.find("<td>&#60;b&#62;bold&#60;/b&#62;</td>\r\n"), std::string::npos);
    EXPECT_NE(html.find("<h1>" + msg::HtmlTitle(first, row.relationId) + "</h1>"), std::string::npos);
    EXPECT_EQ(html.rfind("<!DOCTYPE html><html lang=\"en-us\"><head><meta charset=\"utf-8\">", 0), 0u);
    EXPECT_TRUE(IsValidUtf8(html));
    EXPECT_TRUE(html.ends_with("</table>\r\n<hr></body></html>\r\n"));

    struct Case { std::string in; std::string out; };
    // A control byte and an invalid byte such as \xFF become U+FFFD (EF BF BD). A tab is kept.
    for (const Case& c : {Case{"a<b", "a&#60;b"}, Case{"\"&'>", "&#34;&#38;&#39;&#62;"}, Case{"x\x01y", "x\xEF\xBF\xBDy"},
                          Case{"\xC3\xA9\xFF", "\xC3\xA9\xEF\xBF\xBD"}, Case{"tab\tok", "tab\tok"}}) {
        EXPECT_EQ(HtmlEscape(c.in), c.out);
    }
}

// --- the data pages of a file ------------------------------------------------------------------------------

// The "page:relation" lines of a report.
std::map<int, std::vector<std::uint32_t>> ListedPages(const std::string& text) {
    std::map<int, std::vector<std::uint32_t>> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto colon = line.find(':');
        // Only lines made solely of digits, ':' and '\r' count, so the header lines, which carry
        // other text, are skipped.
        if (colon == std::string::npos || line.find_first_not_of("0123456789:\r") != std::string::npos) continue;
        // Pages are grouped under the relation after the colon, in the order the report lists
        // them.
        out[std::stoi(line.substr(colon + 1))].push_back(static_cast<std::uint32_t>(std::stoul(line.substr(0, colon))));
    }
    return out;
}

TEST(DataPageListTest, ListsTheDataPagesTheEngineCounts) {
    const std::string db = test::EngineFixture("page4k.fdb");
    test::TestContext tc;
    tc.Opts().invokeDialogOnDBOpen = false;
    const std::string file = tc.Dir().File("pages.txt");
    const DataPageScanResult all = TDataPageNumerator(tc.Ctx()).Run(db, file, {});
    const std::string text = test::ReadFileText(file);
    // The page count is the file size over the 4096-byte page. The report's header must state it.
    const std::int64_t pages = static_cast<std::int64_t>(fs::file_size(db) / 4096);
    EXPECT_EQ(all.pageCount, pages);
    EXPECT_NE(text.find(": Scan database " + db + "\r\nDatabase file with ODS 32780, found total " + std::to_string(pages) +
                        " pages, size of page 4096\r\nScan starts from page 0 to page 0\r\n"
                        "Format records: \"PAGE_NUMBER_FOR_DATAPAGE:RELATION_ID\"\r\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with(": Scan complete. Found " + std::to_string(all.found) + " data pages\r\n"));

    const auto listed = ListedPages(text);
    const auto engine = test::EngineDataPages({db}, {"-a", "-s"});
    ASSERT_GT(engine.size(), 30u);
    std::int64_t total = 0;
    for (const auto& [relation, count] : engine) {
        const auto it = listed.find(relation);
        // A relation the engine counts but the list lacks is taken as 0 listed pages.
        EXPECT_EQ(it == listed.end() ? 0 : static_cast<int>(it->second.size()), count) << "relation " << relation;
    }
    for (const auto& [relation, list] : listed) total += static_cast<std::int64_t>(list.size());
    // Relations only the list has are caught here: the listed pages must add up to the found
    // count.
    EXPECT_EQ(total, all.found);

    // A second run is appended; a range and one relation narrow it to the census's pages of that relation.
    DatabaseSession session(tc.Ctx());
    ASSERT_TRUE(session.OpenDatabase({db}));
    const int customer = session.Relations().FindIf([](const RelationListRow& r) { return r.name == "CUSTOMER"; })->relationId;
    const std::vector<std::uint32_t>& census = session.Image().DataPageLists().FindByRelation(customer)->pages;
    DataPageScan scan;
    // The range spans the census's first to last page of CUSTOMER, and the relation filter drops
    // other relations' pages inside it.
    scan.start = census.front();
    scan.stop = census.back();
    scan.relationId = customer;
    const DataPageScanResult one = TDataPageNumerator(tc.Ctx()).Run(db, file, scan);
    const std::string both = test::ReadFileText(file);
    // The second run appends, so the file must still begin with the first report unchanged.
    ASSERT_EQ(both.rfind(text, 0), 0u);
    const std::string second = both.substr(text.size());
    EXPECT_NE(second.find("Scan only for relation id=" + std::to_string(customer) + "\r\n"), std::string::npos);
    EXPECT_EQ(ListedPages(second), (std::map<int, std::vector<std::uint32_t>>{{customer, census}}));
    EXPECT_EQ(one.found, static_cast<std::int64_t>(census.size()));
}

}  // namespace
}  // namespace korvandel
