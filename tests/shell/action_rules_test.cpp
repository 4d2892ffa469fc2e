// Which of the window's actions and buttons are enabled in each state of the run: nothing open, the
// damaged database open, a destination alone, both, and both while a diagnose or repair runs. One table,
// every action, checked against the real window over engine-made databases.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include "common/messages.h"
#include "shell/main_window.h"
#include "support/test_support.h"
#include "window_fixture.h"

using namespace korvandel;
using namespace korvandel::shell;
using korvandel::shell::testing::EmbeddedDialog;
using korvandel::shell::testing::Fixture;
using korvandel::shell::testing::ModalAnswerer;

namespace {

// The states index the columns of every rule's on array. kStates is their count and sizes both
// that array and kStateNames, so a new state must go before kStates, with a name and a column
// added to each rule.
enum State { kNothing, kSource, kDestinationOnly, kBoth, kBusy, kStates };
// These names follow the order of State and serve only as the prefix of a failure message, so a
// failure tells which state it came from.
const char* const kStateNames[kStates] = {"nothing open", "source open", "destination only", "both", "busy"};

// Each rule pairs an object name of an action or push button with its expected enabled flag for
// each state. A name the window lacks is reported as missing, not treated as disabled.
struct Rule {
    const char* name;
    bool on[kStates];
};

// nothing, source, destination only, both, busy
const Rule kRules[] = {
    {"acWizard", {1, 1, 1, 1, 1}},
    {"acOpenSingleFileDB", {1, 0, 1, 0, 0}},
    {"acOpenMultiFileDB", {1, 0, 1, 0, 0}},
    {"acCloseDB", {0, 1, 0, 1, 1}},
    {"acExit", {1, 1, 1, 1, 1}},
    {"acDirectDiagnose", {0, 1, 0, 1, 0}},
    {"acDirectFix", {0, 1, 0, 1, 0}},
    {"Action1", {1, 1, 1, 1, 1}},
    {"acUndoRepair", {0, 0, 0, 0, 0}},
    {"acConnecttoDB", {0, 1, 0, 0, 0}},
    {"acCreateNewDB", {0, 1, 0, 0, 0}},
    {"acRunScript", {0, 0, 1, 1, 0}},
    {"acDisconnect", {0, 0, 1, 1, 0}},
    {"acRefreshSequences", {0, 0, 1, 1, 0}},
    // A database in the Normal backup state leaves nothing to merge or fix up (a locked one: direct_fix_test).
    {"acMergeDelta", {0, 0, 0, 0, 0}},
    {"acFixupHeader", {0, 0, 0, 0, 0}},
    {"acUseExtMetadata", {0, 1, 0, 1, 1}},
    {"acExtractAndUse", {0, 1, 0, 1, 1}},
    {"acExportStructure", {0, 0, 0, 1, 1}},
    {"acExtractCurrent", {0, 0, 0, 1, 1}},
    {"acExtractAll", {0, 0, 0, 1, 1}},
    {"acExtractAllBlobs", {0, 1, 0, 1, 1}},
    {"acUpdateGenerators", {0, 0, 0, 1, 1}},
    {"acExtractGenerators", {0, 1, 0, 1, 1}},
    {"acExtractRDBFormats", {0, 1, 0, 1, 1}},
    {"acExtractAllMetadata", {0, 1, 0, 1, 1}},
    {"acExtractCurrentAsXML", {0, 1, 0, 1, 1}},
    {"acAbout", {1, 1, 1, 1, 1}},
    {"miExportCurrent", {0, 0, 0, 1, 0}},
    {"miDisableForExport", {0, 1, 0, 1, 1}},
    {"miRefreshPreview", {0, 1, 0, 1, 1}},
    {"miViewStructure", {0, 1, 0, 1, 1}},
    {"btRunDDL", {0, 0, 0, 1, 0}},
    {"btPreviewSrcData", {0, 1, 0, 1, 1}},
    {"btSaveToFile", {1, 1, 1, 1, 0}},
};

// What the window enables, by the object name of each action or button, with the destination tab's
// visibility as "tsDatabase".
QMap<QString, bool> Enabled(MainWindow& window) {
    // The map is keyed by object name, and buttons are read after actions, so an action and a
    // button with the same name leave only the button's flag. Unnamed objects are skipped because
    // no rule can refer to them.
    QMap<QString, bool> out;
    for (QAction* a : window.findChildren<QAction*>()) {
        if (!a->objectName().isEmpty()) out[a->objectName()] = a->isEnabled();
    }
    for (QPushButton* b : window.findChildren<QPushButton*>()) {
        if (!b->objectName().isEmpty()) out[b->objectName()] = b->isEnabled();
    }
    // The tab's visibility goes into the same map under its own key, so Check reads it beside the
    // actions.
    out["tsDatabase"] = window.DestinationTabShown();
    return out;
}

// Every mismatch is collected before the single verify, so one run names all the wrong entries of
// a state. For example, acCloseDB found enabled with nothing open is reported as "acCloseDB on",
// and an absent acAbout as "acAbout missing".
void Check(MainWindow& window, State state) {
    const QMap<QString, bool> enabled = Enabled(window);
    QStringList wrong;
    for (const Rule& rule : kRules) {
        // The contains test comes first because reading an absent key yields false, which would
        // let a missing action pass any rule that expects it off.
        if (!enabled.contains(rule.name)) wrong << QString(rule.name) + " missing";
        else if (enabled[rule.name] != rule.on[state]) wrong << QString(rule.name) + (rule.on[state] ? " off" : " on");
    }
    // The destination tab is expected exactly in the three states that hold a destination:
    // destination only, both and busy.
    const bool destination = state == kDestinationOnly || state == kBoth || state == kBusy;
    if (enabled["tsDatabase"] != destination) wrong << "destination tab";
    QVERIFY2(wrong.isEmpty(), qPrintable(QString(kStateNames[state]) + ": " + wrong.join(", ")));
}

}  // namespace

class ActionRulesTest : public QObject {
    Q_OBJECT
private slots:
    void everyActionFollowsItsRule();
    void menusAndToolBarInTheirOrder();
};

// The window is walked through the states in the order a user reaches them, and each step builds
// on the one before: open the source, create the destination, mark the run busy, then close the
// source.
void ActionRulesTest::everyActionFollowsItsRule() {
    Fixture f;
    ModalAnswerer answers;
    MainWindow window(f.setup);
    // The embedded dialog is handed the destination path, so creating the destination is answered
    // without a real file chooser.
    EmbeddedDialog dialog(f.dir.File("destination.fdb"));
    window.SetDialogDriver(&dialog);
    Check(window, kNothing);

    // The engine-made page4k.fdb is copied into the fixture's folder, and the window opens that
    // copy.
    QVERIFY(window.OpenFile(f.dir.Copy(test::EngineFixture("page4k.fdb"), "source.fdb")));
    Check(window, kSource);

    // The answers are consumed in order by the two modal boxes that creating a destination raises.
    answers.buttons = {"OK", "No"};  // "Pay attention!!!", then no script
    QVERIFY(window.CreateDestination());
    Check(window, kBoth);

    // Busy is set directly on the run options rather than by starting a diagnose. UpdateActions
    // follows each option change, so the check sees actions recomputed from the new options.
    window.RunContext().options.busy = true;
    window.UpdateActions();
    Check(window, kBusy);
    // The flag is cleared before the source closes, so the destination-only state is not also
    // busy.
    window.RunContext().options.busy = false;

    window.CloseDatabase();
    // The destination-only state is reached by closing the source while the destination stays,
    // with this option allowing the destination's actions.
    window.RunContext().options.allowSelectDstDBBeforeSrc = true;
    window.UpdateActions();
    Check(window, kDestinationOnly);
    // Without the option the destination's own actions rest while no source is open.
    window.RunContext().options.allowSelectDstDBBeforeSrc = false;
    window.UpdateActions();
    // Only disconnect and run script are spot-checked here; the table enables both in destination
    // only, and both go off once the option is cleared.
    QVERIFY(!window.WindowActions().disconnect->isEnabled() && !window.WindowActions().runScript->isEnabled());
}

// This test checks layout, not enabled state: each menu's actions in order with "-" for
// separators, the sequences toolbar, and the main toolbar.
void ActionRulesTest::menusAndToolBarInTheirOrder() {
    Fixture f;
    MainWindow window(f.setup);
    const auto names = [](const QList<QAction*>& actions) {
        QStringList out;
        for (QAction* a : actions) out << (a->isSeparator() ? QString("-") : a->objectName());
        return out;
    };
    QStringList menus;
    // Each entry becomes "menuName: action action ...", so one QCOMPARE catches a moved, missing
    // or extra action in any menu.
    for (QAction* m : window.menuBar()->actions()) menus << m->menu()->objectName() + ": " + names(m->menu()->actions()).join(" ");
    QCOMPARE(menus,
             (QStringList{"mmFile: acWizard - acOpenSingleFileDB acOpenMultiFileDB acCloseDB - acExit",
                          "mmDirect: acDirectDiagnose acDirectFix Action1 - acUndoRepair",
                          "mmExportDatabase: acConnecttoDB acCreateNewDB acRunScript - acDisconnect",
                          "mmNbackup: acMergeDelta acFixupHeader",
                          "mmExtractExport: acUseExtMetadata acExtractAndUse - acExportStructure - acExtractCurrent "
                          "acExtractAll acExtractAllBlobs - acUpdateGenerators acExtractGenerators acExtractRDBFormats "
                          "acExtractAllMetadata",
                          "mmHelp: acAbout"}));

    // Pointers are compared here, so the toolbar must hold the window's own refreshSequences
    // action, not another action with the same name.
    QCOMPARE(window.findChild<QToolBar*>("tbSequences")->actions(), QList<QAction*>{window.WindowActions().refreshSequences});

    // The main toolbar also lists tbExtractGenerators and acEnumerateDataPages, which no menu
    // holds.
    auto* tools = window.findChild<QToolBar*>("ActionToolBar1");
    QCOMPARE(names(tools->actions()).join(" "),
             QString("acWizard acOpenSingleFileDB - acDirectDiagnose acDirectFix - acConnecttoDB acCreateNewDB "
                     "acRunScript acDisconnect - acExportStructure acExtractAll acExtractCurrent - tbExtractGenerators "
                     "acUseExtMetadata acExtractCurrentAsXML - acExit acEnumerateDataPages"));
    // The generators' script and the data-page list keep their places, hidden; every shown button reads its
    // caption without an underlined access key.
    QStringList shown;
    // Every non-separator action must be shown through a QToolButton. The two hidden ones must be
    // invisible and are left out of the captions collected.
    for (QAction* a : tools->actions()) {
        if (a->isSeparator()) continue;
        QToolButton* button = qobject_cast<QToolButton*>(tools->widgetForAction(a));
        QVERIFY(button);
        if (a->objectName() == "tbExtractGenerators" || a->objectName() == "acEnumerateDataPages") {
            QVERIFY2(!a->isVisible(), qPrintable(a->objectName()));
            continue;
        }
        // An ampersand left in a caption would show up as an underlined access key on the button.
        QVERIFY2(!button->text().contains('&'), qPrintable(button->text()));
        shown << button->text();
    }
    // The first four captions follow the toolbar's order of wizard, open, diagnose and fix, with
    // the separators already skipped.
    QCOMPARE(shown.mid(0, 4), (QStringList{"Wizard", "Open corrupted database", "Direct Diagnose", "Direct Fix"}));
    QVERIFY(shown.contains("Run Script...") && shown.contains("Exit") && shown.contains("Use External metadata"));
}

KORVANDEL_SHELL_TEST_MAIN(ActionRulesTest)
#include "action_rules_test.moc"
