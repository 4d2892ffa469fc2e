// The program's own places: private folders, the running-instance marker, and emptying the blob folder
// into the desktop's trash.
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "modal_testing.h"
#include "shell/app_folders.h"
#include "support/test_support.h"

using namespace korvandel;
using namespace korvandel::shell;

namespace {
// Only the permission bits are returned, e.g. 0700 for a folder only its owner may use, or -1 when
// stat fails, so a missing path never matches an expected mode.
int Mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}
}  // namespace

class AppFoldersTest : public QObject {
    Q_OBJECT
private slots:
    void privateFoldersAreTheOwnersAlone();
    void theMarkerIsHeldByOneInstanceAtATime();
    void blobFilesGoToTheTrash();
};

// PrepareBlobTempFolder hands back the path it was given and creates missing parents along the
// way, and the parent run/program is checked to be private too.
void AppFoldersTest::privateFoldersAreTheOwnersAlone() {
    test::TempDir dir;
    const std::string blobs = dir.File("run/program/Extracted_BLOB");
    QCOMPARE(PrepareBlobTempFolder(QString::fromStdString(blobs)), QString::fromStdString(blobs));
    QCOMPARE(Mode(blobs), 0700);
    QCOMPARE(Mode(dir.File("run/program")), 0700);
    // A folder that was left open to others is closed again.
    ::chmod(blobs.c_str(), 0755);
    QVERIFY(MakePrivateFolder(QString::fromStdString(blobs)));
    QCOMPARE(Mode(blobs), 0700);
    // A file in the way, or a link standing for the folder, is refused.
    std::ofstream(dir.File("plain")) << "x";
    QVERIFY(!MakePrivateFolder(QString::fromStdString(dir.File("plain"))));
    // The link points at a real private folder, so the refusal comes from the path being a link,
    // not from its target.
    std::filesystem::create_directory_symlink(blobs, dir.File("link"));
    QVERIFY(!MakePrivateFolder(QString::fromStdString(dir.File("link"))));
    // The default never lies in the shared temporary folder under a fixed name.
    QVERIFY(!DefaultBlobTempFolder().startsWith(QDir::tempPath() + "/Extracted_BLOB"));
}

void AppFoldersTest::theMarkerIsHeldByOneInstanceAtATime() {
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.Path().string());
    // The first marker is held through unique_ptr so it can be destroyed mid-test; its destruction
    // must free the marker for the third instance to take.
    auto first = std::make_unique<InstanceMarker>(folder);
    QVERIFY(first->Owned());
    QVERIFY(QFile::exists(first->FileName()));
    InstanceMarker second(folder);
    QVERIFY(!second.Owned());
    first.reset();
    InstanceMarker third(folder);
    QVERIFY(third.Owned());
}

void AppFoldersTest::blobFilesGoToTheTrash() {
    test::TempDir dir;
    // XDG_DATA_HOME is pointed into the temporary folder, so the trash lands under data/Trash and
    // the user's own trash is untouched. The old value is restored afterwards, or unset when there
    // was none.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir.File("data")));
    std::filesystem::create_directories(dir.File("data"));
    const std::string blobs = dir.File("blobs");
    std::filesystem::create_directories(blobs);
    for (const char* name : {"BLOB_1.bin", "Blob2.jpg", "notablob.bin"}) std::ofstream(blobs + "/" + name) << name;
    // Two of the three files go: the names starting with blob in either letter case are moved,
    // notablob.bin stays, and the count returned is the files moved.
    QCOMPARE(EmptyBlobTempFolder(QString::fromStdString(blobs), true), 2);
    QVERIFY(std::filesystem::exists(blobs + "/notablob.bin"));
    QVERIFY(!std::filesystem::exists(blobs + "/BLOB_1.bin"));
    QVERIFY(std::filesystem::exists(dir.File("data/Trash/files/BLOB_1.bin")));
    QVERIFY(std::filesystem::exists(dir.File("data/Trash/files/Blob2.jpg")));
    if (oldData.isNull()) qunsetenv("XDG_DATA_HOME"); else qputenv("XDG_DATA_HOME", oldData);
    // A folder that does not exist yields zero moved files.
    QCOMPARE(EmptyBlobTempFolder(QString::fromStdString(dir.File("missing")), true), 0);
}

KORVANDEL_SHELL_TEST_MAIN(AppFoldersTest)
#include "app_folders_test.moc"
