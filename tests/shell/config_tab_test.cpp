// The Configuration tab: every option of the option table has its control with its caption (in this
// platform's words where the product's were another's), every control writes its own option at once, with
// the enabling rules between them, and a first start shows the defaults.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>
#include <cstring>
#include <functional>

#include "extract/data_preview.h"
#include "modal_testing.h"
#include "shell/config_tab.h"
#include "shell/preview_page.h"
#include "shell/settings.h"
#include "shell/window_texts.h"
#include "support/test_support.h"

using namespace korvandel;
using namespace korvandel::shell;

// Each slot builds its own test context and tab, so options changed in one slot never reach
// another. The tab reads and writes the options held by that context, which the slots reach
// through tc.Opts().
class ConfigTabTest : public QObject {
    Q_OBJECT
private slots:
    void everyOptionHasItsControlAndCaption();
    void controlsUseThisPlatformsWords();
    void eachBoxWritesItsOwnOption();
    void numberFieldsTakeDigitsOnly();
    void everyNumberFieldTakesOnlyDigitsAndControlKeys();
    void firstStartShowsTheDefaults();
    void dependentControlsFollowTheirBox();
    void reloadShowsOptionsChangedElsewhere();
};

void ConfigTabTest::everyOptionHasItsControlAndCaption() {
    test::TestContext tc;
    ConfigTab tab(tc.Ctx());
    // Labels are collected once, because an option shown by a separate label is matched by its
    // text, not by a control name.
    const QList<QLabel*> labels = tab.findChildren<QLabel*>();
    for (const OptionInfo& row : OptionTable()) {
        const QString caption = text::OnThisPlatform(row.caption);
        // The commit-records row names a label rather than an input, so only a label with the
        // row's caption is looked for and the control lookup is skipped.
        if (std::strcmp(row.control, "lbCommitRecords") == 0) {
            QVERIFY(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == caption; }));
            continue;
        }
        QWidget* control = tab.Control(row.control);
        // A null control fails with the row's control name as the message, which shows which
        // option row has no widget.
        QVERIFY2(control, row.control);
        // Check boxes and group boxes carry the caption themselves; line and date edits are
        // checked through a separate label below.
        if (auto* box = qobject_cast<QCheckBox*>(control)) QCOMPARE(box->text(), caption);
        if (auto* group = qobject_cast<QGroupBox*>(control)) QCOMPARE(group->title(), caption);
        if (qobject_cast<QLineEdit*>(control) || qobject_cast<QDateEdit*>(control)) {
            // A row with an empty caption has no label to find, so only the control's presence is
            // checked for it.
            if (*row.caption == '\0') continue;
            QVERIFY2(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == caption; }),
                     row.caption);
        }
    }
}

void ConfigTabTest::controlsUseThisPlatformsWords() {
    test::TestContext tc;
    ConfigTab tab(tc.Ctx());
    // Every text the tab shows, the list entries included.
    QStringList shown;
    for (auto* l : tab.findChildren<QLabel*>()) shown << l->text();
    for (auto* b : tab.findChildren<QAbstractButton*>()) shown << b->text();
    for (auto* g : tab.findChildren<QGroupBox*>()) shown << g->title();
    auto* charset = qobject_cast<QComboBox*>(tab.Control("cbDataCharset"));
    QVERIFY(charset);
    for (int i = 0; i < charset->count(); ++i) shown << charset->itemText(i);
    for (const QString& t : shown) {
        // Matching ignores case, so "Registry" or "oem" in any caption fails just the same, with
        // the offending text as the message.
        for (const char* foreign : {".exe", "_CHARSET", "ANSI", "OEM", "registry", "font charset"}) {
            QVERIFY2(!t.contains(foreign, Qt::CaseInsensitive), qPrintable(t));
        }
    }
    QVERIFY(shown.contains("Path to isql (isql-fb)"));
    QVERIFY(shown.contains("Preview text encoding:"));

    // The preview charsets keep their order (the stored option is the place in the list), each named by
    // the code page its text is read in, or as shown unconverted.
    const auto& sets = DataCharsets();
    QCOMPARE(charset->count(), int(sets.size()));
    QCOMPARE(charset->itemText(0), QString("Western (CP1252)"));
    for (int i = 0; i < charset->count(); ++i) {
        const DataCharset& set = sets[std::size_t(i)];
        // A set with a nonzero code page must show it in brackets, e.g. "(1251)" inside "Cyrillic
        // (CP1251)"; a zero code page must read "no conversion" instead.
        const QString expected = set.codePage ? QString("(%1)").arg(set.codePage) : QString("no conversion");
        QVERIFY2(charset->itemText(i).contains(expected), qPrintable(charset->itemText(i)));
        // findText returns the first entry with that text, so getting back i for every i proves
        // that no earlier entry carries the same words.
        QVERIFY2(charset->findText(charset->itemText(i)) == i, qPrintable(charset->itemText(i)));  // no two alike
    }
    // The choice is written at once, with no apply step, so the option reads 15 straight after the
    // index changes.
    charset->setCurrentIndex(15);
    QCOMPARE(charset->currentText(), QString("Cyrillic (CP1251)"));
    QCOMPARE(tc.Opts().dataCharset, 15);
    // The Preview Data page offers the same list, each entry carrying its set's number.
    PreviewDataPage preview(tc.Ctx());
    auto* previewList = preview.findChild<QComboBox*>("cbDataCharset");
    QVERIFY(previewList);
    QCOMPARE(previewList->count(), charset->count());
    for (int i = 0; i < previewList->count(); ++i) {
        QCOMPARE(previewList->itemText(i), charset->itemText(i));
        // The page's entries keep the set's number as item data, while the option stays a list
        // place; both are checked for the same i.
        QCOMPARE(previewList->itemData(i).toInt(), sets[std::size_t(i)].number);
    }
    QCOMPARE(previewList->currentIndex(), 15);

    // The isql file dialog asks for this platform's program.
    auto* browse = tab.findChild<QPushButton*>("btPathToISQL");
    QVERIFY(browse);
    // The answer queued here is returned by the next file request, so clicking Browse both records
    // the dialog's title and writes the chosen path into pathToISQL.
    tc.Ui().fileAnswers = {std::string("/usr/bin/isql-fb")};
    browse->click();
    QCOMPARE(tc.Ui().fileRequests.size(), std::size_t{1});
    QCOMPARE(tc.Ui().fileRequests[0].title, std::string("Point to isql (isql-fb)"));
    QCOMPARE(tc.Opts().pathToISQL, std::string("/usr/bin/isql-fb"));
}

void ConfigTabTest::eachBoxWritesItsOwnOption() {
    test::TestContext tc;
    Options& o = tc.Opts();
    ConfigTab tab(tc.Ctx());
    // Four spies count the tab's signals while every box below is clicked once; only a box tied to
    // a signal may raise it.
    QSignalSpy relations(&tab, &ConfigTab::relationListChanged);
    QSignalSpy actions(&tab, &ConfigTab::actionsChanged);
    QSignalSpy generators(&tab, &ConfigTab::generatorsChanged);
    QSignalSpy view(&tab, &ConfigTab::databaseViewChanged);
    // Each entry pairs a control name with a pointer to the bool option it must write, so one loop
    // can check all twenty-one boxes.
    const std::pair<const char*, bool Options::*> boxes[] = {
        {"cbLogNullingFields", &Options::logNullingFields},
        {"cbLogRecordsErrors", &Options::logRecordsErrors},
        {"cbHideWrongTr", &Options::hideWrongTr},
        {"cbShowAllRels", &Options::showAllRels},
        {"cbInvokeDialogOnDBOpen", &Options::invokeDialogOnDBOpen},
        {"cbExportUTF8", &Options::exportUTF8},
        {"cbManualSetMaxPageSlotCount", &Options::manualSetMaxPageSlotCount},
        {"cbAllowSelectDstDBBeforeSrc", &Options::allowSelectDstDBBeforeSrc},
        {"cbTrimRDBDescFC", &Options::trimRDBDescFC},
        {"cbSubstituteDefaultValuesForNullFields", &Options::substituteDefaultValuesForNullFields},
        {"cbSubstOnlyNotNullDefaults", &Options::substOnlyNotNullDefaults},
        {"cbOldVersions", &Options::oldVersions},
        {"cbDeleted", &Options::deleted},
        {"cbNormal", &Options::normal},
        {"cbCorrectWrongDateTime", &Options::correctWrongDateTime},
        {"cbInsertUnknownFields", &Options::insertUnknownFields},
        {"cbLogDeletedFlds", &Options::logDeletedFlds},
        {"cbDoNotCreateDDL", &Options::doNotCreateDDL},
        {"cbQuoteNames", &Options::quoteNames},
        {"cb32bitGens", &Options::gens32bit},
        {"cbAutorefresh", &Options::autorefresh},
    };
    for (const auto& [name, member] : boxes) {
        auto* box = qobject_cast<QCheckBox*>(tab.Control(name));
        QVERIFY2(box, name);
        QCOMPARE(box->isChecked(), o.*member);
        // A full copy of the options taken before the click, so that each other box's option can
        // be compared with its old value.
        const Options before = o;
        // Some boxes stay disabled until another box is on, and Qt's click() does nothing on a
        // disabled button, so each box is enabled first.
        box->setEnabled(true);
        box->click();
        // One click must flip exactly this option, whatever its starting value.
        QVERIFY2(o.*member == !(before.*member), name);
        // Nothing else moved.
        for (const auto& [otherName, other] : boxes) {
            if (other != member) QVERIFY2(o.*other == before.*other, otherName);
        }
    }
    QCOMPARE(relations.count(), 2);  // "Show all" and "Quote Names"
    QCOMPARE(actions.count(), 1);    // "Allow connection ... before opening corrupted"
    QCOMPARE(generators.count(), 1); // "32bit generators"
    QCOMPARE(view.count(), 1);       // "Auto-refresh data in grid"
    QCOMPARE(o.RecordVersionFlags(), 3);  // normal off, old versions and deleted on

    auto* charset = qobject_cast<QComboBox*>(tab.Control("cbDataCharset"));
    QVERIFY(charset && charset->count() > 3);
    // Index 3 is written as 3, and the change also raises databaseViewChanged, taking its count
    // from 1 to 2.
    charset->setCurrentIndex(3);
    QCOMPARE(o.dataCharset, 3);
    QCOMPARE(view.count(), 2);
    auto* minimum = qobject_cast<QDateEdit*>(tab.Control("edMinDT"));
    QVERIFY(minimum);
    // The minimum date starts at 1 January of year 100, and a new date is written to minDT as
    // year, month and day.
    QCOMPARE(minimum->date(), QDate(100, 1, 1));
    minimum->setDate(QDate(1900, 2, 3));
    QCOMPARE(o.minDT, (CalendarDate{1900, 2, 3}));
    auto* isql = qobject_cast<QLineEdit*>(tab.Control("edPathToISQL"));
    QVERIFY(isql);
    // Text typed into the path field is written as it stands, with no browsing needed.
    isql->setText("/usr/bin/isql-fb");
    QCOMPARE(o.pathToISQL, std::string("/usr/bin/isql-fb"));
}

void ConfigTabTest::numberFieldsTakeDigitsOnly() {
    test::TestContext tc;
    Options& o = tc.Opts();
    ConfigTab tab(tc.Ctx());
    auto* commit = qobject_cast<QLineEdit*>(tab.Control("edCommitCnt"));
    QVERIFY(commit);
    QCOMPARE(commit->text(), QString("1000"));
    commit->clear();
    // keyClicks sends the characters one at a time; the letter and the minus are refused, which
    // leaves "250", and this is written as 250 at once.
    QTest::keyClicks(commit, "2a5-0");
    QCOMPARE(commit->text(), QString("250"));
    QCOMPARE(o.commitCnt, 250);
    commit->clear();
    QCOMPARE(o.commitCnt, 1000);  // an empty field is no number: the default stands

    auto* slotEdit = qobject_cast<QLineEdit*>(tab.Control("edManualSetMaxPageSlotCount"));
    auto* slotBox = qobject_cast<QCheckBox*>(tab.Control("cbManualSetMaxPageSlotCount"));
    QVERIFY(slotEdit && slotBox);
    slotBox->setChecked(true);
    slotEdit->clear();
    QTest::keyClicks(slotEdit, "x12");
    // The box is checked first so that the field is in use; the refused x leaves 12.
    QCOMPARE(o.ManualSlotCount(), 12);
    slotEdit->clear();
    // An empty slot field reads as 0, while an empty commit field falls back to 1000 above.
    QCOMPARE(o.ManualSlotCount(), 0);
}

void ConfigTabTest::everyNumberFieldTakesOnlyDigitsAndControlKeys() {
    test::TestContext tc;
    Options& o = tc.Opts();
    ConfigTab tab(tc.Ctx());
    struct Case {
        const char* field;
        const char* box;  // the box that enables the field, or none
        // Each case reads its option through a lambda, so the value is taken after typing rather
        // than when the table is built.
        std::function<int()> option;
    };
    const Case cases[] = {
        {"edCommitCnt", nullptr, [&] { return o.commitCnt; }},
        {"edTrimRDBDescFC", "cbTrimRDBDescFC", [&] { return o.trimRDBDescFCLimit; }},
        {"edManualSetMaxPageSlotCount", "cbManualSetMaxPageSlotCount", [&] { return o.ManualSlotCount(); }},
    };
    for (const Case& c : cases) {
        // A field tied to a box is disabled until the box is on, so the box is checked before the
        // field is looked up and required to be enabled.
        if (c.box) qobject_cast<QCheckBox*>(tab.Control(c.box))->setChecked(true);
        auto* edit = qobject_cast<QLineEdit*>(tab.Control(c.field));
        QVERIFY2(edit && edit->isEnabled(), c.field);
        edit->clear();
        // Letters, the space, the dot and both signs are refused, so "4x 0.-7+e" becomes "407".
        QTest::keyClicks(edit, "4x 0.-7+e");
        QCOMPARE(edit->text(), QString("407"));
        // Control keys still edit: Backspace takes the last digit, Home and Delete the first.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClicks(edit, "9");
        // Traced: "407", then Backspace gives "40", Home and Delete give "0", and End followed by
        // 9 gives "09", which the option reads as 9.
        QCOMPARE(edit->text(), QString("09"));
        QVERIFY2(c.option() == 9, c.field);
    }
}

void ConfigTabTest::firstStartShowsTheDefaults() {
    test::TestContext tc;
    Options& o = tc.Opts();
    // What a run with other values left in the options would show, were they not replaced.
    o.pathToISQL = "/opt/other/isql";
    o.commitCnt = 5;
    test::TempDir dir;
    QSettings empty(QString::fromStdString(dir.File("settings.ini")), QSettings::IniFormat);
    Places places;
    // Loading an empty settings file returns no error and puts the defaults back over the 5 and
    // the other path set above, and the tab must then show those defaults.
    QCOMPARE(LoadSettings(empty, o, places, PasswordVault(QString::fromStdString(dir.File("settings.key")))), std::nullopt);
    ConfigTab tab(tc.Ctx());
    QCOMPARE(qobject_cast<QLineEdit*>(tab.Control("edCommitCnt"))->text(), QString("1000"));
    QCOMPARE(qobject_cast<QLineEdit*>(tab.Control("edPathToISQL"))->text(), QString("isql-fb"));
    for (const char* on : {"cbHideWrongTr", "cbLogRecordsErrors"}) {
        QVERIFY2(qobject_cast<QCheckBox*>(tab.Control(on))->isChecked(), on);
    }
    // A date is recovered as stored unless the user asks for it to be moved.
    for (const char* off : {"cbCorrectWrongDateTime", "cbLogNullingFields", "cbShowAllRels", "cbOldVersions",
                            "cbManualSetMaxPageSlotCount"}) {
        QVERIFY2(!qobject_cast<QCheckBox*>(tab.Control(off))->isChecked(), off);
    }
}

void ConfigTabTest::dependentControlsFollowTheirBox() {
    test::TestContext tc;
    ConfigTab tab(tc.Ctx());
    const std::pair<const char*, const char*> pairs[] = {
        {"cbTrimRDBDescFC", "edTrimRDBDescFC"},
        {"cbSubstituteDefaultValuesForNullFields", "cbSubstOnlyNotNullDefaults"},
        {"cbCorrectWrongDateTime", "gbLimitTimeStamps"},
        {"cbManualSetMaxPageSlotCount", "edManualSetMaxPageSlotCount"},
    };
    for (const auto& [boxName, dependentName] : pairs) {
        auto* box = qobject_cast<QCheckBox*>(tab.Control(boxName));
        QWidget* dependent = tab.Control(dependentName);
        QVERIFY2(box && dependent, boxName);
        // True, false, true checks both directions whatever the box's starting state, and also
        // that the dependent control comes back after being turned off.
        for (bool on : {true, false, true}) {
            box->setChecked(on);
            QVERIFY2(dependent->isEnabled() == on, dependentName);
        }
    }
}

void ConfigTabTest::reloadShowsOptionsChangedElsewhere() {
    test::TestContext tc;
    ConfigTab tab(tc.Ctx());
    QSignalSpy relations(&tab, &ConfigTab::relationListChanged);
    tc.Opts().quoteNames = true;
    tc.Opts().commitCnt = 42;
    tc.Opts().destinationPassword = "Other-Pass";
    // Reload fills the controls from the options changed directly above, without a click on any of
    // them.
    tab.Reload();
    QVERIFY(qobject_cast<QCheckBox*>(tab.Control("cbQuoteNames"))->isChecked());
    QCOMPARE(qobject_cast<QLineEdit*>(tab.Control("edCommitCnt"))->text(), QString("42"));
    // After a reload the password is still shown masked, and the option keeps its text unchanged.
    QCOMPARE(qobject_cast<QLineEdit*>(tab.Control("edDestinationPassword"))->echoMode(), QLineEdit::Password);
    QCOMPARE(tc.Opts().destinationPassword, std::string("Other-Pass"));
    QCOMPARE(relations.count(), 0);  // showing a value is not changing it
}

KORVANDEL_SHELL_TEST_MAIN(ConfigTabTest)
#include "config_tab_test.moc"
