// The window's in-place diagnose and repair on the offscreen platform, over copies of the engine-made
// page4k.fdb: the DirectFix page and what the core reports to it, Direct Diagnose (reads only), Direct Fix
// declined and carried out on a record whose transaction lies beyond the next one, "Undo last repair", and
// the log's file output. The engine counts the rows of the repaired file.
#include "common/messages.h"
#include "metadata/messages.h"
#include "repair/messages.h"
#include "storage/undo_journal.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QtTest>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shell/direct_fix_texts.h"
#include "shell/main_window.h"
#include "shell/qt_ui_services.h"
#include "support/test_support.h"
#include "window_fixture.h"

using namespace korvandel;
using namespace korvandel::shell;
using korvandel::shell::testing::Fixture;
using korvandel::shell::testing::ModalAnswerer;

namespace {

namespace fs = std::filesystem;

// Converts a message to a QString and folds each CRLF to a bare LF, so message texts compare equal
// to the texts the answered boxes record.
QString Shown(const std::string& text) { return QString::fromStdString(text).replace("\r\n", "\n"); }

// The window over a copy of page4k.fdb (not yet open).
struct Direct {
    // Members initialize in declaration order, so f must come first: window is built from f.setup
    // and db is copied into f.dir.
    Fixture f;
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(f.setup);
    std::string db = f.dir.Copy(test::EngineFixture("page4k.fdb"), "source.fdb");

    template <class T>
    T* Child(const char* name) const {
        // qFatal stops the whole test run when the window lacks the named child, so callers never
        // get a null pointer back.
        T* child = window->findChild<T*>(name);
        if (!child) qFatal("no %s", name);
        return child;
    }
    QPlainTextEdit* Log() const { return Child<QPlainTextEdit>("memoLog"); }
    // An empty log still yields one empty string here, since the split keeps empty parts.
    QStringList LogLines() const { return Log()->toPlainText().split('\n'); }
    const MainWindow::Actions& Acts() const { return window->WindowActions(); }
    // Looks the name up in the open session's relation list; gives -1 when no row carries that
    // name, so it needs an open database.
    int RelationId(const std::string& name) {
        for (const RelationListRow& r : window->Session().Relations().Rows()) {
            if (r.name == name) return r.relationId;
        }
        return -1;
    }
    // How often the run's log has recorded an open of the copy.
    int Opens() const { return QString::fromStdString(test::ReadFileText(f.setup.logFile)).count(QString::fromStdString(msg::OpenDatabaseFiles({db}))); }
};

// What isql-fb prints for a query on a copy of the file, without headings, blanks folded.
QString EngineQuery(const Fixture& f, const std::string& db, const std::string& query) {
    // The script goes into the fixture's directory and is rewritten on every call, so calls don't
    // share state.
    const std::string script = f.dir.File("query.sql");
    std::ofstream(script) << "SET HEADING OFF;\n" << query << "\n";
    // The tool runs on a copy of db, so a query never touches the file the window has open.
    const auto out = test::RunEngineToolOnCopy("isql-fb", {"-q", "-i", script}, {db});
    // A failing run only warns; its output is still returned, and the caller's comparison then
    // fails with the warning in the test output.
    if (out.exitCode != 0) qWarning("%s", (out.out + out.err).c_str());
    // simplified() folds the row breaks, so ids printed on three lines compare as "1 2 3".
    return QString::fromStdString(out.out).simplified();
}

// What the engine's full validation of a copy reports; empty when it finds nothing.
QString EngineFaults(const std::string& db) {
    const auto out = test::RunEngineToolOnCopy("gfix", {"-v", "-full"}, {db});
    const QString report = QString::fromStdString(out.out + out.err).trimmed();
    // A failed run with no output still gives a non-empty result: exit code 1 and nothing printed
    // returns "exit 1", so callers can treat any non-empty text as a fault.
    return out.exitCode == 0 || !report.isEmpty() ? report : "exit " + QString::number(out.exitCode);
}

// Sets the transaction of the first record on the first data page of the relation (offset 0 of the record
// header) to a number far beyond the header's next transaction. False when no such record is found.
bool PutFutureTransaction(const std::string& path, int relationId) {
    test::Bytes bytes = test::ReadFileBytes(path);
    // The page size is read little-endian from header bytes 16 and 17, so a file must be at least
    // that long.
    const std::size_t pageSize = bytes[16] | (bytes[17] << 8);
    // Reads a little-endian 16-bit field at an absolute file offset.
    const auto u16 = [&](std::size_t at) { return static_cast<std::size_t>(bytes[at] | (bytes[at + 1] << 8)); };
    // Only whole pages are visited; a trailing partial page is never read.
    for (std::size_t page = 0; (page + 1) * pageSize <= bytes.size(); ++page) {
        const std::size_t base = page * pageSize;
        // Skips every page whose type byte isn't 5 or whose relation field at offset 20 holds
        // another relation id.
        if (bytes[base] != 5 || u16(base + 20) != static_cast<std::size_t>(relationId)) continue;
        // The slot count sits at offset 22, and each slot is four bytes from offset 24: a record
        // offset and then its length.
        for (std::size_t slot = 0; slot < u16(base + 22); ++slot) {
            const std::size_t offset = u16(base + 24 + slot * 4), length = u16(base + 26 + slot * 4);
            // Empty slots carry a zero offset or length and are passed over.
            if (offset == 0 || length == 0) continue;
            const std::uint32_t transaction = 0x7FFFFF00;
            // Written lowest byte first, so the record's first four bytes become 00 FF FF 7F.
            for (int i = 0; i < 4; ++i) bytes[base + offset + i] = static_cast<std::uint8_t>(transaction >> (8 * i));
            // The whole file is rewritten with the patched buffer; only the first matching record
            // is changed before returning true.
            std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                          static_cast<std::streamsize>(bytes.size()));
            return true;
        }
    }
    return false;
}

}  // namespace

// Each slot builds its own Direct, so every case works on a fresh window and a fresh copy of the
// file.
class DirectFixTest : public QObject {
    Q_OBJECT
private slots:
    void pageShowsWhatTheRunReports();
    void diagnoseLogsEveryRelationAndLeavesTheFileAlone();
    void fixDeclinedWritesAndLogsNothing();
    void fixRefusedWhileAnotherProcessHoldsTheFile();
    void fixRemovesTheRecordFromTheFutureAndUndoPutsItBack();
    void savedLogHasCrLfLinesAndAnEmptyLogOnlyABox();
    void nbackupMenuMergesTheDeltaAndSetsTheStateBack();
};

void DirectFixTest::pageShowsWhatTheRunReports() {
    Direct d;
    auto* pages = d.Child<QTabWidget>("pcDataPreview");
    auto* page = d.Child<QWidget>("tsDirectLog");
    QCOMPARE(pages->tabText(pages->indexOf(page)), QString(text::kDirectFixPage));
    QCOMPARE(d.Child<QPushButton>("btSaveToFile")->text(), QString(msg::kSaveLogButton));
    UiServices& ui = d.window->Ui();

    // A second argument also sets the current-line field; nullopt appends to the log without
    // touching it, so after both calls the field still reads "first".
    ui.DirectFixLine("10:00:00 INFO: first", std::string("first"));
    ui.DirectFixLine("10:00:01 plain", std::nullopt);
    QCOMPARE(d.LogLines(), (QStringList{"10:00:00 INFO: first", "10:00:01 plain"}));
    QCOMPARE(d.Child<QLineEdit>("edCurrLog")->text(), QString("first"));
    QVERIFY(d.Child<QLineEdit>("edCurrLog")->isReadOnly() && d.Log()->isReadOnly());

    auto* panel = d.Child<QWidget>("panImportntRep");
    // The estimate panel stays hidden until the first estimate arrives; later estimates are added
    // as further lines.
    QVERIFY(panel->isHidden());
    ui.DirectFixEstimate("one");
    ui.DirectFixEstimate("two");
    QVERIFY(!panel->isHidden());
    QCOMPARE(d.Child<QPlainTextEdit>("memoEstimation")->toPlainText(), QString("one\ntwo"));

    ui.DirectFixCurrentItem(msg::ProcessingPointerPage(12));
    QCOMPARE(d.Child<QLabel>("lblCurrent")->text(), QString("Processing PP#12"));
    auto* bar = d.Child<QProgressBar>("pbTable");
    // The middle case exceeds a 32-bit int, so the bar must scale large positions; a zero maximum
    // must show an empty bar.
    const struct { std::int64_t position, maximum; double shown; } cases[] = {
        {50, 200, 0.25}, {3'000'000'000, 6'000'000'000, 0.5}, {7, 0, 0.0}};
    for (const auto& c : cases) {
        ui.DirectFixProgress(c.position, c.maximum);
        // The fraction is taken from the bar's own range, so the check holds however the window
        // scales the values onto the bar.
        QVERIFY2(qAbs(double(bar->value() - bar->minimum()) / (bar->maximum() - bar->minimum()) - c.shown) < 1e-6,
                 qPrintable(QString::number(c.position)));
        // The percentage text is shown only while a real maximum is known.
        QCOMPARE(bar->isTextVisible(), c.maximum > 0);
    }
}

void DirectFixTest::diagnoseLogsEveryRelationAndLeavesTheFileAlone() {
    Direct d;
    const MainWindow::Actions& a = d.Acts();
    const QList<QAction*> direct = d.Child<QMenu>("mmDirect")->actions();
    QVERIFY(direct.contains(a.directDiagnose) && direct.contains(a.directFix) && direct.contains(a.undoRepair));
    QCOMPARE(a.directDiagnose->objectName() + a.directFix->objectName() + a.undoRepair->objectName(),
             QString("acDirectDiagnoseacDirectFixacUndoRepair"));
    // With no database open every action is off; after opening, undo stays off because no repair
    // journal exists yet.
    QVERIFY(!a.directDiagnose->isEnabled() && !a.directFix->isEnabled() && !a.undoRepair->isEnabled());
    QVERIFY(d.window->OpenFile(d.db));
    QVERIFY(a.directDiagnose->isEnabled() && a.directFix->isEnabled() && !a.undoRepair->isEnabled());
    // A byte snapshot taken before the run, used to prove diagnose writes nothing.
    const test::Bytes before = test::ReadFileBytes(d.db);

    // What the window offers while the run writes its first line.
    QStringList busy;
    auto* save = d.Child<QPushButton>("btSaveToFile");
    auto* pages = d.Child<QTabWidget>("pcDataPreview");
    // Fires on the run's first log line and records the window's state just once; an empty entry
    // stands for a disabled control.
    QObject::connect(d.Log(), &QPlainTextEdit::textChanged, d.Log(), [&] {
        if (!busy.isEmpty()) return;
        busy << (a.directDiagnose->isEnabled() ? "diagnose" : "") << (a.directFix->isEnabled() ? "fix" : "")
             << (a.connect->isEnabled() ? "connect" : "") << (save->isEnabled() ? "save" : "")
             << pages->currentWidget()->objectName();
    });
    // Starting on another page lets the check see that the run itself switches to the log page.
    pages->setCurrentIndex(0);
    a.directDiagnose->trigger();
    // While the run writes, diagnose, fix, connect and save are all off and the log page is in
    // front; once the run returns they are all on again.
    QCOMPARE(busy, (QStringList{"", "", "", "", "tsDirectLog"}));
    QVERIFY(a.directDiagnose->isEnabled() && a.directFix->isEnabled() && a.connect->isEnabled() && save->isEnabled());

    // The finished log is read straight after trigger(), so the run completes within that call.
    const QStringList lines = d.LogLines();
    QVERIFY2(lines.front().endsWith(msg::kStartingDiagnose), qPrintable(lines.front()));
    QVERIFY2(lines.back().endsWith(msg::kFinishedDiagnose), qPrintable(lines.back()));
    for (const char* table : {"CUSTOMER", "ORDERS"}) {
        const QString ok = QString::fromStdString(msg::RelationOk(table, d.RelationId(table)));
        // Each relation must be reported as sound exactly once, under its own relation id.
        QVERIFY2(lines.filter(ok).size() == 1, qPrintable(ok));
    }
    QCOMPARE(d.Child<QLineEdit>("edCurrLog")->text(), QString(msg::kFinishedDiagnose));
    QVERIFY(test::ReadFileBytes(d.db) == before);
}

void DirectFixTest::fixDeclinedWritesAndLogsNothing() {
    Direct d;
    ModalAnswerer answers;
    QVERIFY(d.window->OpenFile(d.db));
    const test::Bytes before = test::ReadFileBytes(d.db);
    // Refusing the confirmation must leave no trace: no log line, no changed byte and no undo
    // journal.
    answers.buttons = {"No"};
    d.Acts().directFix->trigger();
    QCOMPARE(answers.boxes.size(), std::size_t(1));
    QCOMPARE(answers.boxes[0].text, Shown(msg::kFixConfirmation));
    QVERIFY(d.Log()->toPlainText().isEmpty());
    QVERIFY(test::ReadFileBytes(d.db) == before);
    // No journal file may exist for the database after a declined run.
    QVERIFY(UndoJournalNumbers(d.db).empty());
    QVERIFY(d.window->Session().IsOpen() && d.Acts().directFix->isEnabled());
}

void DirectFixTest::fixRefusedWhileAnotherProcessHoldsTheFile() {
    Direct d;
    ModalAnswerer answers;
    QVERIFY(d.window->OpenFile(d.db));
    const test::Bytes before = test::ReadFileBytes(d.db);
    // A lock of its own on the file, as the engine takes one while a database is attached (a shared one:
    // the window holds the file for reading too).
    const int held = ::open(d.db.c_str(), O_RDONLY);
    // The shared lock is taken non-blocking, so the test fails at once instead of waiting if the
    // lock can't be had.
    QVERIFY(held >= 0 && ::flock(held, LOCK_SH | LOCK_NB) == 0);
    // "Yes" confirms the repair and "OK" dismisses the refusal box that follows.
    answers.buttons = {"Yes", "OK"};
    d.Acts().directFix->trigger();
    ::close(held);
    QCOMPARE(answers.boxes.size(), std::size_t(2));
    QVERIFY2(answers.boxes[1].text.contains("locked by another process"), qPrintable(answers.boxes[1].text));
    // With an empty reason the refusal message serves as a common substring, matching the one
    // logged refusal whatever reason it gives.
    QVERIFY(d.LogLines().filter(QString::fromStdString(msg::RepairRefused(""))).size() == 1);
    QVERIFY(test::ReadFileBytes(d.db) == before);
    QVERIFY(UndoJournalNumbers(d.db).empty());
    // The database stays open and readable, and the next run goes through.
    QVERIFY(d.window->Session().IsOpen() && d.Acts().directFix->isEnabled());
    answers.boxes.clear();
    answers.buttons = {"Yes"};
    // The file is sound, so this run writes nothing and shows only the confirmation box.
    d.Acts().directFix->trigger();
    QCOMPARE(answers.boxes.size(), std::size_t(1));
    QVERIFY(d.LogLines().filter(msg::kRepairWroteNothing).size() == 1);
}

void DirectFixTest::fixRemovesTheRecordFromTheFutureAndUndoPutsItBack() {
    Direct d;
    ModalAnswerer answers;
    QVERIFY(d.window->OpenFile(d.db));
    // The relation id is read while the file is open; the window then closes it so the engine
    // tools and the byte patch work on a closed file.
    const int customer = d.RelationId("CUSTOMER");
    d.window->CloseDatabase();
    const std::string rows = "SELECT ID FROM CUSTOMER ORDER BY ID;";
    QCOMPARE(EngineQuery(d.f, d.db, rows), QString("1 2 3"));
    QVERIFY(PutFutureTransaction(d.db, customer));
    // The damaged bytes are kept to prove later that undo restores them exactly.
    const test::Bytes damaged = test::ReadFileBytes(d.db);
    // Before the repair, the engine's validation must find the patched record at fault.
    QVERIFY(!EngineFaults(d.db).isEmpty());
    QVERIFY(d.window->OpenFile(d.db));
    // The reopen count is taken only after this open, so the checks below count just the reopens
    // done by repair and undo.
    const int opens = d.Opens();

    answers.buttons = {"Yes", "OK"};
    d.Acts().directFix->trigger();
    QCOMPARE(answers.boxes.size(), std::size_t(2));
    // The first journal written for a file has number 1.
    const std::string undoFile = UndoJournalPath(d.db, 1);
    QVERIFY(fs::exists(undoFile));
    // The page count is read from the result box and then checked against the full expected text
    // and the log line.
    const QRegularExpressionMatch changed = QRegularExpression("changed (\\d+) page").match(answers.boxes[1].text);
    QVERIFY2(changed.hasMatch(), qPrintable(answers.boxes[1].text));
    const std::size_t pages = changed.captured(1).toULong();
    QVERIFY(pages >= 1);
    QCOMPARE(answers.boxes[1].text, Shown(text::RepairDone(pages, undoFile)));
    QVERIFY(d.LogLines().filter(QString::fromStdString(msg::RepairWritten(pages, undoFile))).size() == 1);
    QVERIFY(test::ReadFileBytes(d.db) != damaged);
    // Only the record of the first row went, and the engine finds the file sound again.
    QCOMPARE(EngineQuery(d.f, d.db, rows), QString("2 3"));
    QCOMPARE(EngineQuery(d.f, d.db, "SELECT COUNT(*) FROM CUSTOMER;"), QString("2"));
    QCOMPARE(EngineFaults(d.db), QString());
    // Opened again from the same file, with the log of the repair still there.
    QCOMPARE(d.Opens(), opens + 1);
    QVERIFY(d.window->Session().IsOpen());
    QVERIFY(d.Log()->toPlainText().contains(msg::kStartingRepair));
    QVERIFY(d.Acts().undoRepair->isEnabled());

    answers.boxes.clear();
    answers.buttons = {"Yes", "OK"};
    d.Acts().undoRepair->trigger();
    QCOMPARE(answers.boxes.size(), std::size_t(2));
    QCOMPARE(answers.boxes[0].text, Shown(text::UndoQuestion(pages, undoFile, 0)));
    QCOMPARE(answers.boxes[1].text, Shown(text::UndoDone(pages)));
    // Undo brings back the damaged bytes exactly, removes its journal and reopens the file once
    // more.
    QVERIFY(test::ReadFileBytes(d.db) == damaged);
    QVERIFY(!fs::exists(undoFile));
    QCOMPARE(d.Opens(), opens + 2);
    QVERIFY(d.window->Session().IsOpen() && !d.Acts().undoRepair->isEnabled());
    // The page no longer sends the user to the final steps of a repair that is gone, nor names its undo file
    // as kept.
    const QString taken = QString::fromStdString(text::RepairTakenBack(pages, undoFile));
    // After undo, both the current-line field and the log's last text carry the taken-back
    // message.
    QCOMPARE(d.window->findChild<QLineEdit*>("edCurrLog")->text(), taken);
    QVERIFY(d.Log()->toPlainText().endsWith(taken));
}

void DirectFixTest::savedLogHasCrLfLinesAndAnEmptyLogOnlyABox() {
    Direct d;
    ModalAnswerer answers;
    auto* save = d.Child<QPushButton>("btSaveToFile");
    // A log holding only blanks counts as empty, so save shows a box and offers no file dialog.
    d.window->Ui().DirectFixLine("   ", std::nullopt);
    save->click();
    QCOMPARE(answers.boxes.size(), std::size_t(1));
    QCOMPARE(answers.boxes[0].title, QString(msg::kAppTitle));
    QCOMPARE(answers.boxes[0].text, QString(msg::kDirectFixLogEmpty));

    const std::string target = d.f.dir.File("saved.log");
    // An existing longer file checks that the save replaces its content rather than writing over
    // part of it.
    std::ofstream(target) << "an older and longer file that the save replaces\n";
    d.window->Ui().DirectFixLine("10:00:00 INFO: first", std::string("first"));
    d.window->Ui().DirectFixLine("10:00:01 second", std::nullopt);
    QStringList offered;
    // Records what the save dialog proposes, then confirms the overwrite question and picks the
    // target file.
    answers.handlers.push_back([&](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            offered << dialog->windowTitle() << QFileInfo(dialog->selectedFiles().value(0)).fileName()
                    << dialog->defaultSuffix() << dialog->nameFilters().join(";;");
        }
        // The file is there already: the dialog asks before it is replaced.
        testing::WhenModal([](QWidget* box) {
            if (auto* question = testing::ModalAs<QMessageBox>(box)) question->button(QMessageBox::Yes)->click();
        }, modal);
        testing::ChooseFileInDialog(modal, QString::fromStdString(target));
    });
    save->click();
    QCOMPARE(offered, (QStringList{msg::kSaveLogTitle, msg::kSaveLogFileName, "txt",
                                   "Text files (*.txt);;Log files (*.log);;All files (*)"}));
    // Every line ends in CRLF, the last one too, and the blank-only line is kept in the saved
    // file.
    QCOMPARE(test::ReadFileText(target), std::string("   \r\n10:00:00 INFO: first\r\n10:00:01 second\r\n"));
}

void DirectFixTest::nbackupMenuMergesTheDeltaAndSetsTheStateBack() {
    Fixture f;
    MainWindow window(f.setup);
    ModalAnswerer answers;
    // The main file and its delta are copied into the same directory under their own names.
    const std::string db = f.dir.Copy(test::EngineFixture("locked.fdb"), "locked.fdb");
    const std::string delta = f.dir.Copy(test::EngineFixture("locked.fdb.delta"), "locked.fdb.delta");
    const MainWindow::Actions& a = window.WindowActions();
    QVERIFY(window.findChild<QMenu*>("mmNbackup")->actions().contains(a.mergeDelta));
    // Both backup actions are off with no database open.
    QVERIFY(!a.mergeDelta->isEnabled() && !a.fixupHeader->isEnabled());
    QVERIFY(window.OpenFile(db));
    // Enabled by the header's backup state: the engine left this one locked.
    QVERIFY(a.mergeDelta->isEnabled() && a.fixupHeader->isEnabled());

    QStringList offered;
    answers.handlers.push_back([&](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) offered << dialog->nameFilters().join(";;");
        testing::ChooseFileInDialog(modal, QString::fromStdString(delta));
    });
    answers.buttons = {"Yes", "OK"};
    a.mergeDelta->trigger();
    // Three boxes in all; the second asks before merging and the third reports the merge done.
    QCOMPARE(answers.boxes.size(), std::size_t(3));
    QCOMPARE(offered, QStringList{"Delta files (*.delta);;All files (*)"});
    QVERIFY2(answers.boxes[1].text.startsWith("Merge the delta file"), qPrintable(answers.boxes[1].text));
    QVERIFY2(answers.boxes[2].text.startsWith("Done: delta file was merged into the main file."), qPrintable(answers.boxes[2].text));
    // The merge writes undo journal 1, and the fixup that follows writes journal 2.
    QVERIFY(fs::exists(UndoJournalPath(db, 1)));

    answers.boxes.clear();
    answers.buttons = {"Yes", "OK"};
    a.fixupHeader->trigger();
    QCOMPARE(answers.boxes.size(), std::size_t(2));
    QCOMPARE(answers.boxes[1].text, QString(msg::kFixupDone));
    QVERIFY(fs::exists(UndoJournalPath(db, 2)));
    QVERIFY(window.Session().IsOpen());
    // Normal again: nothing is left for either action.
    QVERIFY(!a.mergeDelta->isEnabled() && !a.fixupHeader->isEnabled());

    // The engine opens the result as a normal database holding what was written after the lock.
    const auto header = test::RunEngineToolOnCopy("fbstat", {"-h"}, {db});
    // The header printed by fbstat -h must no longer mention a backup lock.
    QVERIFY2(header.out.find("backup lock") == std::string::npos, header.out.c_str());
    // The three results run together after folding: the row count of T, the value in T2 and the
    // generator's value.
    QCOMPARE(EngineQuery(f, db, "SELECT COUNT(*) FROM T; SELECT B FROM T2; SELECT GEN_ID(G, 0) FROM RDB$DATABASE;"),
             QString("1901 after the lock 77"));
}

// Builds the test program's main around this class.
KORVANDEL_SHELL_TEST_MAIN(DirectFixTest)

#include "direct_fix_test.moc"
