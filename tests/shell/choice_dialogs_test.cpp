// The small dialogs driven as a user would: each one runs modally while a timer finds it, makes a choice
// and presses a button; the test then checks what the call returned.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>
#include <functional>
#include <memory>

#include "build_info.h"
#include "modal_testing.h"
#include "shell/choice_dialogs.h"
#include "shell/volume_list_dialog.h"
#include "shell/wait_window.h"
#include "storage/ods.h"
#include "support/test_support.h"

using namespace korvandel;
using namespace korvandel::shell;
using korvandel::shell::testing::WhenModal;

namespace {

// The button is looked up by object name among the dialog's children.
QPushButton* Button(QWidget* dialog, const char* name) { return dialog->findChild<QPushButton*>(name); }

// The row texts are read from top to bottom, so reorderings can be compared as plain string lists.
QStringList Rows(QListWidget* list) {
    QStringList rows;
    for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
    return rows;
}

// Shows the real wait window for the services' wait requests, as the main window does.
class WaitUi : public test::ScriptedUi {
public:
    // This pointer is set after the window is built, because the window takes these services in
    // its constructor; the overrides below then reach the window through it.
    WaitWindow* window = nullptr;

protected:
    // The services' show, progress and close requests are routed onto the real window, so a test
    // can see on screen what each wait request does.
    void DoShowWait(const std::string& title, bool withProgress, bool canTerminate) override {
        window->Start(title, withProgress, canTerminate);
    }
    void DoSetWaitProgress(int value) override { window->SetProgress(value); }
    void DoCloseWait() override { window->Finish(); }
};

}  // namespace

class ChoiceDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void odsChoice_data();
    void odsChoice();
    void pageSizeChoice_data();
    void pageSizeChoice();
    void volumeListKeepsOrderAndNeedsAFile();
    void volumeListCancelAndClear();
    void aboutShowsProductAndVersion();
    void aboutFallsBackToTheApplicationTitle();
    void waitWindowTerminateAndShowWait();
    void waitWindowShowsWhatItWasAsked_data();
    void waitWindowShowsWhatItWasAsked();
    void waitWindowStaysUsableUnderDisabledOwner();
    void waitWindowMinimizesWithOwner();
};

// The columns are the ODS read from the header, the entry the combo shows first, whether OK starts
// enabled, the entry to pick, whether to press OK, the result, and the hint's detected ODS.
void ChoiceDialogsTest::odsChoice_data() {
    QTest::addColumn<qint64>("current");
    QTest::addColumn<QString>("preselected");
    QTest::addColumn<bool>("okAtFirst");
    QTest::addColumn<QString>("pick");  // empty: keep the preselected entry
    QTest::addColumn<bool>("accept");
    QTest::addColumn<qint64>("expected");  // 0: cancelled
    QTest::addColumn<qint64>("detected");  // 0: the pages told nothing

    // A known version is preselected and OK starts enabled; an empty pick keeps it.
    QTest::newRow("known version confirmed") << qint64(ODS_FB_12_0) << "Firebird 3.0 (ODS 12.0)" << true << ""
                                             << true << qint64(ODS_FB_12_0) << qint64(0);
    QTest::newRow("known version replaced") << qint64(ODS_10_1) << "Firebird 1.5 (ODS 10.1)" << true
                                            << "Interbase 2020 (ODS 18.0)" << true << qint64(ODS_IB_18_0) << qint64(0);
    // ODS 13.0 without the Firebird flag is no version of the table: OK waits for a real choice.
    QTest::newRow("unknown version chosen") << qint64(MakeOds(0x000D, 0)) << "Choose proper version of ODS" << false
                                            << "Interbase 2009 (ODS 13.1)" << true << qint64(ODS_IB_13_1) << qint64(0);
    // Pressing Cancel yields no value, even after another version was picked.
    QTest::newRow("cancel") << qint64(ODS_FB_13_1) << "Firebird 5.0 (ODS 13.1)" << true
                            << "FB 1.0/IB 6.0 (ODS 10.0)" << false << qint64(0) << qint64(0);
    // A zeroed header: what the pages show is offered first, and taken only when confirmed.
    QTest::newRow("detected version offered") << qint64(0) << "Firebird 3.0 (ODS 12.0)" << true << "" << true
                                              << qint64(ODS_FB_12_0) << qint64(ODS_FB_12_0);
    QTest::newRow("detected version replaced") << qint64(0) << "Firebird 3.0 (ODS 12.0)" << true
                                               << "Firebird 2.5 (ODS 11.2)" << true << qint64(ODS_FB_11_2) << qint64(ODS_FB_12_0);
}

// Each row runs AskOds modally while the handler records what the dialog shows, then steps the
// combo and presses a button; the checks afterwards compare both the recorded view and the
// returned choice.
void ChoiceDialogsTest::odsChoice() {
    QFETCH(qint64, current);
    QFETCH(QString, preselected);
    QFETCH(bool, okAtFirst);
    QFETCH(QString, pick);
    QFETCH(bool, accept);
    QFETCH(qint64, expected);
    QFETCH(qint64, detected);
    // The hint stays empty unless the row gives a detected value, so only those rows expect the
    // extra "Detected" line in the message.
    DetectedChoice hint;
    if (detected) hint = {true, detected, "the pages' evidence"};

    QString title, message, shownFirst, lastEntry;
    int entries = 0;
    // The start values are the opposite of what the checks expect, so a dialog that never appeared
    // fails instead of passing.
    bool okFirst = !okAtFirst, okOnLastEntry = true, okAfterPick = false;
    WhenModal([&](QWidget* dialog) {
        title = dialog->windowTitle();
        message = dialog->findChild<QLabel*>("messageLabel")->text();
        auto* combo = dialog->findChild<QComboBox*>();
        QPushButton* ok = Button(dialog, "okButton");
        entries = combo->count();
        shownFirst = combo->currentText();
        lastEntry = combo->itemText(combo->count() - 1);
        okFirst = ok->isEnabled();
        // The last entry is the "Choose proper version of ODS" placeholder, which must leave OK
        // disabled whatever was shown before.
        combo->setCurrentIndex(combo->count() - 1);
        okOnLastEntry = ok->isEnabled();
        // An empty pick reselects the entry shown first, so confirming keeps the preselected or
        // detected version.
        combo->setCurrentIndex(combo->findText(pick.isEmpty() ? shownFirst : pick));
        okAfterPick = ok->isEnabled();
        QTest::mouseClick(accept ? ok : Button(dialog, "cancelButton"), Qt::LeftButton);
    });
    const auto chosen = AskOds(nullptr, current, hint);

    QCOMPARE(title, QString("Choose ODS"));
    // The message quotes the header's version as major.minor taken from current, not the detected
    // or chosen one.
    const QString words = QString("%1.%2").arg(OdsMajor(current)).arg(OdsMinor(current));
    QCOMPARE(message, "ODS version for this database set as " + words +
                          "\nYou can choose desired ODS version from the list below" +
                          (detected ? "\nDetected from the file's own pages: the pages' evidence" : ""));
    // There are twenty entries in every row, with the placeholder always last.
    QCOMPARE(entries, 20);
    QCOMPARE(lastEntry, QString("Choose proper version of ODS"));
    QCOMPARE(shownFirst, preselected);
    QCOMPARE(okFirst, okAtFirst);
    QVERIFY(!okOnLastEntry);
    QVERIFY(okAfterPick);
    if (expected == 0) {
        QVERIFY(!chosen.has_value());
    } else {
        QVERIFY(chosen.has_value());
        QCOMPARE(qint64(*chosen), expected);
    }
}

// The columns are the size read from the header, whether to ask, the entry shown first, the
// expected message, the pick (empty means cancel), the result, and the detected size for the hint.
void ChoiceDialogsTest::pageSizeChoice_data() {
    QTest::addColumn<uint>("read");
    QTest::addColumn<bool>("ask");
    QTest::addColumn<QString>("preselected");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("pick");  // empty: cancel
    QTest::addColumn<uint>("expected");
    QTest::addColumn<uint>("detected");  // 0: the pages told nothing

    const QString marked = "It is marked that database has \n8192 bytes page-size\nConfirm this value or choose another one.";
    const QString manual = "It seems that file is not valid database\nor header page is corrupted.\nPlease enter page size manually!";
    QTest::newRow("asked, valid size read") << 8192u << true << "8192" << marked << "8192" << 8192u << 0u;
    QTest::newRow("asked, other size chosen") << 8192u << true << "8192" << marked << "32768" << 32768u << 0u;
    // When the dialog is not told to ask, the 8192 read is ignored: the manual-entry message
    // appears and 1024 is preselected.
    QTest::newRow("not asked: size was not valid") << 8192u << false << "1024" << manual << "4096" << 4096u << 0u;
    // 3000 is not one of the six sizes offered, so it is handled like an unreadable size, with the
    // manual message and 1024 first.
    QTest::newRow("size read is no page size") << 3000u << true << "1024" << manual << "1024" << 1024u << 0u;
    QTest::newRow("size read is zero, cancel") << 0u << true << "1024" << manual << "" << 0u << 0u;
    const QString detected = manual + "\nDetected from the file's own pages: page size 16384: 9 of 9 sampled pages agree";
    // With nothing read and no ask, the detected 16384 is preselected and its evidence is appended
    // to the manual message.
    QTest::newRow("size detected, confirmed") << 0u << false << "16384" << detected << "16384" << 16384u << 16384u;
}

void ChoiceDialogsTest::pageSizeChoice() {
    QFETCH(uint, read);
    QFETCH(bool, ask);
    QFETCH(QString, preselected);
    QFETCH(QString, message);
    QFETCH(QString, pick);
    QFETCH(uint, expected);
    QFETCH(uint, detected);
    DetectedChoice hint;
    if (detected) hint = {true, detected, "page size 16384: 9 of 9 sampled pages agree"};

    QString title, shownMessage, shownFirst, okCaption, cancelCaption;
    QStringList offered;
    WhenModal([&](QWidget* dialog) {
        title = dialog->windowTitle();
        shownMessage = dialog->findChild<QLabel*>("messageLabel")->text();
        auto* combo = dialog->findChild<QComboBox*>();
        for (int i = 0; i < combo->count(); ++i) offered << combo->itemText(i);
        shownFirst = combo->currentText();
        okCaption = Button(dialog, "okButton")->text();
        cancelCaption = Button(dialog, "cancelButton")->text();
        // With no pick the combo stays as shown and Cancel is pressed, so the result must be
        // empty.
        if (!pick.isEmpty()) combo->setCurrentIndex(combo->findText(pick));
        QTest::mouseClick(Button(dialog, pick.isEmpty() ? "cancelButton" : "okButton"), Qt::LeftButton);
    });
    const auto chosen = AskPageSize(nullptr, read, ask, hint);

    QCOMPARE(title, QString("Set Page size"));
    // The same six powers of two are offered in every row, whatever size was read.
    QCOMPARE(offered, QStringList({"1024", "2048", "4096", "8192", "16384", "32768"}));
    QCOMPARE(okCaption, QString("Open"));
    QCOMPARE(cancelCaption, QString("Cancel"));
    QCOMPARE(shownFirst, preselected);
    QCOMPARE(shownMessage, message);
    if (expected == 0) {
        QVERIFY(!chosen.has_value());
    } else {
        QVERIFY(chosen.has_value());
        QCOMPARE(uint(*chosen), expected);
    }
}

// Three real files are written so the file chooser can select one; beyond existing, their bytes
// play no part.
void ChoiceDialogsTest::volumeListKeepsOrderAndNeedsAFile() {
    test::TempDir dir;
    const QString first = QString::fromStdString(dir.Write("base.gdb", {1, 2, 3}));
    const QString second = QString::fromStdString(dir.Write("base.gd1", {1}));
    const QString third = QString::fromStdString(dir.Write("base.gd2", {2}));

    QString title, chooserFolder;
    // The start values are the opposite of the expected ones, so a dialog that never ran fails
    // every check.
    bool okWithoutFiles = true, upAtTop = true, downAtBottom = true;
    QStringList afterAdding, afterUp, afterTop, afterDown, afterDuplicate, afterDelete;
    WhenModal([&](QWidget* modal) {
        auto* dialog = testing::ModalAs<VolumeListDialog>(modal);
        // A modal that is not the volume dialog is left alone, and every recorded value keeps its
        // failing start.
        if (!dialog) return;
        title = dialog->windowTitle();
        auto* list = dialog->findChild<QListWidget*>("volumeList");
        okWithoutFiles = Button(dialog, "okButton")->isEnabled();

        // The first file comes through the real chooser, which starts in the given folder.
        WhenModal(
            [&](QWidget* chooserWidget) {
                if (auto* chooser = testing::ModalAs<QFileDialog>(chooserWidget)) chooserFolder = chooser->directory().absolutePath();
                testing::ChooseFileInDialog(chooserWidget, first);
            },
            dialog);
        QTest::mouseClick(Button(dialog, "addFileButton"), Qt::LeftButton);
        // The other two files are added through AddFile directly, without the chooser.
        dialog->AddFile(second);
        dialog->AddFile(third);
        afterAdding = Rows(list);

        list->clearSelection();
        // Two clicks on Up move base.gd2 from index 2 to the top, where Up turns disabled.
        list->item(2)->setSelected(true);  // base.gd2
        QTest::mouseClick(Button(dialog, "moveUpButton"), Qt::LeftButton);
        afterUp = Rows(list);
        QTest::mouseClick(Button(dialog, "moveUpButton"), Qt::LeftButton);
        afterTop = Rows(list);
        upAtTop = Button(dialog, "moveUpButton")->isEnabled();

        list->clearSelection();
        // After those moves row 1 holds base.gdb; one click on Down moves it last, where Down
        // turns disabled.
        list->item(1)->setSelected(true);  // base.gdb
        QTest::mouseClick(Button(dialog, "moveDownButton"), Qt::LeftButton);
        afterDown = Rows(list);
        downAtBottom = Button(dialog, "moveDownButton")->isEnabled();

        // Adding base.gd1 again leaves the list unchanged instead of adding a second row.
        dialog->AddFile(second);
        afterDuplicate = Rows(list);

        list->clearSelection();
        // Deleting the top row leaves base.gd1 then base.gdb, and pressing OK returns them in that
        // order.
        list->item(0)->setSelected(true);  // base.gd2
        QTest::mouseClick(Button(dialog, "deleteButton"), Qt::LeftButton);
        afterDelete = Rows(list);
        QTest::mouseClick(Button(dialog, "okButton"), Qt::LeftButton);
    });
    // The temporary folder is passed as the chooser's starting folder, and the volumes come back
    // in the list's order, top to bottom.
    const auto volumes = AskVolumes(nullptr, dir.Path().string());

    QCOMPARE(title, QString("Open database"));
    QVERIFY(!okWithoutFiles);
    // The two paths are compared as QDir objects, so two spellings of the same folder still match.
    QCOMPARE(QDir(chooserFolder), QDir(QString::fromStdString(dir.Path().string())));
    QCOMPARE(afterAdding, QStringList({first, second, third}));
    QCOMPARE(afterUp, QStringList({first, third, second}));
    QCOMPARE(afterTop, QStringList({third, first, second}));
    QVERIFY(!upAtTop);
    QCOMPARE(afterDown, QStringList({third, second, first}));
    QVERIFY(!downAtBottom);
    QCOMPARE(afterDuplicate, afterDown);
    QCOMPARE(afterDelete, QStringList({second, first}));
    QVERIFY(volumes.has_value());
    QCOMPARE(*volumes, (std::vector<std::string>{second.toStdString(), first.toStdString()}));
}

// The paths need not exist, because AddFile takes them as given without a chooser.
void ChoiceDialogsTest::volumeListCancelAndClear() {
    bool okAfterClear = true;
    int rowsAfterClear = -1;
    WhenModal([&](QWidget* modal) {
        auto* dialog = testing::ModalAs<VolumeListDialog>(modal);
        if (!dialog) return;
        dialog->AddFile("/nowhere/a.gdb");
        dialog->AddFile("/nowhere/a.gd1");
        // Clear All empties the list and disables OK; the file added after it is then dropped by
        // Cancel, so AskVolumes returns no value.
        QTest::mouseClick(Button(dialog, "clearAllButton"), Qt::LeftButton);
        rowsAfterClear = dialog->findChild<QListWidget*>("volumeList")->count();
        okAfterClear = Button(dialog, "okButton")->isEnabled();
        dialog->AddFile("/nowhere/b.gdb");
        QTest::mouseClick(Button(dialog, "cancelButton"), Qt::LeftButton);
    });
    const auto volumes = AskVolumes(nullptr, "/");
    QCOMPARE(rowsAfterClear, 0);
    QVERIFY(!okAfterClear);
    QVERIFY(!volumes.has_value());
}

void ChoiceDialogsTest::aboutShowsProductAndVersion() {
    QString title;
    QStringList texts;
    WhenModal([&](QWidget* dialog) {
        title = dialog->windowTitle();
        for (auto* label : dialog->findChildren<QLabel*>()) texts << label->text();
        QTest::mouseClick(Button(dialog, "okButton"), Qt::LeftButton);
    });
    ShowAbout(nullptr);
    QCOMPARE(title, QString("About"));
    // Label texts are matched whole, so any extra text around the product name fails the check.
    QVERIFY(texts.contains("Tarnwidge Korvandel"));
    QVERIFY(texts.contains(QString("Version ") + KORVANDEL_VERSION + " " + KORVANDEL_BUILD_KIND));
    QVERIFY(texts.contains(KORVANDEL_COPYRIGHT));
    QVERIFY(texts.contains(QString::fromStdString(BuiltAboutInfo().comments)));
    // The version is the build's: the project's "major.minor.patch", and the build described after it.
    QVERIFY(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(KORVANDEL_VERSION).hasMatch());
    QVERIFY(!QString(KORVANDEL_BUILD_KIND).trimmed().isEmpty());
    QVERIFY(!BuiltAboutInfo().comments.empty());
}

void ChoiceDialogsTest::aboutFallsBackToTheApplicationTitle() {
    // What the box shows of a description: the product label, then the lines by name (empty: no such line).
    struct Case {
        const char* name;
        AboutInfo info;
        QString product;
        QString version;
        QString copyright;
        QString comments;
    };
    // The three cases cover an empty description, one without a product name, and a full one. A
    // missing product falls back to the application's title, while the other fields stay empty.
    const Case cases[] = {
        {"nothing known", {}, "Tarnwidge Korvandel", "", "", ""},
        {"no product name", {"", "2.3.4", "Debug Linux x86_64", "(c) T", "Reads files."}, "Tarnwidge Korvandel",
         "Version 2.3.4 Debug Linux x86_64", "(c) T", "Reads files."},
        {"all known", {"Other Name", "2.3.4", "Release", "(c) T", "Reads files."}, "Other Name", "Version 2.3.4 Release",
         "(c) T", "Reads files."},
    };
    for (const Case& c : cases) {
        QString product, version, copyright, comments;
        bool answered = false;
        WhenModal([&](QWidget* dialog) {
            // A missing label reads as an empty string, so an absent label and an empty one
            // compare alike.
            const auto text = [dialog](const char* label) {
                auto* l = dialog->findChild<QLabel*>(label);
                return l ? l->text() : QString();
            };
            product = text("productLabel");
            version = text("versionLabel");
            copyright = text("copyrightLabel");
            comments = text("commentsLabel");
            answered = true;
            QTest::mouseClick(Button(dialog, "okButton"), Qt::LeftButton);
        });
        ShowAbout(nullptr, c.info);
        // The answered flag catches a box that never appeared, which would otherwise pass the
        // first case with all four strings empty.
        QVERIFY2(answered, c.name);
        QCOMPARE(product, c.product);
        QCOMPARE(version, c.version);
        QCOMPARE(copyright, c.copyright);
        QCOMPARE(comments, c.comments);
    }
}

// WaitUi connects the services to the window, so the test can drive the wait from either side and
// watch both.
void ChoiceDialogsTest::waitWindowTerminateAndShowWait() {
    WaitUi ui;
    WaitWindow window(ui);
    ui.window = &window;

    window.Start("Extracting data", true, true);
    QVERIFY(window.isVisible());
    QVERIFY(!ui.TerminateRequested());
    // Pressing Terminate raises the request on the services.
    QTest::mouseClick(window.findChild<QPushButton*>("terminateButton"), Qt::LeftButton);
    QVERIFY(ui.TerminateRequested());

    // The window alone keeps the request; showing the wait through the services clears it.
    window.Finish();
    // Restarting through the window directly keeps the earlier request.
    window.Start("Extracting data", true, true);
    QVERIFY(ui.TerminateRequested());
    window.Finish();
    QVERIFY(!window.isVisible());
    // Starting through the services clears the request, then shows the window under the new title.
    ui.ShowWait("Extracting BLOB data", true, true);
    QVERIFY(!ui.TerminateRequested());
    QVERIFY(window.isVisible());
    QCOMPARE(window.windowTitle(), QString("Extracting BLOB data"));

    ui.SetWaitProgress(40);
    QCOMPARE(window.findChild<QProgressBar*>("waitProgress")->value(), 40);
    // The window's own close does not end what it waits for; the operation's end does.
    window.close();
    QVERIFY(window.isVisible());
    ui.CloseWait();
    QVERIFY(!window.isVisible());
}

// The please-wait label is 10 points with a progress bar and 12 without one.
void ChoiceDialogsTest::waitWindowShowsWhatItWasAsked_data() {
    QTest::addColumn<bool>("withProgress");
    QTest::addColumn<bool>("canTerminate");
    QTest::addColumn<int>("fontSize");
    QTest::newRow("progress and terminate") << true << true << 10;
    QTest::newRow("progress only") << true << false << 10;
    QTest::newRow("terminate only") << false << true << 12;
    QTest::newRow("neither") << false << false << 12;
}

void ChoiceDialogsTest::waitWindowShowsWhatItWasAsked() {
    QFETCH(bool, withProgress);
    QFETCH(bool, canTerminate);
    QFETCH(int, fontSize);
    test::ScriptedUi ui;
    WaitWindow window(ui);
    // Start from the opposite look, so that every part has to change.
    window.Start("before", !withProgress, !canTerminate);
    window.SetProgress(70);
    window.Start("Export structure", withProgress, canTerminate);

    auto* bar = window.findChild<QProgressBar*>("waitProgress");
    auto* terminate = window.findChild<QPushButton*>("terminateButton");
    auto* pleaseWait = window.findChild<QLabel*>("pleaseWaitLabel");
    QCOMPARE(pleaseWait->text(), QString("Please wait..."));
    QCOMPARE(pleaseWait->font().pointSize(), fontSize);
    QCOMPARE(window.findChild<QLabel*>("titleLabel")->text(), QString("Export structure"));
    QCOMPARE(bar->isVisible(), withProgress);
    // The first start set the bar to 70; the second start must reset it to zero.
    QCOMPARE(bar->value(), 0);
    QCOMPARE(terminate->isVisible(), canTerminate);
    // Terminate's visibility and enabled state both follow canTerminate.
    QCOMPARE(terminate->isEnabled(), canTerminate);
    QVERIFY(window.findChild<QPushButton*>("minimizeButton")->isVisible());
    window.Finish();
}

void ChoiceDialogsTest::waitWindowStaysUsableUnderDisabledOwner() {
    // Long operations disable the main window; Qt would take the wait window's "Terminate" with it.
    for (const bool disableFirst : {true, false}) {
        test::ScriptedUi ui;
        QWidget owner;
        owner.show();
        // The window is created with the owner as its Qt parent, so the owner deletes it at the
        // end of each pass.
        auto* window = new WaitWindow(ui, &owner);
        if (disableFirst) owner.setEnabled(false);
        window->Start("Extracting data", false, true);
        if (!disableFirst) owner.setEnabled(false);
        auto* terminate = window->findChild<QPushButton*>("terminateButton");
        QVERIFY2(terminate->isEnabled(), disableFirst ? "disabled before Start" : "disabled after Start");
        QTest::mouseClick(terminate, Qt::LeftButton);
        QVERIFY(ui.TerminateRequested());
        window->Finish();
        owner.setEnabled(true);
        // Re-enabling the owner after Finish leaves the wait window enabled as well.
        QVERIFY(window->isEnabled());
    }
}

// The Minimize button minimizes the owner together with the window, and RestoreWithOwner brings
// both back.
void ChoiceDialogsTest::waitWindowMinimizesWithOwner() {
    test::ScriptedUi ui;
    QWidget owner;
    owner.show();
    auto* window = new WaitWindow(ui, &owner);
    window->Start("Extracting data", true, true);
    QTest::mouseClick(window->findChild<QPushButton*>("minimizeButton"), Qt::LeftButton);
    QVERIFY(owner.isMinimized());
    QVERIFY(window->isMinimized());
    window->RestoreWithOwner();
    QVERIFY(!owner.isMinimized());
    QVERIFY(!window->isMinimized());

    // Ending the operation while minimized brings the program back.
    QTest::mouseClick(window->findChild<QPushButton*>("minimizeButton"), Qt::LeftButton);
    QVERIFY(owner.isMinimized());
    // Finish restores an owner that was minimized while the operation ran.
    window->Finish();
    QVERIFY(!owner.isMinimized());
}

KORVANDEL_SHELL_TEST_MAIN(ChoiceDialogsTest)
#include "choice_dialogs_test.moc"
