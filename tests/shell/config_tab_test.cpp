// The Configuration tab: every option of the option table has its control with its caption, and every
// control writes its own option at once, with the enabling rules between them.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>
#include <cstring>

#include "modal_testing.h"
#include "shell/config_tab.h"
#include "support/test_support.h"

using namespace korvandel;
using namespace korvandel::shell;

class ConfigTabTest : public QObject {
    Q_OBJECT
private slots:
    void everyOptionHasItsControlAndCaption();
    void eachBoxWritesItsOwnOption();
    void numberFieldsTakeDigitsOnly();
    void dependentControlsFollowTheirBox();
    void reloadShowsOptionsChangedElsewhere();
};

void ConfigTabTest::everyOptionHasItsControlAndCaption() {
    test::TestContext tc;
    ConfigTab tab(tc.Ctx());
    const QList<QLabel*> labels = tab.findChildren<QLabel*>();
    for (const OptionInfo& row : OptionTable()) {
        if (std::strcmp(row.control, "lbCommitRecords") == 0) {
            QVERIFY(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == row.caption; }));
            continue;
        }
        QWidget* control = tab.Control(row.control);
        QVERIFY2(control, row.control);
        if (auto* box = qobject_cast<QCheckBox*>(control)) QCOMPARE(box->text(), QString(row.caption));
        if (auto* group = qobject_cast<QGroupBox*>(control)) QCOMPARE(group->title(), QString(row.caption));
        if (qobject_cast<QLineEdit*>(control) || qobject_cast<QDateEdit*>(control)) {
            if (*row.caption == '\0') continue;
            QVERIFY2(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == row.caption; }),
                     row.caption);
        }
    }
}

void ConfigTabTest::eachBoxWritesItsOwnOption() {
    test::TestContext tc;
    Options& o = tc.Opts();
    ConfigTab tab(tc.Ctx());
    QSignalSpy relations(&tab, &ConfigTab::relationListChanged);
    QSignalSpy actions(&tab, &ConfigTab::actionsChanged);
    QSignalSpy generators(&tab, &ConfigTab::generatorsChanged);
    QSignalSpy view(&tab, &ConfigTab::databaseViewChanged);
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
        const Options before = o;
        box->setEnabled(true);
        box->click();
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
    charset->setCurrentIndex(3);
    QCOMPARE(o.dataCharset, 3);
    QCOMPARE(view.count(), 2);
    auto* minimum = qobject_cast<QDateEdit*>(tab.Control("edMinDT"));
    QVERIFY(minimum);
    QCOMPARE(minimum->date(), QDate(100, 1, 1));
    minimum->setDate(QDate(1900, 2, 3));
    QCOMPARE(o.minDT, (CalendarDate{1900, 2, 3}));
    auto* isql = qobject_cast<QLineEdit*>(tab.Control("edPathToISQL"));
    QVERIFY(isql);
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
    QCOMPARE(o.ManualSlotCount(), 12);
    slotEdit->clear();
    QCOMPARE(o.ManualSlotCount(), 0);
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
    tab.Reload();
    QVERIFY(qobject_cast<QCheckBox*>(tab.Control("cbQuoteNames"))->isChecked());
    QCOMPARE(qobject_cast<QLineEdit*>(tab.Control("edCommitCnt"))->text(), QString("42"));
    QCOMPARE(qobject_cast<QLineEdit*>(tab.Control("edDestinationPassword"))->echoMode(), QLineEdit::Password);
    QCOMPARE(tc.Opts().destinationPassword, std::string("Other-Pass"));
    QCOMPARE(relations.count(), 0);  // showing a value is not changing it
}

KORVANDEL_SHELL_TEST_MAIN(ConfigTabTest)
#include "config_tab_test.moc"
