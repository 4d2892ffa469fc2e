// The main window over engine-made databases: opening and closing through its own paths with the status
// panels and the actions they enable, a destination created and connected through the window, the
// Configuration tab's options taking effect at once, and what a close leaves behind.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHeaderView>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "common/messages.h"
#include "destination/client_library.h"
#include "destination/connect_form.h"
#include "destination/messages.h"
#include "shell/config_tab.h"
#include "shell/log_tab.h"
#include "shell/main_window.h"
#include "shell/qt_ui_services.h"
#include "support/test_support.h"
#include "window_fixture.h"

using namespace korvandel;
using namespace korvandel::shell;
using korvandel::shell::testing::EmbeddedDialog;
using korvandel::shell::testing::Fixture;
using korvandel::shell::testing::ModalAnswerer;

namespace {

// The enabled flags of the window's eight actions. The defaulted == compares every field, so a
// single comparison checks the whole action set at once.
struct ActionState {
    bool openSingle, openMulti, closeDb, connect, create, runScript, disconnect, refresh;
    bool operator==(const ActionState&) const = default;
};
// Each field is read through isEnabled() on the matching action of WindowActions(), in declaration
// order. The refreshSequences action fills the field named refresh, so the positional braces must
// keep this order.
ActionState StateOf(const MainWindow& w) {
    const auto& a = w.WindowActions();
    return {a.openSingle->isEnabled(), a.openMulti->isEnabled(), a.closeDb->isEnabled(), a.connect->isEnabled(),
            a.create->isEnabled(),     a.runScript->isEnabled(), a.disconnect->isEnabled(), a.refreshSequences->isEnabled()};
}
// Builds the failure text that names each flag, so a mismatch shows which action differs. The text
// is returned through QTest::toString.
char* Describe(const ActionState& s) {
    return QTest::toString(QString("open=%1 multi=%2 close=%3 connect=%4 create=%5 script=%6 disconnect=%7 refresh=%8")
                               .arg(s.openSingle).arg(s.openMulti).arg(s.closeDb).arg(s.connect).arg(s.create)
                               .arg(s.runScript).arg(s.disconnect).arg(s.refresh));
}
// The actual argument is evaluated twice, once for the comparison and once for the message, so
// pass an expression without side effects, such as a fresh StateOf call.
#define COMPARE_STATE(actual, expected) \
    QVERIFY2((actual) == (expected), qPrintable(QString(Describe(actual)) + " expected " + Describe(expected)))

// With no database open, only the two open actions are enabled.
constexpr ActionState kNothingOpen{true, true, false, false, false, false, false, false};
// Once a source is open, the open actions are off; closing and the two ways to reach a destination
// are on.
constexpr ActionState kSourceOpen{false, false, true, true, true, false, false, false};
// With a destination connected, connect and create turn off again, and the script, disconnect and
// sequence refresh actions take over.
constexpr ActionState kBothOpen{false, false, true, false, false, true, true, true};

}  // namespace

// QtTest runs each private slot as a separate test function, in declaration order. Each slot
// builds its own Fixture, so no window or stored setting carries over between slots.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void startsEmptyWithOnlyTheActionsThatExist();
    void openAndCloseShowPanelsAndFlipActions();
    void aFailedOpenLeavesNothingOpen();
    void destinationBeforeSourceFollowsItsOption();
    void createAndConnectThroughTheWindow();
    void closingSavesSettingsAndEmptiesTheBlobFolder();
    void onlyOneExistingFileArgumentIsOpened();
    void settingsErrorsAreShownInTheirBoxes();
    void openActionAsksForTheFile();
    void aSlotCountOverrideIsConfirmedBeforeTheFileIsChosen();
    void aCloseDuringAnOpenWaitsForItsEnd();
    void aWaitWindowComesBackWithTheWindow();
};

void MainWindowTest::startsEmptyWithOnlyTheActionsThatExist() {
    Fixture f;
    MainWindow window(f.setup);
    // Status panels 0 to 3 read NA until a database is opened.
    QCOMPARE(window.PanelText(0), QString("ODS:NA"));
    QCOMPARE(window.PanelText(1), QString("Dialect:NA"));
    QCOMPARE(window.PanelText(2), QString("PageSize:NA"));
    QCOMPARE(window.PanelText(3), QString("Charset:NA"));
    COMPARE_STATE(StateOf(window), kNothingOpen);
    QVERIFY(!window.DestinationTabShown());
    QCOMPARE(window.windowTitle(), QString("Tarnwidge Korvandel"));
    QStringList tabs;
    // The destination page is counted among the tabs even though DestinationTabShown() is false,
    // so the tab exists while it is reported as hidden.
    for (int i = 0; i < window.Pages()->count(); ++i) tabs << window.Pages()->tabText(i);
    QCOMPARE(tabs, (QStringList{"Database", "Destination database", "Log", "Configuration"}));

    // Menus hold only what works; every item of the menu bar is one of the window's actions.
    QStringList captions;
    // Each top-level entry of the menu bar is read as a submenu. Separators are skipped, so the
    // expected list holds captions only, in menu order.
    for (QAction* menu : window.menuBar()->actions()) {
        for (QAction* item : menu->menu()->actions()) {
            if (!item->isSeparator()) captions << item->text();
        }
    }
    QCOMPARE(captions,
             (QStringList{"&Wizard...", "&Open corrupted database", "O&pen corrupted multi-file database",
                          "&Close corrupted database", "&Exit", "&Direct Diagnose", "D&irect Fix", "&Final Steps",
                          "Undo last repair", "C&onnect to DB", "Create &New DB", "&Run Script...", "&Disconnect",
                          "Merge delta file", "Fixup header", "Use &External metadata",
                          "E&xtract and use own metadata", "Export &Structure", "Extract &Current", "Extract &All tables",
                          "E&xtract all BLOB as files", "&Update generators (sequences) into DB",
                          "Extract generators (sequences) into script", "Ex&tract blobs of RDB$FORMATS",
                          "Extract &Metadata", "&About"}));
    // The tool bar's caption has no access key to underline.
    QCOMPARE(window.WindowActions().openSingle->iconText(), QString("Open corrupted database"));

    // The log of the run is the one the Log tab shows, and the blob folder is the user's alone.
    QCOMPARE(window.LogView()->StatusText(), QString::fromStdString(f.setup.logFile));
    // rfind with position 0 can only match at the start, so comparing the result with 0 is a
    // starts-with test on the log's first line.
    QVERIFY(test::ReadFileText(f.setup.logFile).rfind("Tarnwidge Korvandel [", 0) == 0);
    // Zero-initialised so the mode bits are defined before stat fills them.
    struct stat st {};
    QCOMPARE(::stat(f.setup.blobTempFolder.toLocal8Bit().constData(), &st), 0);
    // Only the permission bits are kept. 0700 means the owner can read, write and search, and
    // group and others have no access.
    QCOMPARE(int(st.st_mode & 0777), 0700);
}

void MainWindowTest::openAndCloseShowPanelsAndFlipActions() {
    Fixture f;
    ModalAnswerer answers;
    MainWindow window(f.setup);
    const std::string file = f.dir.Copy(test::EngineFixture("page4k.fdb"), "page4k.fdb");
    QVERIFY(window.OpenFile(file));
    // The message takes the first box's text only when a box exists, so front() is never called on
    // an empty list.
    QVERIFY2(answers.boxes.empty(), answers.boxes.empty() ? "" : qPrintable(answers.boxes.front().text));
    // Either prefix is accepted for the ODS panel; the remaining panels must match exactly.
    QVERIFY2(window.PanelText(0).startsWith("ODS:32780.0 (") || window.PanelText(0).startsWith("ODS:32781."),
             qPrintable(window.PanelText(0)));
    QCOMPARE(window.PanelText(1), QString("Dialect:3"));
    QCOMPARE(window.PanelText(2), QString("PageSize:4096"));
    QCOMPARE(window.PanelText(3), QString("Charset:UTF8"));
    QVERIFY(test::ReadFileText(f.setup.logFile).find("Info> Opened in ") != std::string::npos);
    COMPARE_STATE(StateOf(window), kSourceOpen);
    QVERIFY(window.windowTitle().contains("page4k.fdb"));
    QCOMPARE(window.Pages()->currentIndex(), 0);
    QVERIFY(window.RunContext().options.quoteNames);  // dialect 3 and no destination: names are quoted

    // "Quote Names" changed on the Configuration tab: the list is built again and the Database tab agrees.
    auto* quoteHere = qobject_cast<QCheckBox*>(window.Configuration()->Control("cbQuoteNames"));
    // Both tabs hold their own check box with the same object name. The test checks that a change
    // to one shows in the other.
    auto* quoteThere = window.Pages()->widget(0)->findChild<QCheckBox*>("cbQuoteNames");
    QVERIFY(quoteHere && quoteThere);
    QVERIFY(quoteThere->isChecked());
    window.Pages()->setCurrentWidget(window.Configuration());  // showing the tab shows the options as they are
    QVERIFY(quoteHere->isChecked());
    // click() acts as a user would, toggling the box and emitting its signals. The option must
    // change at once, with no apply step.
    quoteHere->click();
    QVERIFY(!window.RunContext().options.quoteNames);
    QVERIFY(!quoteThere->isChecked());
    // find and rfind differ only when the text occurs at least twice. With a single occurrence
    // they return the same position; with none both return npos; either case fails.
    QVERIFY(test::ReadFileText(f.setup.logFile).find("Info> Found 2 relations") !=
            test::ReadFileText(f.setup.logFile).rfind("Info> Found 2 relations"));  // filled twice

    // Showing the Log tab brings the viewer up to date with what the open wrote.
    window.Pages()->setCurrentWidget(window.LogView());
    // The viewer is filled when the tab is shown, so the open's lines appear only after the switch
    // above.
    QVERIFY(window.LogView()->Viewer()->toPlainText().contains("Info> Opened in "));

    window.CloseDatabase();
    QCOMPARE(window.PanelText(0), QString("ODS:NA"));
    QCOMPARE(window.PanelText(3), QString("Charset:NA"));
    // Switching away first means the following setCurrentWidget really changes the current tab.
    // Setting the Log tab while it is already current would not signal a change, and the viewer
    // would miss the close line.
    window.Pages()->setCurrentIndex(0);
    window.Pages()->setCurrentWidget(window.LogView());
    QVERIFY(window.LogView()->Viewer()->toPlainText().contains("Info> Database closed"));
    COMPARE_STATE(StateOf(window), kNothingOpen);
    QCOMPARE(window.windowTitle(), QString("Tarnwidge Korvandel"));

    // The volumes of a multi-file database in order.
    QVERIFY(window.OpenVolumes({test::EngineFixture("multi.fdb"), test::EngineFixture("multi.fd2"),
                                test::EngineFixture("multi.fd3")}));
    // Opening three volumes in order leaves the same action state as a single file.
    COMPARE_STATE(StateOf(window), kSourceOpen);
    QVERIFY(window.PanelText(2).startsWith("PageSize:"));
    // No volume was left out, so all three files were taken into the database.
    QVERIFY(window.Session().IgnoredFiles().empty());

    // Its rows hold 1500-character texts: such a column is held to a readable width, the others keep theirs.
    auto* preview = window.findChild<QTableView*>("dbgPreview");
    // The preview must already hold rows, because the width check below needs data to measure.
    QVERIFY(preview && preview->model()->rowCount() > 0);
    const int last = preview->model()->columnCount() - 1;
    QVERIFY(preview->model()->index(0, last).data().toString().size() >= 1500);
    preview->horizontalHeader()->setStretchLastSection(false);  // the column's own width, not the stretch
    window.findChild<QAbstractButton*>("btPreviewSrcData")->click();
    // The cap is 48 widths of the digit zero. For example, with a 7-pixel zero the cap is 336
    // pixels, and the first column must stay under 84.
    const int widest = preview->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 48;
    QVERIFY2(preview->columnWidth(last) <= widest, qPrintable(QString::number(preview->columnWidth(last))));
    // A narrow column keeps its own small width rather than being widened toward the cap.
    QVERIFY(preview->columnWidth(0) < widest / 4);
}

void MainWindowTest::aFailedOpenLeavesNothingOpen() {
    Fixture f;
    ModalAnswerer answers;
    MainWindow window(f.setup);
    // A hundred identical bytes carry no valid header, so the open must fail.
    const std::string junk = f.dir.Write("junk.fdb", test::Bytes(100, 0x41));
    QVERIFY(!window.OpenFile(junk));
    QCOMPARE(window.PanelText(0), QString("ODS:NA"));
    // The failed open leaves the same action state as a fresh window.
    COMPARE_STATE(StateOf(window), kNothingOpen);
}

void MainWindowTest::destinationBeforeSourceFollowsItsOption() {
    {
        // Scoped so that this fixture and window are destroyed before the second fixture is made.
        Fixture f;
        // Stored before the window is built, because the window reads its options at construction.
        f.Store("cbAllowSelectDstDBBeforeSrc", true);
        MainWindow window(f.setup);
        QVERIFY(window.WindowActions().connect->isEnabled());
        QVERIFY(window.WindowActions().create->isEnabled());
        QVERIFY(!window.WindowActions().disconnect->isEnabled());
    }
    // The Configuration tab's box takes effect at once, both ways.
    Fixture f;
    MainWindow window(f.setup);
    auto* allow = qobject_cast<QCheckBox*>(window.Configuration()->Control("cbAllowSelectDstDBBeforeSrc"));
    QVERIFY(allow);
    QCOMPARE(allow->text(), QString("Allow connection to the destination database before opening corrupted"));
    QVERIFY(!window.WindowActions().connect->isEnabled());
    // setChecked() is enough to change the actions, so the window follows the box's state, not
    // only a user's click.
    allow->setChecked(true);
    QVERIFY(window.WindowActions().connect->isEnabled());
    allow->setChecked(false);
    QVERIFY(!window.WindowActions().connect->isEnabled());
    // The busy flag of a Direct run blocks the destination whatever else holds.
    allow->setChecked(true);
    // Changing the option directly sends no notification, so UpdateActions() must be called before
    // the state is read.
    window.RunContext().options.busy = true;
    window.UpdateActions();
    QVERIFY(!window.WindowActions().connect->isEnabled());
}

void MainWindowTest::createAndConnectThroughTheWindow() {
    Fixture f;
    ModalAnswerer answers;
    MainWindow window(f.setup);
    const std::string source = f.dir.Copy(test::EngineFixture("page4k.fdb"), "source.fdb");
    QVERIFY(window.OpenFile(source));
    const std::string destination = f.dir.File("destination.fdb");
    // The dialog driver stands in for the connect form and records the captions shown and the path
    // offered.
    EmbeddedDialog dialog(destination);
    window.SetDialogDriver(&dialog);

    // Buttons are used in order: the first answers the warning and the second answers the script
    // question.
    answers.buttons = {"OK", "No"};  // "Pay attention!!!", then no script before the export
    QVERIFY(window.CreateDestination());
    QVERIFY(std::filesystem::exists(destination));
    // Creating the destination shows the connect form once, with the create caption.
    QCOMPARE(dialog.captions, std::vector<std::string>{msg::kCreateCaption});
    QStringList texts;
    for (const auto& b : answers.boxes) texts << b.text;
    QVERIFY2(texts.size() >= 2, qPrintable(texts.join(" | ")));
    // The message constant is written with CRLF line breaks, and the box text compares equal only
    // once they are turned into LF.
    QCOMPARE(texts.front(), QString(msg::kPayAttention).replace("\r\n", "\n"));
    QCOMPARE(texts.back(), QString(msg::kRunScriptQuestion));
    QCOMPARE(answers.boxes.back().title, QString("Tarnwidge Korvandel"));
    QVERIFY(window.DestinationTabShown());
    COMPARE_STATE(StateOf(window), kBothOpen);
    QVERIFY(window.windowTitle().contains("destination.fdb"));

    // Disconnecting while the destination tab is in front brings the first tab back.
    window.Pages()->setCurrentIndex(1);
    window.Disconnect();
    QVERIFY(!window.DestinationTabShown());
    QCOMPARE(window.Pages()->currentIndex(), 0);
    COMPARE_STATE(StateOf(window), kSourceOpen);
    QVERIFY(!window.RunContext().options.IsDestinationConnected());

    // Connecting offers the destination used last (never the damaged source) and brings the destination
    // tab to front.
    QVERIFY(window.ConnectDestination());
    QCOMPARE(dialog.captions.back(), std::string(msg::kConnectTargetCaption));
    QCOMPARE(dialog.pathOffered, destination);
    QVERIFY(window.DestinationTabShown());
    QCOMPARE(window.Pages()->currentIndex(), 1);
    COMPARE_STATE(StateOf(window), kBothOpen);
    // The log must hold the message built from the destination's server file name.
    QVERIFY(test::ReadFileText(f.setup.logFile).find(msg::ConnectedTo(window.Destination().DestinationServerFileName())) !=
            std::string::npos);

    // Closing the source leaves the destination connected, but without a source and without the option
    // the destination actions rest.
    window.CloseDatabase();
    QVERIFY(window.DestinationTabShown());
    // Written out in full: after the source closes, the state equals kNothingOpen even though the
    // destination tab is still shown.
    COMPARE_STATE(StateOf(window), (ActionState{true, true, false, false, false, false, false, false}));
    // Disconnects before the window is destroyed, so the test ends with nothing connected.
    window.Disconnect();
}

void MainWindowTest::closingSavesSettingsAndEmptiesTheBlobFolder() {
    // The fixture outlives the window block, so the stored settings can still be read after the
    // window is destroyed.
    Fixture f;
    {
        ModalAnswerer answers;
        MainWindow window(f.setup);
        const std::filesystem::path blobs = f.setup.blobTempFolder.toStdString();
        // Files named with "blob" in any case are expected to go; other.bin and the BLOBdir folder
        // are expected to stay.
        for (const char* name : {"BLOB_128_1.bin", "blob_7.txt", "BLOBNOEXT", "other.bin"}) {
            std::ofstream(blobs / name) << "x";
        }
        std::filesystem::create_directory(blobs / "BLOBdir");
        // The options are changed directly on the window's run context, so the close must save
        // what it holds, not what a control shows.
        Options& options = window.RunContext().options;
        options.oldVersions = true;
        options.commitCnt = 321;
        options.destinationPassword = "Sl4te-Harbour";
        window.OpenFile(f.dir.Copy(test::EngineFixture("page4k.fdb"), "a.fdb"));
        window.show();
        // close() returns true when the close is accepted. Closing also closes the open source.
        QVERIFY(window.close());
        QCOMPARE(window.PanelText(4), QString::fromStdString("Empty blob-temp files from \"" + blobs.string() + "\""));
        QCOMPARE(window.PanelText(0), QString("ODS:NA"));  // the source was closed
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(blobs)) left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        // Directory iteration order is unspecified, so the names are sorted before they are
        // compared.
        QCOMPARE(left, (std::vector<std::string>{"BLOBdir", "other.bin"}));
        QVERIFY(answers.boxes.empty());
    }
    QCOMPARE(f.Stored("EXPORT-OldVersions").toBool(), true);
    QCOMPARE(f.Stored("EXPORT-CommitGroup").toInt(), 321);
    const std::string ini = test::ReadFileText(f.setup.settingsFile.toStdString());
    // The password is in neither the settings text nor the log, yet the next window gets it back,
    // so it is kept in another form.
    QVERIFY(ini.find("Sl4te-Harbour") == std::string::npos);
    QVERIFY(test::ReadFileText(f.setup.logFile).find("Sl4te-Harbour") == std::string::npos);

    // The next start: the stored values are back, "Old versions" is not.
    MainWindow next(f.setup);
    // "Old versions" was stored as true but starts as false again on the next start.
    QCOMPARE(next.RunContext().options.oldVersions, false);
    QCOMPARE(next.RunContext().options.commitCnt, 321);
    QCOMPARE(next.RunContext().options.destinationPassword, std::string("Sl4te-Harbour"));
    auto* oldVersions = qobject_cast<QCheckBox*>(next.Configuration()->Control("cbOldVersions"));
    QVERIFY(oldVersions && !oldVersions->isChecked());
}

void MainWindowTest::onlyOneExistingFileArgumentIsOpened() {
    test::TempDir dir;
    const QString file = QString::fromStdString(dir.Write("a.fdb", test::Bytes(10, 0)));
    const QString folder = QString::fromStdString(dir.Path().string());
    // Each case pairs a command line with the file expected from it. Only a single argument naming
    // an existing file gives a result; no argument, a folder, a missing file or two arguments give
    // nothing.
    const std::pair<QStringList, std::optional<std::string>> cases[] = {
        {{"korvandel", file}, file.toStdString()},
        {{"korvandel"}, std::nullopt},
        {{"korvandel", folder}, std::nullopt},
        {{"korvandel", file + ".missing"}, std::nullopt},
        {{"korvandel", file, file}, std::nullopt},
    };
    // QCOMPARE returns from the test on the first failing case, so the later cases are not checked
    // after a failure.
    for (const auto& [arguments, expected] : cases) QCOMPARE(FileFromArguments(arguments), expected);
}

void MainWindowTest::settingsErrorsAreShownInTheirBoxes() {
    {
        // A stored value that is not a truth value: reported at start, the values after it not read.
        Fixture f;
        // The stored text is not a truth value; the value stored after it is true.
        f.Store("REPAIR-cbHideWrongTr", "perhaps");
        f.Store("PREVIEW-ShowAll", true);
        ModalAnswerer answers;
        MainWindow window(f.setup);
        // Exactly one box comes up while the window is built.
        QCOMPARE(answers.boxes.size(), std::size_t(1));
        QCOMPARE(answers.boxes.front().title, QString("Error while saving configuration!"));
        QVERIFY(answers.boxes.front().text.contains("REPAIR-cbHideWrongTr"));
        // showAllRels stays false although true was stored after the bad value.
        QVERIFY(!window.RunContext().options.showAllRels);
    }
    // A store that can not be written: the close still happens and says why, under the close title.
    Fixture f;
    // A file sits where a folder is needed, so the settings path below it can never be created.
    f.dir.Write("not-a-folder", test::Bytes(1, 0));
    f.setup.settingsFile = QString::fromStdString(f.dir.File("not-a-folder/settings.ini"));
    ModalAnswerer answers;
    MainWindow window(f.setup);
    window.show();
    // The close is accepted even though the settings cannot be written.
    QVERIFY(window.close());
    QCOMPARE(answers.boxes.size(), std::size_t(1));
    QCOMPARE(answers.boxes.front().title, QString("Tarnwidge Korvandel Error!"));
}

void MainWindowTest::openActionAsksForTheFile() {
    Fixture f;
    ModalAnswerer answers;
    MainWindow window(f.setup);
    const std::string file = f.dir.Copy(test::EngineFixture("page8k.fdb"), "page8k.fdb");
    QStringList filters;
    // The handler runs on the file dialog: it records the name filters, then chooses the copy.
    answers.handlers.push_back([&](QWidget* modal) {
        if (auto* dialog = testing::ModalAs<QFileDialog>(modal)) filters = dialog->nameFilters();
        testing::ChooseFileInDialog(modal, QString::fromStdString(file));
    });
    window.WindowActions().openSingle->trigger();
    QVERIFY(window.Session().IsOpen());
    // The file dialog is recorded among the boxes, so its title is the first entry.
    QCOMPARE(answers.boxes.front().title, QString("Open corrupted database which contains the only file"));
    QCOMPARE(filters.front(), QString("All known databases (*.gdb *.ib *.fdb *.delta)"));
    QCOMPARE(window.PanelText(2), QString("PageSize:8192"));
    COMPARE_STATE(StateOf(window), kSourceOpen);

    // Cancelling the dialog opens nothing and keeps what is open.
    window.WindowActions().closeDb->trigger();
    answers.handlers.push_back([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    window.WindowActions().openSingle->trigger();
    QVERIFY(!window.Session().IsOpen());
    COMPARE_STATE(StateOf(window), kNothingOpen);
}

void MainWindowTest::aSlotCountOverrideIsConfirmedBeforeTheFileIsChosen() {
    Fixture f;
    // The stored value comes back as the manual slot count when the window is built.
    f.Store("EXPORT-ManualPageSlotSize", 50);
    MainWindow window(f.setup);
    QVERIFY(window.RunContext().options.ManualSlotCount() == 50);
    const std::string file = f.dir.Copy(test::EngineFixture("page8k.fdb"), "page8k.fdb");
    {
        // Refused: no file chooser follows.
        ModalAnswerer answers;
        answers.buttons.push_back("No");
        window.WindowActions().openSingle->trigger();
        // Refusing leaves only the question; no file dialog was recorded.
        QCOMPARE(answers.boxes.size(), std::size_t(1));
        // The question text contains the stored count.
        QVERIFY(answers.boxes.front().text.contains("50"));
        QVERIFY(!window.Session().IsOpen());
    }
    {
        // Confirmed: the chooser, and the open asks nothing again.
        ModalAnswerer answers;
        answers.buttons.push_back("Yes");
        answers.handlers.push_back([&](QWidget* modal) { testing::ChooseFileInDialog(modal, QString::fromStdString(file)); });
        window.WindowActions().openSingle->trigger();
        QVERIFY(window.Session().IsOpen());
        // The two recorded boxes are the question and the file dialog, with nothing asked after
        // the choice.
        QCOMPARE(answers.boxes.size(), std::size_t(2));
    }
}

void MainWindowTest::aWaitWindowComesBackWithTheWindow() {
    Fixture f;
    MainWindow window(f.setup);
    window.show();
    window.Ui().ShowWait("Working", false, false);
    QWidget* wait = nullptr;
    // The wait window is found as a visible top-level widget other than the main window, matched
    // by the title given to ShowWait.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != &window && top->isVisible() && top->windowTitle() == "Working") wait = top;
    }
    QVERIFY(wait);
    // The wait window is minimised first, so its restoration can only come from the main window.
    wait->setWindowState(Qt::WindowMinimized);
    window.setWindowState(Qt::WindowMinimized);
    QVERIFY(wait->isMinimized());
    // Restored from the task bar, the window brings the running operation's wait window back with it.
    window.setWindowState(Qt::WindowNoState);
    QVERIFY(!wait->isMinimized());
    // Closes the wait window so no top-level widget outlives the test.
    window.Ui().CloseWait();
}

void MainWindowTest::aCloseDuringAnOpenWaitsForItsEnd() {
    Fixture f;
    f.Store("InvokeDBParamDialog2", true);  // the open asks about the file: the user closes the window then
    ModalAnswerer answers;
    MainWindow window(f.setup);
    window.show();
    bool closedAtOnce = true;
    bool stillOpening = false;
    // Runs inside the open's modal. close() during the open is refused while Closing() is already
    // true, and the reject then lets the open finish.
    answers.handlers.push_back([&](QWidget* modal) {
        closedAtOnce = window.close();
        stillOpening = window.isVisible() && window.RunContext().ui.Closing();
        qobject_cast<QDialog*>(modal)->reject();
    });
    window.OpenFile(f.dir.Copy(test::EngineFixture("page4k.fdb"), "a.fdb"));
    QVERIFY(!answers.boxes.empty());
    QVERIFY(!closedAtOnce);
    QVERIFY(stillOpening);
    // QTRY_VERIFY keeps processing events until the condition holds or its timeout passes, giving
    // the delayed close time to happen.
    QTRY_VERIFY(!window.isVisible());
    // The stored value exists only because the delayed close wrote the settings.
    QCOMPARE(f.Stored("EXPORT-CommitGroup").toInt(), 1000);  // the close saved the settings after all
    QVERIFY(!window.Session().IsOpen());
}

KORVANDEL_SHELL_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
