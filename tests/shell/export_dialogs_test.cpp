// The export's dialogs on their own: which boxes of "Export option" can be chosen in which state and what
// it hands back, the start page and the grey buttons of "Please confirm", and the confirmed pick of
// "Export Table Data".
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "shell/export_data_dialog.h"
#include "shell/export_texts.h"
#include "shell/ext_proc_dialog.h"
#include "shell/extract_table_dialog.h"
#include "modal_testing.h"

using namespace korvandel;
using namespace korvandel::shell;
using korvandel::shell::testing::WhenModal;

namespace {

using F = ExportConstraintOptions;

// The flags "More restored data" gives without substitution, written out from the preset table: every kind
// but the unique constraints off before and on after, nothing deleted, foreign keys emulated by indices.
F RestoredWithoutSubstitution() {
    // Starts from a default F and turns on thirteen flags. Every flag not listed, such as the
    // unique and delete flags, keeps its default.
    F f;
    for (const F::Flag on : {F::kDisableDomains, F::kActivateDomains, F::kDisableNotNull, F::kDisableTriggers,
                             F::kDisableChecks, F::kDisableFKs, F::kDisableIndices, F::kActivateIndices, F::kActivateFKs,
                             F::kActivateChecks, F::kActivateNotNull, F::kActivateTriggers, F::kIndicesInsteadOfFK}) {
        f[on] = true;
    }
    return f;
}

QStringList EnabledBoxes(const ExtProcDialog& dialog) {
    QStringList out;
    // Visits all 22 flags by index. isEnabledTo also counts a box as disabled when a parent group
    // inside the dialog is disabled.
    for (std::size_t i = 0; i < 22; ++i) {
        QCheckBox* box = dialog.Box(static_cast<F::Flag>(i));
        if (box->isEnabledTo(const_cast<ExtProcDialog*>(&dialog))) out << box->objectName();
    }
    // Sorted so the comparison does not depend on flag order.
    out.sort();
    return out;
}

QStringList Sorted(QStringList list) {
    list.sort();
    return list;
}

// The seven "before" boxes. In the manual preset they are all open.
const QStringList kDeactivations = {"cbDisableDomainsBE",      "cbDisableNotNullCheckBE",      "cbDisableTriggers",
                                    "cbDisableCustomChecksBE", "cbDisableUniqueConstraintsBE", "cbDisableFKConstraintsBE",
                                    "cbDisableIndicesBE"};
// "Manual" over "More restored data": every kind but the uniques is off and back, so its next box is open.
const QStringList kManualStart = kDeactivations + QStringList{
    "cbSubstituteDefaultValuesForNullFields", "cbActivateDomains", "cbActivateNotNull", "cbActivateTriggers",
    "cbActivateChecks", "cbActivateFK", "cbActivateIndices", "cbDeleteDomainsII", "cbDeleteNULLS", "cbDeleteChecks",
    "cbCreateIndicesInsteadFK", "cbDeleteIndexUniqueII"};

QStringList Without(QStringList list, const QStringList& gone) {
    for (const QString& g : gone) list.removeAll(g);
    return list;
}

}  // namespace

class ExportDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void extProcEnabling_data();
    void extProcEnabling();
    void extProcPresetsAreReappliedAndReadBack();
    void extProcOkAndCancel();
    void extractTableStartPage_data();
    void extractTableStartPage();
    void extractTableModeSwitchResetsAndDigitsOnly();
    void exportDataAsksBeforeTakingTheTable();
};

// Presets are given by index: 0 restored data, 1 integrity, 2 not manage, 3 manual, as the row
// names show.
void ExportDialogsTest::extProcEnabling_data() {
    QTest::addColumn<int>("preset");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("enabled");
    const QString subst = "cbSubstituteDefaultValuesForNullFields";
    const QString onlyNN = "cbSubstOnlyNotNullDefaults";
    QTest::newRow("restored: only the substitution") << 0 << QStringList{} << QStringList{subst};
    QTest::newRow("integrity: only the substitution") << 1 << QStringList{} << QStringList{subst};
    QTest::newRow("not manage: only the substitution") << 2 << QStringList{} << QStringList{subst};
    QTest::newRow("substitution opens its second box") << 0 << QStringList{subst} << QStringList{subst, onlyNN};
    QTest::newRow("manual over restored data") << 3 << QStringList{} << kManualStart;
    // cbDisableFKConstraintsBE starts checked, so this click turns it off. FK reactivation and its
    // index emulation then close.
    QTest::newRow("manual: FK kept on closes its after boxes")
        << 3 << QStringList{"cbDisableFKConstraintsBE"} << Without(kManualStart, {"cbActivateFK", "cbCreateIndicesInsteadFK"});
    // The click unchecks reactivation of indices, which closes the unique-index cleanup box that
    // depends on it.
    QTest::newRow("manual: indices not back closes their cleanup")
        << 3 << QStringList{"cbActivateIndices"} << Without(kManualStart, {"cbDeleteIndexUniqueII"});
    QTest::newRow("manual: uniques off and back open their cleanup")
        << 3 << QStringList{"cbDisableUniqueConstraintsBE", "cbActivateUnique"}
        << kManualStart + QStringList{"cbActivateUnique", "cbDeleteUnique"};
    // Both substitution boxes re-apply the preset with NOT NULL and domains left active.
    QTest::newRow("manual: substitution for NOT NULL keeps NOT NULL and domains on")
        << 3 << QStringList{subst, onlyNN}
        << Without(kManualStart, {"cbActivateDomains", "cbActivateNotNull", "cbDeleteDomainsII", "cbDeleteNULLS"}) +
               QStringList{onlyNN};
}

void ExportDialogsTest::extProcEnabling() {
    QFETCH(int, preset);
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, enabled);
    // The dialog starts from the restored flags. The preset click then sets the state under test
    // before the listed boxes are clicked.
    ExtProcDialog dialog(RestoredWithoutSubstitution());
    dialog.PresetButton(static_cast<std::size_t>(preset))->click();
    for (const QString& name : clicks) {
        auto* box = dialog.findChild<QCheckBox*>(name);
        QVERIFY2(box, qPrintable(name));
        box->click();
    }
    QCOMPARE(EnabledBoxes(dialog), Sorted(enabled));
    const bool manual = preset == 3;
    // The deactivate and reactivate groups are open only in the manual preset.
    QCOMPARE(dialog.DeactivateGroup()->isEnabled(), manual);
    QCOMPARE(dialog.ReactivateGroup()->isEnabled(), manual);
}

void ExportDialogsTest::extProcPresetsAreReappliedAndReadBack() {
    ExtProcDialog dialog(RestoredWithoutSubstitution());
    // Flags equal to the restored preset select that preset's button when the dialog opens.
    QVERIFY(dialog.PresetButton(0)->isChecked());
    QCOMPARE(dialog.Flags().flags, RestoredWithoutSubstitution().flags);
    QCOMPARE(dialog.Box(F::kDisableDomains)->text(), QString("Domains"));
    QCOMPARE(dialog.Box(F::kIndicesInsteadOfFK)->text(), QString("Create indices instead of FK for inconsistent items"));

    // A manual choice is read back as it stands.
    dialog.PresetButton(3)->click();
    dialog.Box(F::kDisableFKs)->click();
    dialog.Box(F::kDisableUniques)->click();
    dialog.Box(F::kActivateUniques)->click();
    dialog.Box(F::kDeleteUnique)->click();
    F manual = RestoredWithoutSubstitution();
    manual[F::kDisableFKs] = false;
    // The read-back reflects each click on top of the manual starting state.
    manual[F::kDisableUniques] = manual[F::kActivateUniques] = manual[F::kDeleteUnique] = true;
    QCOMPARE(dialog.Flags().flags, manual.flags);

    // A substitution box puts the selected preset back over the manual choice.
    dialog.Box(F::kSubstituteDefaults)->click();
    F restored = RestoredWithoutSubstitution();
    restored[F::kSubstituteDefaults] = true;
    QCOMPARE(dialog.Flags().flags, restored.flags);

    // "More data integrity" with both substitution boxes, from the preset table: NOT NULL and domains stay on,
    // rows breaking the other kinds are deleted, uniques are untouched.
    dialog.Box(F::kSubstOnlyNotNull)->click();
    dialog.PresetButton(1)->click();
    // One expected value per flag index, checked one at a time. A failure reports the index.
    const bool expected[22] = {false, true, true, false, true, true, false, true, true, true,  true,
                               false, true, true, true,  true, true, false, true, true, true,  true};
    for (std::size_t i = 0; i < 22; ++i) QVERIFY2(dialog.Flags().flags[i] == expected[i], qPrintable(QString::number(i)));

    // "Not Manage" switches nothing and keeps the substitution choices.
    dialog.PresetButton(2)->click();
    F none;
    none[F::kSubstituteDefaults] = none[F::kSubstOnlyNotNull] = true;
    QCOMPARE(dialog.Flags().flags, none.flags);
}

void ExportDialogsTest::extProcOkAndCancel() {
    QWidget owner;
    // The answer is queued before the dialog runs modally. It picks "Not Manage" and accepts.
    WhenModal([](QWidget* modal) {
        auto* dialog = testing::ModalAs<ExtProcDialog>(modal);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QString("Export option"));
        dialog->PresetButton(2)->click();
        dialog->findChild<QPushButton*>("btOk")->click();
    });
    const auto chosen = AskExportConstraintOptions(&owner, RestoredWithoutSubstitution());
    QVERIFY(chosen.has_value());
    // The input had no substitution flags, so "Not Manage" hands back a default F.
    QCOMPARE(chosen->flags, F().flags);

    WhenModal([](QWidget* modal) { modal->findChild<QPushButton*>("btCancel")->click(); });
    // Cancel hands back no value at all, not the flags given in.
    QVERIFY(!AskExportConstraintOptions(&owner, RestoredWithoutSubstitution()).has_value());
}

void ExportDialogsTest::extractTableStartPage_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("startPage");  // 0: the export buttons are grey
    // A relation of 7 data pages.
    QTest::newRow("all") << 0 << "" << 1;
    QTest::newRow("from page 3") << 1 << "3" << 3;
    QTest::newRow("from the last page") << 1 << "7" << 7;
    QTest::newRow("from page 0") << 1 << "0" << 0;
    // Pages outside 1..7, or an empty field, grey out both export buttons.
    QTest::newRow("beyond the last page") << 1 << "8" << 0;
    QTest::newRow("no page typed") << 1 << "" << 0;
    QTest::newRow("last 100%") << 2 << "100" << 1;
    // Even 0% still starts at the last page.
    QTest::newRow("last 0%") << 2 << "0" << 7;
    QTest::newRow("last 50%: 3.5 pages is 4") << 2 << "50" << 4;
    // 30% of 7 pages is 2.1, rounded to 2. The last two pages are 6 and 7, so export starts at 6.
    QTest::newRow("last 30%: 2.1 pages is 2") << 2 << "30" << 6;
    QTest::newRow("last 101%") << 2 << "101" << 0;
}

void ExportDialogsTest::extractTableStartPage() {
    QFETCH(int, mode);
    QFETCH(QString, typed);
    QFETCH(int, startPage);
    // Arguments are the relation name, its relation ID (shown in the label as 128) and its 7 data
    // pages.
    ExtractTableDialog dialog("CUSTOMER", 128, 7);
    dialog.ModeButton(static_cast<ExtractTableDialog::Mode>(mode))->click();
    if (mode == 1) dialog.PageNo()->setText(typed);
    if (mode == 2) dialog.LastPercentEdit()->setText(typed);
    const bool valid = startPage > 0;
    QCOMPARE(dialog.AutomaticButton()->isEnabled(), valid);
    QCOMPARE(dialog.ManualButton()->isEnabled(), valid);
    // When the input is invalid, StartPage falls back to 1.
    QCOMPARE(dialog.StartPage(), valid ? startPage : 1);
    // For a percentage, the page worked out is also shown in the read-only field.
    if (mode == 2 && valid) QCOMPARE(dialog.PageNoRecalc()->text(), QString::number(startPage));
}

void ExportDialogsTest::extractTableModeSwitchResetsAndDigitsOnly() {
    ExtractTableDialog dialog("CUSTOMER", 128, 7);
    QCOMPARE(dialog.windowTitle(), QString("Please confirm"));
    QCOMPARE(dialog.findChild<QLabel*>("laTableName")->text(), QString("\"CUSTOMER\" (Relation ID=128)"));
    QCOMPARE(dialog.AutomaticButton()->text(), QString("Export to \"CUSTOMER\""));
    QVERIFY(dialog.PageNoRecalc()->isReadOnly());

    dialog.ModeButton(ExtractTableDialog::Mode::FromPage)->click();
    dialog.PageNo()->clear();
    // Only digits are taken, so "5x-2" becomes "52". That is beyond page 7, which is why the
    // export buttons go grey.
    QTest::keyClicks(dialog.PageNo(), "5x-2");
    QCOMPARE(dialog.PageNo()->text(), QString("52"));
    QVERIFY(!dialog.AutomaticButton()->isEnabled());

    dialog.ModeButton(ExtractTableDialog::Mode::Last)->click();
    // Switching mode resets the page field to "1".
    QCOMPARE(dialog.PageNo()->text(), QString("1"));
    dialog.LastPercentEdit()->setText("50");
    QCOMPARE(dialog.StartPage(), 4);
    dialog.ModeButton(ExtractTableDialog::Mode::FromPage)->click();
    QCOMPARE(dialog.LastPercentEdit()->text(), QString("100"));
    // The reset percentage was not worked out again: the page shown is still the one of 50 %.
    QCOMPARE(dialog.PageNoRecalc()->text(), QString("4"));
    // Back in FromPage mode with page "1", the start page is 1, whatever the stale recalculated
    // field shows.
    QCOMPARE(dialog.StartPage(), 1);

    dialog.PageNo()->setText("6");
    WhenModal([](QWidget* modal) { testing::ModalAs<ExtractTableDialog>(modal)->ManualButton()->click(); });
    // The manual button ends exec with kManual, and the typed page is kept.
    QCOMPARE(dialog.exec(), int(ExtractTableDialog::kManual));
    QCOMPARE(dialog.StartPage(), 6);
}

// Presses the button of the question the next click opens, after recording its text.
void AnswerNextQuestion(QWidget* opener, QMessageBox::StandardButton button, QString* text) {
    WhenModal(
        [button, text](QWidget* modal) {
            auto* box = testing::ModalAs<QMessageBox>(modal);
            if (!box) return;
            *text = box->text();
            box->button(button)->click();
        },
        opener);
}

void ExportDialogsTest::exportDataAsksBeforeTakingTheTable() {
    QWidget owner;
    QString asked;
    WhenModal([&asked](QWidget* modal) {
        auto* dialog = testing::ModalAs<ExportDataDialog>(modal);
        if (!dialog) return;
        QCOMPARE(dialog->windowTitle(), QString("Export Table Data"));
        // Append stays disabled until a table row is chosen.
        QVERIFY(!dialog->AppendButton()->isEnabled());
        // Row 1 is ORDERS, the second name passed in.
        dialog->Tables()->setCurrentRow(1);
        QCOMPARE(dialog->ChosenLabel()->text(), QString("ORDERS"));
        QVERIFY(dialog->AppendButton()->isEnabled());
        AnswerNextQuestion(dialog, QMessageBox::No, &asked);
        dialog->AppendButton()->click();
        // Answering "No" leaves the dialog open, so the pick can be confirmed on a later try.
        QVERIFY(dialog->isVisible());
        QCOMPARE(asked, QString("Dou you want to save data into table \"ORDERS\"?"));
        AnswerNextQuestion(dialog, QMessageBox::Yes, &asked);
        dialog->AppendButton()->click();
    });
    // "Yes" accepts the pick. value_or gives a readable mismatch if nothing comes back.
    QCOMPARE(AskDestinationTable(&owner, {"CUSTOMER", "ORDERS"}).value_or("none"), std::string("ORDERS"));

    WhenModal([](QWidget* modal) { modal->findChild<QPushButton*>("btCancel")->click(); });
    // Cancel returns no table.
    QVERIFY(!AskDestinationTable(&owner, {"CUSTOMER"}).has_value());
}

KORVANDEL_SHELL_TEST_MAIN(ExportDialogsTest)
#include "export_dialogs_test.moc"
