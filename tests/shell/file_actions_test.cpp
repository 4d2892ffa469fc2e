// The window's file outputs on the offscreen platform, over a copy of the engine-made files.fdb: the
// actions enabled by what is open, every blob into a chosen folder (and the question when it holds files),
// the current relation as XML, the previewed page as HTML in a private folder, and the data-page list with
// its scan options. The desktop's file manager and browser are replaced by a recorder.
#include <QAction>
#include <QLineEdit>
#include <QMenuBar>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTabWidget>
#include <QToolBar>
#include <QtTest>
#include <filesystem>
#include <sys/stat.h>

#include "extract/blob_files.h"
#include "extract/messages.h"
#include "shell/database_tab.h"
#include "shell/log_tab.h"
#include "shell/main_window.h"
#include "shell/scan_options_dialog.h"
#include "support/test_support.h"
#include "window_fixture.h"

using namespace korvandel;
using namespace korvandel::shell;
using korvandel::shell::testing::Fixture;
using korvandel::shell::testing::ModalAnswerer;

namespace {

namespace fs = std::filesystem;

// The window over a copy of files.fdb, with the desktop's opener recorded and temporary files kept in the
// test's folder.
struct Opened {
    Fixture f;
    QStringList opened;
    std::unique_ptr<MainWindow> window;
    std::string db;
    Opened() {
        fs::create_directories(f.dir.File("tmp"));
        f.setup.tempFolder = QString::fromStdString(f.dir.File("tmp"));
        f.setup.openWithDesktop = [this](const QString& path) { opened << path; };
        window = std::make_unique<MainWindow>(f.setup);
        db = f.dir.Copy(test::EngineFixture("files.fdb"), "source.fdb");
    }
    bool Open() { return window->OpenFile(db); }
    // The relation's row clicked in the grid: its DDL and preview follow.
    void Select(const std::string& name) {
        auto* grid = window->findChild<QTableView*>("dbgRelList");
        QAbstractItemModel* model = grid->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 1).data().toString() == QString::fromStdString(name)) {
                grid->setCurrentIndex(model->index(row, 1));
            }
        }
    }
    QPushButton* HtmlButton() const { return window->findChild<QPushButton*>("btSaveToHTML"); }
};

QStringList Texts(const ModalAnswerer& answers) {
    QStringList out;
    for (const auto& b : answers.boxes) out << b.text;
    return out;
}

QString Shown(const std::string& text) { return QString::fromStdString(text).replace("\r\n", "\n"); }

}  // namespace

class FileActionsTest : public QObject {
    Q_OBJECT
private slots:
    void actionsStandWhereTheyBelongAndFollowWhatIsOpen();
    void blobsGoIntoTheChosenFolderAfterItsQuestion();
    void currentRelationAsXml();
    void previewedPageOpensAsHtmlFromAPrivateFolder();
    void dataPagesAreListedWithTheScanOptions();
};

void FileActionsTest::actionsStandWhereTheyBelongAndFollowWhatIsOpen() {
    Opened o;
    const MainWindow::Actions& a = o.window->WindowActions();
    QCOMPARE(a.extractAllBlobs->objectName(), QString("acExtractAllBlobs"));
    QCOMPARE(a.extractCurrentAsXml->objectName(), QString("acExtractCurrentAsXML"));
    QCOMPARE(a.enumerateDataPages->objectName(), QString("acEnumerateDataPages"));
    // The blob output follows "Extract All tables" in the menu; the XML output and the hidden data-page
    // list sit on the tool bar, before and after "Exit".
    const QList<QAction*> menu = o.window->findChild<QMenu*>("mmExtractExport")->actions();
    QCOMPARE(menu.indexOf(a.extractAllBlobs), menu.indexOf(a.extractAll) + 1);
    const QList<QAction*> tools = o.window->findChild<QToolBar*>("ActionToolBar1")->actions();
    QVERIFY(tools.indexOf(a.extractCurrentAsXml) >= 0 && tools.indexOf(a.extractCurrentAsXml) < tools.indexOf(a.exit));
    QVERIFY(tools.indexOf(a.enumerateDataPages) > tools.indexOf(a.exit));
    QVERIFY(!a.enumerateDataPages->isVisible());

    QVERIFY(!a.extractAllBlobs->isEnabled());
    QVERIFY(!a.extractCurrentAsXml->isEnabled());
    QVERIFY(!o.HtmlButton()->isEnabled());
    QVERIFY(o.Open());
    o.Select("we\"ird<");
    QVERIFY(a.extractAllBlobs->isEnabled());
    QVERIFY(a.extractCurrentAsXml->isEnabled());
    QVERIFY(o.HtmlButton()->isEnabled());
    o.window->CloseDatabase();
    QVERIFY(!a.extractAllBlobs->isEnabled());
    QVERIFY(!a.extractCurrentAsXml->isEnabled());
    QVERIFY(!o.HtmlButton()->isEnabled());
}

void FileActionsTest::blobsGoIntoTheChosenFolderAfterItsQuestion() {
    Opened o;
    ModalAnswerer answers;
    QVERIFY(o.Open());
    const std::string folder = o.f.dir.File("blobs");
    fs::create_directories(folder);
    const auto choose = [&](QWidget* modal) {
        QCOMPARE(modal->windowTitle(), QString("Select directory for extracting BLOBs"));
        testing::ChooseFileInDialog(modal, QString::fromStdString(folder));
    };
    answers.handlers.push_back(choose);
    answers.buttons = {"OK"};
    o.window->WindowActions().extractAllBlobs->trigger();
    QCOMPARE(answers.boxes.size(), std::size_t(2));  // the folder, the summary
    // The lost chains the engine's temporary blobs left behind are counted too; the rest is fixed.
    const QString counts = Shown(msg::BlobsExtracted(20, 29, 0)).section("   recovered", 0, 0);
    QVERIFY2(answers.boxes[1].text.startsWith(counts), qPrintable(answers.boxes[1].text));
    QCOMPARE(o.opened, QStringList{QString::fromStdString(folder)});
    int blobs = 0;
    for (const RelationListRow& r : o.window->Session().Relations().Rows()) {
        if (r.name != "BLOBS") continue;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(fs::path(folder) / BlobRelationFolder(r.name, r.relationId))) {
            ++blobs;
        }
    }
    QCOMPARE(blobs, 48);  // 50 rows, one empty blob and one NULL

    // The folder holds files now: a No to the question ends it there.
    answers.boxes.clear();
    o.opened.clear();
    answers.handlers.push_back(choose);
    answers.buttons = {"No"};
    o.window->WindowActions().extractAllBlobs->trigger();
    QCOMPARE(Texts(answers), (QStringList{"", Shown(msg::kDirectoryNotEmpty)}));
    QVERIFY(o.opened.isEmpty());
    QVERIFY(o.window->isEnabled() && o.window->menuBar()->isEnabled());
}

void FileActionsTest::currentRelationAsXml() {
    Opened o;
    ModalAnswerer answers;
    QVERIFY(o.Open());
    o.Select("we\"ird<");
    const std::string file = o.f.dir.File("weird.xml");
    answers.handlers.push_back([&](QWidget* modal) {
        QCOMPARE(modal->windowTitle(), QString("Select file to store extracted data"));
        testing::ChooseFileInDialog(modal, QString::fromStdString(file));
    });
    answers.buttons = {"OK"};
    o.window->WindowActions().extractCurrentAsXml->trigger();
    QCOMPARE(Texts(answers), (QStringList{"", "Done!\nExtracted 3 records."}));
    QCOMPARE(test::RunProgram("xmllint", {"--noout", file}).exitCode, 0);
    QVERIFY(test::ReadFileText(file).find("table=\"we&quot;ird&lt;\"") != std::string::npos);
    QVERIFY(o.window->centralWidget()->isEnabled());

    // Cancelled at the file: nothing is written.
    answers.boxes.clear();
    answers.handlers.push_back([](QWidget* modal) { testing::CloseModal(modal); });
    fs::remove(file);
    o.window->WindowActions().extractCurrentAsXml->trigger();
    QCOMPARE(answers.boxes.size(), std::size_t(1));
    QVERIFY(!fs::exists(file));
}

void FileActionsTest::previewedPageOpensAsHtmlFromAPrivateFolder() {
    std::string folder;
    {
        Opened o;
        QVERIFY(o.Open());
        o.Select("we\"ird<");
        o.HtmlButton()->click();
        QCOMPARE(o.opened.size(), 1);
        const fs::path file = o.opened.front().toStdString();
        QCOMPARE(QString::fromStdString(file.filename().string()), QString("~1.HTML"));
        folder = file.parent_path().string();
        QCOMPARE(file.parent_path().parent_path().string(), o.f.dir.File("tmp"));
        struct stat st {};
        QCOMPARE(::stat(folder.c_str(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
        const std::string html = test::ReadFileText(file.string());
        QVERIFY2(html.find("&#60;script&#62;") != std::string::npos, html.c_str());
        QVERIFY(html.find("<script>") == std::string::npos);
        // Every view is a new file of its own.
        o.HtmlButton()->click();
        QCOMPARE(QString::fromStdString(fs::path(o.opened.back().toStdString()).filename().string()), QString("~2.HTML"));
    }
    QVERIFY(!fs::exists(folder));  // the run's pages go with the window
}

void FileActionsTest::dataPagesAreListedWithTheScanOptions() {
    Opened o;
    ModalAnswerer answers;
    const std::string out = o.f.dir.File("pages.txt");
    int relation = 0;
    std::vector<std::uint32_t> census;
    QVERIFY(o.Open());
    for (const RelationListRow& r : o.window->Session().Relations().Rows()) {
        if (r.name == "BLOBS") relation = r.relationId;
    }
    census = o.window->Session().Image().DataPageLists().FindByRelation(relation)->pages;
    o.window->CloseDatabase();

    answers.handlers.push_back([&](QWidget* modal) {
        QCOMPARE(modal->windowTitle(), QString("Source database"));
        testing::ChooseFileInDialog(modal, QString::fromStdString(o.db));
    });
    answers.handlers.push_back([&](QWidget* modal) {
        QCOMPARE(modal->windowTitle(), QString("Select file to store pages numbers"));
        testing::ChooseFileInDialog(modal, QString::fromStdString(out));
    });
    answers.handlers.push_back([&](QWidget* modal) {
        auto* dialog = testing::ModalAs<ScanOptionsDialog>(modal);
        if (!dialog) return;
        QCOMPARE(dialog->windowTitle(), QString("Scan options for DataPages"));
        dialog->findChild<QLineEdit*>("edStopPage")->setText("not a number");  // counts as 0: to the end
        dialog->findChild<QLineEdit*>("edRelationId")->setText(QString::number(relation));
        dialog->accept();
    });
    answers.buttons = {"OK"};
    o.window->WindowActions().enumerateDataPages->trigger();
    QCOMPARE(Texts(answers), (QStringList{"", "", "", "Scan finished!"}));
    QVERIFY(o.window->Pages()->currentWidget() == o.window->LogView());
    std::string expected;
    for (const std::uint32_t p : census) expected += std::to_string(p) + ":" + std::to_string(relation) + "\r\n";
    const std::string text = test::ReadFileText(out);
    QVERIFY2(text.find("Scan only for relation id=" + std::to_string(relation) + "\r\nFormat records: "
                       "\"PAGE_NUMBER_FOR_DATAPAGE:RELATION_ID\"\r\n" + expected) != std::string::npos,
             text.c_str());
}

KORVANDEL_SHELL_TEST_MAIN(FileActionsTest)
#include "file_actions_test.moc"
