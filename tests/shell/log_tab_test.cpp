// The log viewer: what its status says for each kind of file, following a growing file, code pages, and
// the find with its history, options and "Search Text" dialog.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QtTest>
#include <fstream>

#include "modal_testing.h"
#include "common/messages.h"
#include "shell/log_tab.h"
#include "shell/window_texts.h"
#include "support/test_support.h"

using namespace korvandel;
using namespace korvandel::shell;

namespace {

void WriteFile(const std::string& path, const std::string& bytes, bool append = false) {
    std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    out << bytes;
}

const char* kLog =
    "Tarnwidge Korvandel [] started at 2026-12-13 08:00:00\r\n"
    "[1] 08:00:00.001 Info> Open database files: /data/a.fdb\r\n"
    "[2] 08:00:00.002 Error> Cannot read record for page:12; Rec:3; Rel:128\r\n"
    "[3] 08:00:00.003 Info> Opened in 1s \r\n"
    "[4] 08:00:00.004 Warning> error in lower case, and Errors as a longer word\r\n";

int EncodingIndex(const char* name) {
    for (std::size_t i = 0; i < text::kLogEncodings.size(); ++i) {
        if (std::string(text::kLogEncodings[i]) == name) return int(i);
    }
    return -1;
}

// A viewer showing kLog, as the find tests start.
struct ShownLog {
    test::TempDir dir;
    test::ScriptedUi ui;
    LogTab tab{ui};
    ShownLog() {
        const std::string log = dir.File("run.LOG");
        WriteFile(log, kLog);
        tab.OpenFile(QString::fromStdString(log));
    }
};

}  // namespace

class LogTabTest : public QObject {
    Q_OBJECT
private slots:
    void statusTellsWhatFileIsShown();
    void followsTheFileAsItGrows();
    void codePagesDecodeTheBytes();
    void controlsNameWhatDecodesOnThisPlatform();
    void findKeepsAHistoryOfTen();
    void findHonoursItsOptionsAndDirections();
    void notFoundWarnsAndLeavesNextDisabled();
    void findFirstProposesTheSelectionWhenTheComboIsEmpty();
    void searchTextDialogReturnsWhatWasChosen();
};

void LogTabTest::statusTellsWhatFileIsShown() {
    test::TempDir dir;
    test::ScriptedUi ui;
    LogTab tab(ui);
    QCOMPARE(tab.StatusText(), QString("no file selected..."));
    QVERIFY(!tab.ToolBarShown());

    const std::string missing = dir.File("missing.LOG");
    tab.OpenFile(QString::fromStdString(missing));
    QCOMPARE(tab.StatusText(), QString::fromStdString("The file \"" + missing + "\" is not exists..."));
    QVERIFY(tab.ToolBarShown());

    const std::string empty = dir.File("empty.LOG");
    WriteFile(empty, "");
    tab.OpenFile(QString::fromStdString(empty));
    QCOMPARE(tab.StatusText(), QString::fromStdString("The file \"" + empty + "\" is empty"));

    const std::string log = dir.File("run.LOG");
    WriteFile(log, kLog);
    tab.OpenFile(QString::fromStdString(log));
    QCOMPARE(tab.StatusText(), QString::fromStdString(log));
    QVERIFY(!tab.Viewer()->toPlainText().contains('\r'));
    QVERIFY(tab.Viewer()->toPlainText().contains("[3] 08:00:00.003 Info> Opened in 1s \n[4]"));
    QVERIFY(ui.errorBoxes.empty());
}

void LogTabTest::followsTheFileAsItGrows() {
    test::TempDir dir;
    test::ScriptedUi ui;
    LogTab tab(ui);
    const std::string log = dir.File("run.LOG");
    WriteFile(log, "");
    tab.OpenFile(QString::fromStdString(log));
    WriteFile(log, "[1] first\r\n", true);
    tab.CatchUp();
    QCOMPARE(tab.Viewer()->toPlainText(), QString("[1] first\n"));
    QCOMPARE(tab.StatusText(), QString::fromStdString(log));
    WriteFile(log, "[2] second\r\n", true);
    tab.CatchUp();
    QCOMPARE(tab.Viewer()->toPlainText(), QString("[1] first\n[2] second\n"));
    // A file that was cut is read again from its start, not appended to.
    WriteFile(log, "[1] new\r\n");
    tab.CatchUp();
    QCOMPARE(tab.Viewer()->toPlainText(), QString("[1] new\n"));
    // Once the file is gone, Refresh says so; a new file is read anew.
    std::filesystem::remove(log);
    tab.Reload();
    QVERIFY(tab.StatusText().endsWith("is not exists..."));
    WriteFile(log, "[1] back\r\n");
    tab.Reload();
    QCOMPARE(tab.Viewer()->toPlainText(), QString("[1] back\n"));
}

void LogTabTest::codePagesDecodeTheBytes() {
    test::TempDir dir;
    test::ScriptedUi ui;
    LogTab tab(ui);
    const std::string log = dir.File("run.LOG");
    struct Case {
        const char* encoding;
        std::string bytes;
        QString shown;
    };
    const Case cases[] = {
        {"Windows-1251", "\xcf\xf0\xe8\xe2\xe5\xf2", QString::fromUtf8("Привет")},
        {"KOI8-R", "\xf0\xd2\xc9\xd7\xc5\xd4", QString::fromUtf8("Привет")},
        {"IBM-850", "\x81\x82", QString::fromUtf8("üé")},
        {"US-Canada", "\xc8\x85\x93\x93\x96", "Hello"},  // EBCDIC
        {"UTF-16 LE", std::string("H\0i\0", 4), "Hi"},
        {"UTF-16 BE", std::string("\0H\0i", 4), "Hi"},
    };
    for (const Case& c : cases) {
        WriteFile(log, c.bytes);
        tab.OpenFile(QString::fromStdString(log));
        const int index = EncodingIndex(c.encoding);
        QVERIFY2(index >= 0, c.encoding);
        tab.SetEncoding(index);
        QCOMPARE(tab.Viewer()->toPlainText(), c.shown);
    }
    // "RTF/UTF8" reads UTF-8 whatever the list says, and locks the list.
    WriteFile(log, "Gr\xc3\xbc\xc3\x9f" "e");
    tab.SetEncoding(EncodingIndex("Windows-1251"));
    tab.SetUtf8(true);
    QCOMPARE(tab.Viewer()->toPlainText(), QString::fromUtf8("Grüße"));
    QVERIFY(!tab.findChildren<QComboBox*>().front()->isEnabled() || !tab.findChildren<QComboBox*>().back()->isEnabled());
    tab.SetUtf8(false);
    QCOMPARE(tab.Viewer()->toPlainText(), QString::fromUtf8("GrГјГџe"));
}

void LogTabTest::controlsNameWhatDecodesOnThisPlatform() {
    test::TempDir dir;
    test::ScriptedUi ui;
    LogTab tab(ui);
    const std::string log = dir.File("run.LOG");
    auto* utf8 = tab.findChild<QAction*>("acUtf8");
    auto* list = tab.findChild<QComboBox*>("cbEncoding");
    QVERIFY(utf8 && list);
    QCOMPARE(utf8->text(), QString("UTF-8"));
    // The entries keep their places (the place is what a choice is); those named after the other platform's
    // desktop now name the code page that reads them, and read in it: 0x80 is the euro sign only in
    // CP1252, 0x9B the cent sign only in CP437.
    QCOMPARE(list->count(), int(text::kLogEncodings.size()));
    struct Case {
        const char* product;
        const char* shown;
        std::string bytes;
        QString text;
    };
    const Case cases[] = {
        {"ANSI (Windows)", "Western (CP1252)", "\x80\x9c", QString::fromUtf8("€œ")},
        {"OEM (DOS)", "DOS (CP437)", "\x9b\xe1", QString::fromUtf8("¢ß")},
        {"US OEM", "US DOS (CP437)", "\x9b\xe1", QString::fromUtf8("¢ß")},
    };
    for (const Case& c : cases) {
        const int index = EncodingIndex(c.product);
        QVERIFY2(index >= 0, c.product);
        QCOMPARE(list->itemText(index), QString(c.shown));
        WriteFile(log, c.bytes);
        tab.OpenFile(QString::fromStdString(log));
        tab.SetEncoding(index);
        QCOMPARE(tab.Viewer()->toPlainText(), c.text);
    }
    QCOMPARE(list->itemText(EncodingIndex("Windows-1251")), QString("Windows-1251"));  // a code page's own name stays
    for (int i = 0; i < list->count(); ++i) {
        for (const char* foreign : {"ANSI", "OEM", "RTF"}) {
            QVERIFY2(!list->itemText(i).contains(foreign), qPrintable(list->itemText(i)));
        }
    }
}

void LogTabTest::findKeepsAHistoryOfTen() {
    ShownLog shown;
    LogTab& tab = shown.tab;
    QCOMPARE(tab.History(), QStringList{"ERROR"});

    QVERIFY(tab.Search({"Info>", false, false, false}));
    QCOMPARE(tab.History(), (QStringList{"Info>", "ERROR"}));
    for (int i = 0; i < 10; ++i) tab.Search({QString("word%1").arg(i), false, false, false});
    QStringList expected;
    for (int i = 9; i >= 0; --i) expected << QString("word%1").arg(i);
    QCOMPARE(tab.History(), expected);
    // An old text searched again moves to the top, once.
    tab.Search({"word3", false, false, false});
    QCOMPARE(tab.History().size(), 10);
    QCOMPARE(tab.History().front(), QString("word3"));
    QCOMPARE(tab.History().count("word3"), 1);
}

void LogTabTest::findHonoursItsOptionsAndDirections() {
    ShownLog shown;
    LogTab& tab = shown.tab;
    const QString text = tab.Viewer()->toPlainText();
    const auto at = [&] { return tab.Viewer()->textCursor().selectionStart(); };

    // Case-insensitive, forward from the start: the first "error" is the banner-free "Error>" line.
    QVERIFY(tab.Search({"error", false, false, false}));
    QCOMPARE(at(), int(text.indexOf("Error>")));
    QVERIFY(tab.FindNext());
    QCOMPARE(at(), int(text.indexOf("error in lower")));
    QVERIFY(tab.FindNext());
    QCOMPARE(at(), int(text.indexOf("Errors")));
    QVERIFY(tab.FindPrevious());
    QCOMPARE(at(), int(text.indexOf("error in lower")));

    // Case-sensitive and whole words: only the lower-case word stands alone.
    QTextCursor start(tab.Viewer()->document());
    tab.Viewer()->setTextCursor(start);
    QVERIFY(tab.Search({"error", true, true, false}));
    QCOMPARE(at(), int(text.indexOf("error in lower")));
    // Next drops "whole words" but keeps the case: "Errors" does not match "error", nothing further.
    QVERIFY(!tab.FindNext());

    // Backward from the end.
    QTextCursor end(tab.Viewer()->document());
    end.movePosition(QTextCursor::End);
    tab.Viewer()->setTextCursor(end);
    QVERIFY(tab.Search({"Info>", true, false, true}));
    QCOMPARE(at(), int(text.lastIndexOf("Info>")));
}

void LogTabTest::notFoundWarnsAndLeavesNextDisabled() {
    ShownLog shown;
    LogTab& tab = shown.tab;
    const test::ScriptedUi& ui = shown.ui;

    QVERIFY(!tab.FindNextEnabled());
    QVERIFY(!tab.Search({"no such words", false, false, false}));
    QCOMPARE(ui.warningBoxes, std::vector<std::string>{"Search string not found"});
    QVERIFY(!tab.FindNextEnabled());

    QVERIFY(tab.Search({"Opened", false, false, false}));
    QVERIFY(tab.FindNextEnabled());
    // Typing in the combo disables next and previous until the next search.
    QTest::keyClicks(tab.SearchCombo()->lineEdit(), "x");
    QVERIFY(!tab.FindNextEnabled());
    // Enter searches with what the combo holds and the remembered options.
    tab.SearchCombo()->setEditText("Warning>");
    QTest::keyClick(tab.SearchCombo()->lineEdit(), Qt::Key_Return);
    QVERIFY(tab.FindNextEnabled());
    QCOMPARE(tab.Viewer()->textCursor().selectedText(), QString("Warning>"));
    QCOMPARE(tab.History().front(), QString("Warning>"));
    // An empty text searches nothing and warns of nothing.
    const auto warned = ui.warningBoxes.size();
    QVERIFY(!tab.Search({"", false, false, false}));
    QCOMPARE(ui.warningBoxes.size(), warned);
}

void LogTabTest::findFirstProposesTheSelectionWhenTheComboIsEmpty() {
    ShownLog shown;
    LogTab& tab = shown.tab;
    std::vector<QString> proposed;
    std::optional<SearchRequest> answer;
    tab.SetSearchDialog([&](const SearchRequest& p) {
        proposed.push_back(p.text);
        return answer;
    });

    tab.FindFirst();  // the combo holds "ERROR": that is proposed; cancelled, nothing happens
    QCOMPARE(proposed.back(), QString("ERROR"));
    QVERIFY(!tab.FindNextEnabled());

    const QString text = tab.Viewer()->toPlainText();
    QTextCursor selection(tab.Viewer()->document());
    selection.setPosition(int(text.indexOf("Cannot read")));
    selection.setPosition(int(text.indexOf("Cannot read")) + 11, QTextCursor::KeepAnchor);
    tab.Viewer()->setTextCursor(selection);
    tab.SearchCombo()->setEditText("");
    answer = SearchRequest{"Opened", false, false, false};
    tab.FindFirst();
    QCOMPARE(proposed.back(), QString("Cannot read"));
    QCOMPARE(tab.Viewer()->textCursor().selectedText(), QString("Opened"));
    QCOMPARE(tab.History().front(), QString("Opened"));

    // Enter on an empty combo opens the dialog too.
    tab.SearchCombo()->setEditText("");
    answer.reset();
    const auto asked = proposed.size();
    QTest::keyClick(tab.SearchCombo()->lineEdit(), Qt::Key_Return);
    QCOMPARE(proposed.size(), asked + 1);
}

void LogTabTest::searchTextDialogReturnsWhatWasChosen() {
    FindTextDialog dialog({"ERROR", true, false, false});
    QCOMPARE(dialog.windowTitle(), QString("Search Text"));
    QCOMPARE(dialog.TextEdit()->text(), QString("ERROR"));
    dialog.TextEdit()->setText("Rel:128");
    QCheckBox* whole = nullptr;
    for (auto* box : dialog.findChildren<QCheckBox*>()) {
        if (box->text() == "Whole words only") whole = box;
    }
    QVERIFY(whole);
    whole->setChecked(true);
    for (auto* radio : dialog.findChildren<QRadioButton*>()) {
        if (radio->text() == "&Backward") radio->setChecked(true);
    }
    const SearchRequest r = dialog.Request();
    QCOMPARE(r.text, QString("Rel:128"));
    QVERIFY(r.caseSensitive);
    QVERIFY(r.wholeWords);
    QVERIFY(r.backward);
}

KORVANDEL_SHELL_TEST_MAIN(LogTabTest)
#include "log_tab_test.moc"
