// The rules of the connect/create dialog: which client library a source's ODS points at, the dialect it
// offers, the connection string, when the button may be pressed, and the captions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "destination/client_library.h"
#include "destination/connect_form.h"
#include "destination/messages.h"
#include "support/test_support.h"

namespace korvandel::fb {
namespace {

void Touch(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

TEST(ConnectFormTest, TheSourceOdsPicksServerTypeAndLibrary) {
    test::TempDir program;
    // Clients of two older generations and an integrated Firebird 4 beside the program.
    Touch(program.Path() / "LIBS/11.2/libfbclient.so.2");
    Touch(program.Path() / "LIBS/10.0/libgds.so");
    Touch(program.Path() / "LIBS/local4/libfbclient.so.2");
    const std::string dir = program.Path().string();
    const std::string start = "/start/libfbclient.so.2";
    struct Case {
        std::uint16_t major, minor;
        ServerType type;
        std::string library;
    };
    const Case cases[] = {
        {0x800C, 0, ServerType::Integrated3, LinkedClientPath()},  // this program's own client is Firebird 3
        {0x800D, 0, ServerType::Integrated4, dir + "/LIBS/local4/libfbclient.so.2"},
        {0x800D, 1, ServerType::Integrated5, dir + "/LIBS/local5/libfbclient.so.2"},  // missing: shown red
        {0x800B, 2, ServerType::External, dir + "/LIBS/11.2/libfbclient.so.2"},
        {10, 0, ServerType::External, dir + "/LIBS/10.0/libgds.so"},
        {10, 1, ServerType::External, start},  // LIBS/10.1/libfbclient.so.2 is not there
        {0x800A, 0, ServerType::External, start},
        {0, 0, ServerType::Integrated3, LinkedClientPath()},  // no source yet: the engine the program carries
    };
    for (const auto& c : cases) {
        ConnectForm form;
        form.library = start;
        PreselectLibrary(form, dir, c.major, c.minor);
        EXPECT_EQ(form.serverType, c.type) << std::hex << c.major << "." << c.minor;
        EXPECT_EQ(form.library, c.library) << std::hex << c.major << "." << c.minor;
        EXPECT_EQ(form.libraryReadOnly, c.type != ServerType::External);
        EXPECT_EQ(LibraryMissing(form), c.library == start || c.type == ServerType::Integrated5);
    }
    // Choosing by hand: back to the external server frees the library; an integrated one fixes it again.
    ConnectForm form;
    ChooseServerType(form, ServerType::Integrated4, dir);
    EXPECT_TRUE(form.libraryReadOnly);
    ChooseServerType(form, ServerType::External, dir);
    EXPECT_FALSE(form.libraryReadOnly);
    EXPECT_EQ(form.library, dir + "/LIBS/local4/libfbclient.so.2");
}

TEST(ConnectFormTest, DialectConnectionStringAndTheButton) {
    EXPECT_EQ(DialectChoice(0), "1");
    EXPECT_EQ(DialectChoice(1), "1");
    EXPECT_EQ(DialectChoice(2), "3");
    EXPECT_EQ(DialectChoice(3), "3");

    test::TempDir dir;
    const std::string existing = dir.Write("there.fdb", {1});
    ConnectForm form;
    form.SetUserName("sysdba");
    EXPECT_EQ(form.userName, "SYSDBA");
    form.serverName = "  db.example/3051 ";
    form.dbPath = "/data/x.fdb";
    EXPECT_EQ(ConnectionString(form), "db.example/3051:/data/x.fdb");
    form.serverType = ServerType::Integrated3;
    EXPECT_EQ(ConnectionString(form), "/data/x.fdb");

    form.library = " ";
    EXPECT_FALSE(CanSubmit(form));
    form.library = LinkedClientPath();
    EXPECT_TRUE(CanSubmit(form));
    EXPECT_FALSE(LibraryMissing(form));
    form.dbPath = "  ";
    EXPECT_FALSE(CanSubmit(form));

    // Red: a missing file to connect to, an existing one to create over.
    struct Case { bool create; std::string path; bool red; };
    for (const Case& c : {Case{false, existing, false}, Case{false, dir.File("none.fdb"), true},
                          Case{true, existing, true}, Case{true, dir.File("none.fdb"), false}}) {
        form.createMode = c.create;
        form.dbPath = c.path;
        EXPECT_EQ(DatabasePathMismatch(form), c.red) << c.create << " " << c.path;
    }
    EXPECT_EQ(CharacterSetChoices().size(), 48u);
    EXPECT_EQ(CharacterSetChoices().front(), "ASCII");
    EXPECT_EQ(CharacterSetChoices().back(), "WIN1258");
}

TEST(ConnectFormTest, CaptionsNameSourceAndDestination) {
    EXPECT_EQ(MainCaption("Tarnwidge Korvandel", "", true, "/x/y.fdb"), "Tarnwidge Korvandel");
    EXPECT_EQ(MainCaption("T", "/src/a.fdb", false, ""), "Source: \"/src/a.fdb\" Destination: [no database connected]");
    EXPECT_EQ(MainCaption("T", "/src/a.fdb", true, "/dst/sub/b.fdb"), "Source: \"/src/a.fdb\" Destination: \"/.../b.fdb\"");
    EXPECT_EQ(MainCaption("T", "a", true, "host/3050:C:\\db\\b.fdb"), "Source: \"a\" Destination: \"/.../b.fdb\"");
    EXPECT_EQ(ConnectionDrive("C:\\db\\b.fdb"), "C:");
    EXPECT_EQ(ConnectionDrive("\\\\srv\\share\\db\\b.fdb"), "\\\\srv\\share");
    EXPECT_EQ(ConnectionDrive("/db/b.fdb"), "");
    EXPECT_EQ(DestinationLabel(false, "/x"), msg::kNoDestination);
    EXPECT_EQ(DestinationLabel(true, "/x"), "/x");
}

}  // namespace
}  // namespace korvandel::fb
