// Files written whole or not at all, a second writer kept off, the private folder of the HTML pages, and the
// text helpers of file names and base64.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/private_temp.h"
#include "common/text_utils.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

TEST(AtomicFileWriterTest, WholeOrNotAtAllAndOneWriterAtATime) {
    test::TempDir dir;
    const std::string path = dir.File("sub/out.txt");
    {
        AtomicFileWriter out(path);
        out.Write("first ");
        // Another writer of the same file is refused while this one holds it.
        EXPECT_THROW(AtomicFileWriter second(path), KorvandelError);
        out.Write(std::string(3 << 20, 'x'));  // past the buffer: bytes reach the partial file
        EXPECT_FALSE(fs::exists(path));
        out.Commit();
    }
    EXPECT_EQ(fs::file_size(path), 6u + (3u << 20));
    EXPECT_FALSE(fs::exists(path + ".part"));
    {
        AtomicFileWriter abandoned(path);
        abandoned.Write("half");
    }
    // Not committed: the earlier file stands and no partial file is left.
    EXPECT_EQ(fs::file_size(path), 6u + (3u << 20));
    EXPECT_FALSE(fs::exists(path + ".part"));
    // A folder that can not be made: the writer says so.
    std::ofstream(dir.File("plain")) << "a file, not a folder";
    EXPECT_THROW(AtomicFileWriter(dir.File("plain/x")), KorvandelError);
}

TEST(PrivateTempFolderTest, OnlyTheUserEntersAndNothingPlantedIsFollowed) {
    test::TempDir base;
    std::string folder;
    {
        PrivateTempFolder temp(base.Path().string(), "korvandel-html-");
        folder = temp.Path();
        EXPECT_EQ(fs::path(folder).parent_path(), base.Path());
        EXPECT_EQ(ModeOf(folder), 0700u);
        // A link planted under the next name is neither followed nor overwritten.
        const std::string target = base.File("target");
        std::ofstream(target) << "untouched";
        fs::create_symlink(target, fs::path(folder) / "~1.HTML");
        const std::string file = temp.CreateFile("~", ".HTML", "<html></html>");
        EXPECT_EQ(fs::path(file).filename(), "~2.HTML");
        EXPECT_EQ(test::ReadFileText(file), "<html></html>");
        EXPECT_EQ(ModeOf(file), 0600u);
        EXPECT_EQ(test::ReadFileText(target), "untouched");
        EXPECT_EQ(fs::path(temp.CreateFile("~", ".HTML", "")).filename(), "~3.HTML");
    }
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_THROW(PrivateTempFolder(base.File("no/such/place"), "x"), KorvandelError);
}

TEST(FileNameTextTest, NamesAreCutBeforeTheirSuffixAndBase64IsStandard) {
    struct Cut { std::string stem; std::string suffix; std::size_t max; std::string out; };
    const Cut cuts[] = {
        {"abcdef", ".blob", 8, "abc.blob"},
        {"ab", ".blob", 255, "ab.blob"},
        {"a\xC3\xA9\xC3\xA9", "_1", 5, "a\xC3\xA9_1"},  // never inside a character
        {"abc", "_toolong", 4, "_toolong"},
    };
    for (const Cut& c : cuts) EXPECT_EQ(FitFileName(c.stem, c.suffix, c.max), c.out) << c.stem;
    EXPECT_EQ(FitFileName(std::string(300, 'n'), ".blob_bad").size(), kMaxFileNameBytes);

    struct Encoded { std::string in; std::string out; };
    const Encoded encoded[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"},
                               {std::string("\0\xFF\x10", 3), "AP8Q"}};
    for (const Encoded& e : encoded) EXPECT_EQ(Base64Encode(e.in), e.out);
}

}  // namespace
}  // namespace korvandel
