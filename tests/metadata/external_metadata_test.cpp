// Metadata folders read back as external metadata: which file is read, versions, entries that can not be
// stored, format files and their names, and what the model answers while a folder is attached.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "metadata/database_session.h"
#include "metadata/external_metadata.h"
#include "metadata/messages.h"
#include "metadata/metadata_folder.h"
#include "metadata/relation_formats.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

namespace fs = std::filesystem;

// Judging by the tests, a form gives the byte size of one descriptor and whether the blob opens
// with a count: the 16-byte form is counted, and the 12-byte form is sized from the blob length.
constexpr DescriptorForm kFirebird3{16, true};
constexpr DescriptorForm kInterBase6{12, false};

// Parent folders are created first, and binary mode keeps the text's newlines untranslated.
void WriteText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A descriptor blob of the Firebird 3 form: the count, then count descriptors of 16 bytes.
std::string Fb3Descriptors(std::uint16_t count, std::size_t whole) {
    // The count goes in as two bytes, low byte first; count and whole are separate so a blob can
    // claim more descriptors than it holds, e.g. (5, 4) gives 2 + 4 × 16 = 66 bytes.
    std::string blob{static_cast<char>(count & 0xFF), static_cast<char>(count >> 8)};
    for (std::size_t i = 0; i < whole; ++i) {
        std::string d(16, '\0');
        d[1] = 8;   // integer
        d[4] = 4;   // length
        // Offsets step by four, one per descriptor: 8, 12, 16 and so on.
        d[12] = static_cast<char>(8 + 4 * i);  // offset
        blob += d;
    }
    return blob;
}

// CUSTOMER's fields are listed with No 1 before No 0, so the tests can check that positions follow
// field numbers rather than file order.
const char* kXml = R"(<?xml version="1.0"?>
<metadata Ver="1.4" Path="/data/shop.fdb" CharSet="UTF8" SQLDialect="1" PageSize="4096">
  <rel RelID="128" RName="CUSTOMER" RBlobBF="7"/>
  <rel RelID="129" RName="ORDERS"/>
  <fld RelID="128" No="1" FName="NAME" Pos="1" Type="37" Len="40" Scale="0" SType="0"/>
  <fld RelID="128" No="0" FName="ID" Pos="0" Type="8" Len="4" Scale="0" SType="0"/>
  <fld RelID="129" No="0" FName="ORDER_ID" Pos="0" Type="8" Len="4" Scale="0" SType="0"/>
  <gen RelID="1" RName="G"/>
</metadata>
)";

// The folder path is only named here; nothing exists on disk until a test writes into it.
struct LoadFixture : ::testing::Test {
    test::TestContext tc;
    TExtMetadata ext{tc.Ui(), tc.Log(), kFirebird3};
    std::string folder = tc.Dir().File("md");
    fs::path In(const std::string& name) const { return fs::path(folder) / name; }
};

// Load with false asks a question first; a refused answer makes Load return false, and the later
// call with true asks nothing further and loads.
TEST_F(LoadFixture, XmlGivesRelationsFieldsAndHeaderAndAsksFirst) {
    WriteText(In("metadata.xml"), kXml);
    WriteText(In("RDBFORMATS/128-1.blob"), Fb3Descriptors(2, 2));
    tc.Ui().questionAnswer = false;
    EXPECT_FALSE(ext.Load(folder, false));
    ASSERT_EQ(tc.Ui().questions.size(), 1u);
    // The question is built from the header attributes (path, charset, dialect, page size),
    // followed by two "0" texts.
    EXPECT_EQ(tc.Ui().questions[0], msg::LoadMetadataQuestion("/data/shop.fdb", "UTF8", "1", "4096", "0", "0"));
    EXPECT_EQ(tc.Ui().questionTitles[0], msg::kLoadingExternalTitle);

    ASSERT_TRUE(ext.Load(folder, true));
    EXPECT_EQ(tc.Ui().questions.size(), 1u);
    EXPECT_EQ(ext.RelationInfo(128).name, "CUSTOMER");
    EXPECT_EQ(ext.RelationInfo(128).blobBF, 7);
    // An unknown relation id yields an empty name rather than a failure.
    EXPECT_EQ(ext.RelationInfo(130).name, "");
    // Positions count in field-number order, whatever order the file lists them in.
    EXPECT_EQ(ext.FieldNameByPosition(128, 1), "ID");
    EXPECT_EQ(ext.FieldNameByPosition(128, 2), "NAME");
    EXPECT_EQ(ext.FieldNameByPosition(128, 3), "");
    // FieldNameByNo looks up the No attribute directly, while FieldNameByPosition counts from 1 in
    // No order.
    EXPECT_EQ(ext.FieldNameByNo(128, 1), "NAME");
    EXPECT_EQ(ext.FieldNameByNo(129, 5), "");
    EXPECT_EQ(ext.CharSet(), "UTF8");
    EXPECT_EQ(ext.SQLDialect(), "1");
    // The file 128-1.blob is read as relation 128, format 1, and its count of 2 gives two
    // descriptors.
    ASSERT_TRUE(ext.FindFormat(128, 1));
    EXPECT_EQ(ext.FindFormat(128, 1)->DescriptorCount(), 2u);
}

// With both files present only the JSON is read, so relation 128 from the XML is absent; ids given
// as text or as numbers both load, the name is trimmed, and the non-object field entry adds no
// field.
TEST_F(LoadFixture, JsonIsPreferredAndTakesTextNumbers) {
    WriteText(In("metadata.xml"), kXml);
    WriteText(In("metadata.json"), R"({"class":"MetaData","Ver":"2.1","PageSize":"8192",
        "Relations":[{"RelID":"200","RName":"  FROM_JSON  ","RBlobBF":3}],
        "Fields":[{"RelID":200,"No":"0","FName":"A"}, "not an object"]})");
    // An empty formats folder is enough for the load to succeed with no formats.
    fs::create_directories(In("RDBFORMATS"));
    ASSERT_TRUE(ext.Load(folder, true));
    EXPECT_EQ(ext.Relations().size(), 1u);
    EXPECT_EQ(ext.RelationInfo(200).name, "FROM_JSON");
    EXPECT_EQ(ext.RelationInfo(200).blobBF, 3);
    EXPECT_EQ(ext.RelationInfo(128).name, "");
    EXPECT_EQ(ext.FieldNameByNo(200, 0), "A");
    EXPECT_EQ(ext.Header().pageSize, 8192);
    // A header without Path answers kPathNotStored, not an empty string.
    EXPECT_EQ(ext.Header().path, msg::kPathNotStored);
}

// XML takes version 1.x or no Ver at all, and JSON needs 2.x; an XML root with no entries fails
// without a box, and a cut JSON fails with the generic load error.
TEST_F(LoadFixture, VersionsClassesAndBrokenFilesAreRefusedWithTheirMessages) {
    struct Case {
        const char* file;
        std::string content;
        bool loads;
        std::string box;
    };
    const std::vector<Case> cases = {
        {"metadata.xml", R"(<metadata Ver="1.4"><rel RelID="128" RName="A"/></metadata>)", true, ""},
        {"metadata.xml", R"(<metadata><rel RelID="128" RName="A"/></metadata>)", true, ""},
        {"metadata.xml", R"(<metadata Ver="2.0"><rel RelID="128" RName="A"/></metadata>)", false,
         msg::WrongMetadataVersion("2.0", "1.x")},
        {"metadata.xml", R"(<data Ver="1.4"><rel RelID="128" RName="A"/></data>)", false, msg::XmlWrongRoot("data")},
        {"metadata.xml", "<metadata Ver=", false, msg::kXmlNoRoot},
        {"metadata.xml", R"(<metadata Ver="1.4"/>)", false, ""},
        {"metadata.json", R"({"class":"metadata","Ver":"2.1"})", true, ""},
        {"metadata.json", R"({"class":"metadata","Ver":"1.4"})", false, msg::WrongMetadataVersion("1.4", "2.x")},
        {"metadata.json", R"({"class":"other"})", false, msg::JsonWrongClass("other")},
        {"metadata.json", R"({"class":)", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        // The folder is rebuilt for each case so a file left by the previous case, which could be
        // the preferred JSON, cannot be read.
        fs::remove_all(folder);
        WriteText(In(c.file), c.content);
        fs::create_directories(In("RDBFORMATS"));
        // Boxes are cleared so that only this case's messages are counted.
        tc.Ui().errorBoxes.clear();
        EXPECT_EQ(ext.Load(folder, true), c.loads);
        if (!c.box.empty()) {
            ASSERT_EQ(tc.Ui().errorBoxes.size(), 1u);
            EXPECT_EQ(tc.Ui().errorBoxes[0], c.box);
        } else if (std::string(c.file) == "metadata.json" && !c.loads) {
            ASSERT_EQ(tc.Ui().errorBoxes.size(), 1u);
            EXPECT_EQ(tc.Ui().errorBoxes[0], msg::JsonLoadError(In(c.file).string()));
        } else {
            EXPECT_TRUE(tc.Ui().errorBoxes.empty());
        }
    }
    // An empty folder holds neither metadata file, so Load fails with kNoMetadataFiles.
    fs::remove_all(folder);
    fs::create_directories(folder);
    EXPECT_FALSE(ext.Load(folder, true));
    EXPECT_EQ(tc.Ui().errorBoxes.back(), msg::kNoMetadataFiles);
}

// A bad RelID, a second relation 128 (the first, "A", is kept) and a field without Pos are each
// skipped with a box; the relation without RelID and the unknown element add no entry, and the
// rest still loads.
TEST_F(LoadFixture, AnXmlEntryThatCanNotBeStoredIsSkippedAndTheRestLoads) {
    WriteText(In("metadata.xml"), R"(<metadata Ver="1.4">
        <rel RelID="x" RName="BAD"/>
        <rel RelID="128" RName="A"/>
        <rel RelID="128" RName="TWICE"/>
        <rel RName="NO_ID"/>
        <fld RelID="128" No="0" FName="F"/>
        <fld RelID="128" No="1" FName="G" Pos="0" Type="8" Len="4" Scale="0" SType="0"/>
        <other RelID="5"/>
    </metadata>)");
    fs::create_directories(In("RDBFORMATS"));
    ASSERT_TRUE(ext.Load(folder, true));
    EXPECT_EQ(ext.Relations().size(), 1u);
    EXPECT_EQ(ext.RelationInfo(128).name, "A");
    EXPECT_EQ(ext.Fields().size(), 1u);
    EXPECT_EQ(ext.FieldNameByNo(128, 1), "G");
    ASSERT_EQ(tc.Ui().errorBoxes.size(), 3u);  // the bad number, the second 128, the field without Pos
    EXPECT_EQ(tc.Ui().errorBoxes[0], msg::XmlEntrySkipped(msg::ExtNotANumber("RelID", "x")));
    EXPECT_EQ(tc.Ui().errorBoxes[1], msg::XmlEntrySkipped(msg::ExtDuplicateRelation(128)));
}

// File names are read as relation-format with any extension, spaces around the numbers allowed;
// notes.txt, the short 130-1 file and the folder are not loaded, leaving 128-2, 128-5, 129-3 and
// 129-7.
TEST_F(LoadFixture, FormatFilesByNameWithOneFilePerFormatAndShortFilesSkipped) {
    WriteText(In("metadata.xml"), kXml);
    WriteText(In("RDB$FORMATS/128-2.blob"), Fb3Descriptors(2, 2));
    WriteText(In("RDB$FORMATS/128-5.old"), Fb3Descriptors(5, 5));
    WriteText(In("RDB$FORMATS/ 129 - 3 .x"), Fb3Descriptors(1, 1));
    WriteText(In("RDB$FORMATS/notes.txt"), "hello");
    WriteText(In("RDB$FORMATS/130-1.blob"), Fb3Descriptors(5, 4));  // the count says more than the file holds
    // Two files for one format: the ".blob" one answers every lookup.
    WriteText(In("RDB$FORMATS/129-7.blob"), Fb3Descriptors(3, 3));
    WriteText(In("RDB$FORMATS/129-7.old"), Fb3Descriptors(1, 1));
    // Named like a format file, but as a directory it is passed over without a box.
    fs::create_directories(In("RDB$FORMATS/128-9.blob"));  // a folder is not a file
    ASSERT_TRUE(ext.Load(folder, true));

    EXPECT_EQ(ext.Formats().size(), 4u);
    ASSERT_TRUE(ext.LatestFormat(128));
    // The latest format of a relation is its highest format number, here 5 from the ".old" file.
    EXPECT_EQ(ext.LatestFormat(128)->FormatNumber(), 5);
    EXPECT_EQ(ext.FindFormat(128, 2)->DescriptorCount(), 2u);
    ASSERT_TRUE(ext.FindFormat(129, 3));
    EXPECT_EQ(ext.FindFormat(129, 7)->DescriptorCount(), 3u);
    EXPECT_EQ(ext.LatestFormat(129)->DescriptorCount(), 3u);
    // The duplicate 129-7 counts once, so relation 129 has formats 3 and 7.
    EXPECT_EQ(ext.FormatCount(129), 2u);
    EXPECT_FALSE(ext.FindFormat(130, 1));
    ASSERT_EQ(tc.Ui().errorBoxes.size(), 1u);
    const std::string file = (fs::path(folder) / "RDB$FORMATS" / "130-1.blob").string();
    EXPECT_EQ(tc.Ui().errorBoxes[0], msg::FormatsElementShort(file, 4, 0, 16));
    // The duplicate is reported once in the log, not in a box, naming both files with the ".blob"
    // one first.
    EXPECT_EQ(tc.CountInLog(msg::FormatFileTwice(129, 7, "129-7.blob", "129-7.old")), 1);
}

// Without a count the descriptors come from the length: 12 × 3 + 5 = 41 bytes gives 41 / 12 = 3,
// and the 5 leftover bytes are dropped.
TEST_F(LoadFixture, FormatsWithoutCountAreSizedByTheDatabasesDescriptors) {
    TExtMetadata ib(tc.Ui(), tc.Log(), kInterBase6);
    WriteText(In("metadata.xml"), kXml);
    WriteText(In("RDBFORMATS/128-1.blob"), std::string(12 * 3 + 5, '\0'));  // a cut tail is not a descriptor
    ASSERT_TRUE(ib.Load(folder, true));
    ASSERT_TRUE(ib.FindFormat(128, 1));
    EXPECT_EQ(ib.FindFormat(128, 1)->DescriptorCount(), 3u);

    // Reloading without a formats folder still succeeds but names RDB$FORMATS in the box, and the
    // formats from the previous load are gone.
    fs::remove_all(In("RDBFORMATS"));
    ASSERT_TRUE(ib.Load(folder, true));
    EXPECT_EQ(tc.Ui().errorBoxes.back(), msg::NoFormatsFiles(In("RDB$FORMATS").string()));
    EXPECT_TRUE(ib.Formats().empty());
}

// The model, with a folder saved from its own database attached, answers from the folder; a folder
// that fails to load leaves the attached one in place.
TEST(ExternalMetadataModelTest, SavedFolderRoundTripsAndAFailedLoadKeepsWhatWasAttached) {
    test::TestContext tc;
    // Turning the dialog off lets OpenSingleFile run without asking.
    tc.Opts().invokeDialogOnDBOpen = false;
    DatabaseSession db(tc.Ctx());
    ASSERT_TRUE(db.OpenSingleFile(test::EngineFixture("types.fdb")));
    TVizudizDBStructure& model = db.Model();
    const std::string folder = tc.Dir().File("saved");
    // The saved folder holds one format file per format record, plus database.txt naming the
    // database's first file.
    const auto counts = model.ExtractMetadataTo(folder, false);
    ASSERT_TRUE(counts.written);
    EXPECT_EQ(counts.formats, model.Formats().Records().size());
    EXPECT_EQ(test::ReadFileText(folder + "/database.txt"), db.Image().FirstFileName());

    // What the model says of every user relation before, from the database itself.
    struct Seen {
        std::string name;
        std::vector<std::string> fields;
        std::size_t descriptors;
    };
    std::map<int, Seen> before;
    // The counter is reset for each relation and passed by reference into FieldName for fields 1
    // through fieldsCount.
    for (const RelationListRow* row : db.Relations().Sorted()) {
        Seen s{row->name, {}, model.Formats().Latest(row->relationId)->DescriptorCount()};
        int counter = 0;
        for (int i = 1; i <= row->fieldsCount; ++i) s.fields.push_back(model.FieldName(row->relationId, i, false, counter));
        before[row->relationId] = s;
    }
    ASSERT_FALSE(before.empty());
    // The generation is kept so the test can tell when a folder has been attached.
    const std::uint64_t generation = model.ExternalGeneration();

    // Rename one relation and one field in the saved file: the answers must come from the folder.
    std::string xml = test::ReadFileText(folder + "/metadata.xml");
    // before is a std::map, so begin() is the lowest relation id; the ASSERT makes sure its RName
    // attribute exists before it is replaced.
    const std::string& firstName = before.begin()->second.name;
    const std::string attr = "RName=\"" + firstName + "\"";
    ASSERT_NE(xml.find(attr), std::string::npos);
    xml.replace(xml.find(attr), attr.size(), "RName=\"RENAMED\"");
    WriteText(fs::path(folder) / "metadata.xml", xml);

    // Loading with true attaches the folder without a question and moves the generation.
    ASSERT_TRUE(model.LoadExternalMetadata(folder, true));
    EXPECT_NE(model.ExternalGeneration(), generation);
    // The relation list is refilled so that its rows reflect the attached folder.
    db.FillRelationList();
    for (const auto& [id, seen] : before) {
        // The binding is copied as id = id because C++17 lambdas cannot capture structured
        // bindings.
        const RelationListRow* row = db.Relations().FindIf([id = id](const RelationListRow& r) { return r.relationId == id; });
        ASSERT_TRUE(row) << id;
        EXPECT_EQ(row->name, id == before.begin()->first ? "RENAMED" : seen.name);
        EXPECT_EQ(row->detectedName, seen.name);  // what the damaged database said stays beside it
        EXPECT_EQ(model.RelationsReader().GetRelationInfo(id).name, row->name);
        // Formats read from the saved folder must keep the descriptor counts the database gave.
        RelationFormats formats(model, id);
        ASSERT_TRUE(formats.Latest(id));
        EXPECT_EQ(formats.Latest(id)->DescriptorCount(), seen.descriptors);
        int counter = 0;
        for (std::size_t i = 0; i < seen.fields.size(); ++i) {
            EXPECT_EQ(model.FieldName(id, static_cast<int>(i) + 1, false, counter), seen.fields[i]);
        }
    }
    // While a folder is attached, FormatCount answers empty text.
    EXPECT_EQ(model.Formats().FormatCount(before.begin()->first), "");
    // Extraction is refused while a folder is attached, and the target folder is not created.
    model.ExtractMetadataTo(tc.Dir().File("refused"), false);
    EXPECT_EQ(tc.Ui().errorBoxes.back(), msg::kCantExtractWithExternal);
    EXPECT_FALSE(fs::exists(tc.Dir().File("refused")));

    // A folder that can not be loaded changes nothing.
    const std::string broken = tc.Dir().File("broken");
    // Version 9.0 is refused, so the load fails after the folder is written.
    WriteText(fs::path(broken) / "metadata.xml", R"(<metadata Ver="9.0"><rel RelID="1" RName="X"/></metadata>)");
    const std::uint64_t attached = model.ExternalGeneration();
    EXPECT_FALSE(model.LoadExternalMetadata(broken, true));
    ASSERT_TRUE(model.HasExternalMetadata());
    // The failed load leaves the generation, the attached folder and the renamed relation exactly
    // as they were.
    EXPECT_EQ(model.ExternalGeneration(), attached);
    EXPECT_EQ(model.External()->Folder(), folder);
    EXPECT_EQ(model.RelationsReader().GetRelationInfo(before.begin()->first).name, "RENAMED");

    // Once dropped, and after the list is refilled, names come from the database again.
    model.DropExternalMetadata();
    EXPECT_FALSE(model.HasExternalMetadata());
    db.FillRelationList();
    EXPECT_EQ(model.RelationsReader().GetRelationInfo(before.begin()->first).name, firstName);
}

// Each pass rewrites the file and reloads it over the folder already attached: the first values
// are taken as given, an empty charset gives NONE and "x" gives dialect 3, and padded values are
// trimmed.
TEST(ExternalMetadataModelTest, CharsetAndDialectComeFromTheFolderWhenItGivesThem) {
    test::TestContext tc;
    tc.Opts().invokeDialogOnDBOpen = false;
    DatabaseSession db(tc.Ctx());
    ASSERT_TRUE(db.OpenSingleFile(test::EngineFixture("page4k.fdb")));
    TVizudizDBStructure& model = db.Model();
    const std::string folder = tc.Dir().File("md");
    for (const auto& [charset, dialect, wantCharset, wantDialect] :
         std::vector<std::tuple<std::string, std::string, std::string, int>>{
             {"WIN1251", "1", "WIN1251", 1}, {"", "x", "NONE", 3}, {" UTF8 ", " 3 ", "UTF8", 3}}) {
        WriteText(fs::path(folder) / "metadata.xml",
                  "<metadata CharSet=\"" + charset + "\" SQLDialect=\"" + dialect + "\"><rel RelID=\"128\" RName=\"A\"/></metadata>");
        fs::create_directories(fs::path(folder) / "RDBFORMATS");
        ASSERT_TRUE(model.LoadExternalMetadata(folder, true));
        EXPECT_EQ(model.DefaultCharset(), wantCharset);
        EXPECT_EQ(model.Dialect(), wantDialect);
    }
    model.DropExternalMetadata();
    // With the folder dropped, this fixture answers UTF8 again, unlike the NONE an empty charset
    // gave.
    EXPECT_EQ(model.DefaultCharset(), "UTF8");
}

}  // namespace
}  // namespace korvandel
