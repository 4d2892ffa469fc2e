// The structure's SQL in the window: the DDL and "Indices and Constraints" pages following the relation
// and "Quote Names", the generator script copied and saved, and the DDL run in a destination one relation
// at a time and all together.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include "destination/client_library.h"
#include "destination/connect_form.h"
#include "destination/destination.h"
#include "shell/database_tab.h"
#include "shell/database_texts.h"
#include "shell/main_window.h"
#include "support/test_support.h"
#include "window_fixture.h"

using namespace korvandel;
using namespace korvandel::shell;
using korvandel::shell::testing::ChooseFileInDialog;
using korvandel::shell::testing::EmbeddedDialog;
using korvandel::shell::testing::Fixture;
using korvandel::shell::testing::ModalAnswerer;

namespace {

// Collects the text of every message box the answerer has recorded, in the order the boxes
// appeared. A test can then compare the whole sequence, or only the last box through back().
QStringList Texts(const ModalAnswerer& answers) {
    QStringList texts;
    for (const auto& b : answers.boxes) texts << b.text;
    return texts;
}

}  // namespace

// Qt Test runs each private slot as its own case. Each case builds its own Fixture, ModalAnswerer
// and MainWindow, so no window, database or recorded box carries over from one case to the next.
class DdlPagesTest : public QObject {
    Q_OBJECT
private slots:
    void pagesFollowTheRelationAndQuoteNames();
    void generatorScriptIsCopiedAndSaved();
    void ddlRunsForOneRelationAndForAll();
    void wholeSchemaIsShownAndNotRunAsARelation();
};

// In names.fdb, relation 128 has a name with quotes inside it and relation 129 is CHILD. The grid
// selection, the title of the DDL box and both script editors must change together whenever the
// selection changes.
void DdlPagesTest::pagesFollowTheRelationAndQuoteNames() {
    Fixture f;
    ModalAnswerer answers;
    MainWindow window(f.setup);
    // The engine fixture is copied into the fixture's folder before it is opened, so the window
    // works on a throwaway copy.
    QVERIFY(window.OpenFile(f.dir.Copy(test::EngineFixture("names.fdb"), "names.fdb")));
    auto* inner = window.findChild<QTabWidget*>("pcDataPreview");
    QStringList pages;
    for (int i = 0; i < inner->count(); ++i) pages << inner->tabText(i);
    // The page titles are compared exactly and in order, so adding, moving or renaming a page
    // changes this expectation.
    QCOMPARE(pages, (QStringList{"Pages Summary", "DDL", "Preview Data", "Indices and Constraints", "Generators", "DirectFix", "Loss Report"}));

    auto* box = window.findChild<QGroupBox*>("gbDDL");
    auto* ddl = window.findChild<QPlainTextEdit*>("edDDL");
    auto* indices = window.findChild<QPlainTextEdit*>("edIndices");
    auto* grid = window.findChild<QTableView*>("dbgRelList");
    QVERIFY(box && ddl && indices && grid);
    // The title shows the relation name as stored, with single quotes inside. The DDL on the next
    // line doubles each inner quote, as a quoted identifier needs.
    QCOMPARE(box->title(), QString("DDL for relation 128: \"Parent \"Q\" table\""));
    QVERIFY(ddl->toPlainText().contains("create table \"Parent \"\"Q\"\" table\" (\n\"Id\" INTEGER,"));
    // The DDL text must join its lines with \n alone.
    QVERIFY(!ddl->toPlainText().contains('\r'));
    // Selecting row 1 alone must retitle the box and rewrite both editors.
    grid->selectRow(1);
    QCOMPARE(box->title(), QString("DDL for relation 129: \"CHILD\""));
    QVERIFY(indices->toPlainText().contains("ALTER TABLE \"CHILD\" ADD PRIMARY KEY (\"ID\");"));
    // No destination: nothing to run in, nothing to export to; the generator script needs only the source.
    QVERIFY(!window.findChild<QPushButton*>("btRunDDL")->isEnabled());
    QVERIFY(!window.WindowActions().exportStructure->isEnabled());
    QVERIFY(window.WindowActions().extractGenerators->isEnabled());

    // "Quote Names" off: every text is written again, a name that needs quotes keeps them.
    auto* quote = window.Pages()->widget(0)->findChild<QCheckBox*>("cbQuoteNames");
    // Quote Names starts checked. The click clears the quoteNames option that the run context
    // reads.
    QVERIFY(quote->isChecked());
    quote->click();
    QVERIFY(!window.RunContext().options.quoteNames);
    // Row 1 is selected again so the text is read after the option change. QVERIFY2 prints the
    // whole DDL if the check fails.
    grid->selectRow(1);
    QVERIFY2(ddl->toPlainText().contains("create table CHILD (\nID INTEGER,\nPARENT_ID INTEGER,\n\"value\" NUMERIC(9,2),"),
             qPrintable(ddl->toPlainText()));
    QVERIFY(indices->toPlainText().contains("ALTER TABLE CHILD ADD PRIMARY KEY (ID);"));
    // "View structure" shows the same text.
    window.findChild<QAction*>("miViewStructure")->trigger();
    // The structure text arrives as the last recorded box. Its title uses the same relation
    // caption as the DDL box.
    QVERIFY(Texts(answers).back().contains("create table CHILD ("));
    QVERIFY(answers.boxes.back().title == "Relation 129: \"CHILD\"");
    // The editor of the script is the user's until "Refresh list" writes it again.
    indices->setPlainText("changed");
    window.findChild<QPushButton*>("btIndicesRefresh")->click();
    // A refresh rewrites the whole script from its start, so it opens with the primary-key section
    // and not with the edited text.
    QVERIFY(indices->toPlainText().startsWith("/* Primary Keys */\n"));
    // Closing the database empties both the title and the text of the DDL box, instead of leaving
    // the last relation on show.
    window.CloseDatabase();
    QCOMPARE(box->title(), QString());
    QCOMPARE(ddl->toPlainText(), QString());
}

// The two generator actions give different results. Copy Script puts both the CREATE and the SET
// statement on the clipboard, while extraction writes only the SET statement to the chosen file.
void DdlPagesTest::generatorScriptIsCopiedAndSaved() {
    Fixture f;
    ModalAnswerer answers;
    MainWindow window(f.setup);
    QVERIFY(window.OpenFile(f.dir.Copy(test::EngineFixture("names.fdb"), "names.fdb")));
    auto* copy = window.findChild<QAction*>("miCopyScript");
    QVERIFY(copy && copy->isEnabled());
    QCOMPARE(copy->text(), QString("Copy Script"));
    copy->trigger();
    // The clipboard text joins the two statements with \n and has no trailing newline. The file
    // written below ends its single line with \n.
    QCOMPARE(QApplication::clipboard()->text(), QString("CREATE GENERATOR \"seq \"\"x\"\"\";\nSET GENERATOR \"seq \"\"x\"\"\" TO 41;"));

    const std::string file = f.dir.File("scripts/gens.sql");
    // This handler runs once the save dialog is modal. It checks the caption and fills in the
    // path, so the extraction goes on with no user.
    answers.handlers.push_back([&](QWidget* modal) {
        QCOMPARE(modal->windowTitle(), QString("Select file to store sql-script of generators"));
        ChooseFileInDialog(modal, QString::fromStdString(file));
    });
    window.WindowActions().extractGenerators->trigger();
    QCOMPARE(test::ReadFileText(file), std::string("SET GENERATOR \"seq \"\"x\"\"\" TO 41;\n"));
    // The log records the count of generators extracted, which is 1 for names.fdb.
    QVERIFY(test::ReadFileText(f.setup.logFile).find("Extracted 1 non system generator(s)") != std::string::npos);
    // The folder of the chosen file is kept in the session as the remembered folder.
    QCOMPARE(window.Session().RememberedFolder(), f.dir.File("scripts"));
    // The window is left enabled after the extraction.
    QVERIFY(window.isEnabled());
}

// Running DDL needs a destination, so one is created as made.fdb through the embedded dialog
// before the Run button and the export are checked.
void DdlPagesTest::ddlRunsForOneRelationAndForAll() {
    Fixture f;
    ModalAnswerer answers;
    MainWindow window(f.setup);
    QVERIFY(window.OpenFile(f.dir.Copy(test::EngineFixture("names.fdb"), "names.fdb")));
    EmbeddedDialog dialog(f.dir.File("made.fdb"));
    window.SetDialogDriver(&dialog);
    // The answerer presses these buttons in list order on the boxes that creating the destination
    // brings up.
    answers.buttons = {"OK", "No"};
    QVERIFY(window.CreateDestination());
    auto* run = window.findChild<QPushButton*>("btRunDDL");
    auto* grid = window.findChild<QTableView*>("dbgRelList");
    grid->selectRow(1);
    QVERIFY(run->isEnabled());
    QVERIFY(window.WindowActions().exportStructure->isEnabled());

    // No at the question runs nothing; Yes creates the table and says "Done!".
    answers.boxes.clear();
    answers.buttons = {"No"};
    run->click();
    QCOMPARE(Texts(answers), QStringList{"Do You want to execute the shown script?"});
    // After No, the destination still has no tables.
    QVERIFY(fb::ListDestinationTables(*window.Destination().ExportDataBase(), false).empty());
    // Yes answers the question and OK closes the "Done!" box that follows.
    answers.buttons = {"Yes", "OK"};
    run->click();
    QCOMPARE(Texts(answers).back(), QString("Done!"));
    QCOMPARE(fb::ListDestinationTables(*window.Destination().ExportDataBase(), false), std::vector<std::string>{"CHILD"});

    // All of them: CHILD is there already and fails; the other two are made, and only they count.
    answers.boxes.clear();
    answers.buttons = {"OK"};
    window.WindowActions().exportStructure->trigger();
    // Of the three relations, CHILD already exists and fails. That leaves 2 created out of 3, and
    // the summary counts only the ones made.
    QCOMPARE(Texts(answers), QStringList{"Structure export is done!\nCreated 2 tables of 3"});
    QCOMPARE(fb::ListDestinationTables(*window.Destination().ExportDataBase(), false),
             (std::vector<std::string>{"CHILD", "GRANDCHILD", "Parent \"Q\" table"}));
    const std::string log = test::ReadFileText(f.setup.logFile);
    // The failing relation is logged under its name and RelID.
    QVERIFY(log.find("CHILD RelID=129: ") != std::string::npos);
    QVERIFY(log.find("Not created: 0 skipped, 1 failed.") != std::string::npos);
    QVERIFY(window.isEnabled());
    // After the export, the current relation is 128, not the 129 selected before it.
    QCOMPARE(window.findChild<DatabaseTab*>()->CurrentRelationId(), 128);
    window.Disconnect();
}

KORVANDEL_SHELL_TEST_MAIN(DdlPagesTest)
// The DDL page shows the whole schema on request: the objects beside the tables too, and the relation's
// Run stays off for it.
void DdlPagesTest::wholeSchemaIsShownAndNotRunAsARelation() {
    Fixture f;
    ModalAnswerer answers;
    MainWindow window(f.setup);
    // The button is off before any database is opened and turns on once schema.fdb is open.
    auto* whole = window.findChild<QPushButton*>("btWholeSchema");
    QVERIFY(whole);
    QVERIFY(!whole->isEnabled());
    QVERIFY(window.OpenFile(f.dir.Copy(test::EngineFixture("schema.fdb"), "schema.fdb")));
    QVERIFY(whole->isEnabled());
    whole->click();
    const QString text = window.findChild<QPlainTextEdit*>("edDDL")->toPlainText();
    // Each part is checked on its own, and QVERIFY2 names the part that is missing.
    for (const char* part : {"CREATE DOMAIN \"D_AMOUNT\"", "create table \"ORDERS\"", "CREATE OR ALTER PROCEDURE \"CUSTOMER_ORDERS\"",
                             "CREATE VIEW \"ACTIVE_CUSTOMER\"", "CREATE TRIGGER \"ORDERS_BI\"", "GRANT SELECT ON \"CUSTOMER_SPENDING\" TO ROLE \"CLERK\"",
                             "COMMENT ON TABLE \"CUSTOMER\" IS 'Who buys'"}) {
        QVERIFY2(text.contains(QString::fromUtf8(part)), part);
    }
    // Domains before the tables, triggers after them.
    QVERIFY(text.indexOf("CREATE DOMAIN") < text.indexOf("create table"));
    QVERIFY(text.indexOf("create table") < text.indexOf("CREATE TRIGGER"));
    // The box title switches from a relation caption to the whole-schema caption.
    QCOMPARE(window.findChild<QGroupBox*>("gbDDL")->title(), QString::fromUtf8(text::kWholeSchemaCaption));
    QVERIFY(!window.findChild<QPushButton*>("btRunDDL")->isEnabled());
}

#include "ddl_pages_test.moc"
