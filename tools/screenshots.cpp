// korvandel-screenshots DATABASE OUT-DIR WIDTH HEIGHT
//
// Opens DATABASE in the real main window at WIDTH x HEIGHT, walks through the tabs as a user would (a
// relation with rows previewed, its DDL, the keys and indices script, the generators, a destination created by the embedded engine and filled
// by a script) and saves a picture of the whole window at each stop as OUT-DIR/<name>-<WIDTH>.png.
// Every place the window keeps things in is a private temporary folder; the user's settings stay as
// they are. Any step that does not reach its state ends the program with an error.
#include "export/recover.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "destination/client_library.h"
#include "destination/connect_form.h"
#include "shell/config_tab.h"
#include "shell/database_tab.h"
#include "shell/ext_proc_dialog.h"
#include "shell/log_tab.h"
#include "shell/main_window.h"
#include "shell/relation_model.h"
#include "shell/wizard_pages.h"
#include "storage/census.h"
#include "storage/page_kinds.h"

using namespace korvandel;
using namespace korvandel::shell;

namespace {

[[noreturn]] void Fail(const QString& what) { throw std::runtime_error(what.toStdString()); }

// Answers the window's modal boxes as the user of the walk-through: message boxes by the button named
// next in the queue (the default one when the queue is empty), file dialogs with the file prepared for
// them, any other dialog (the script's output) by closing it.
class ModalAnswerer {
public:
    std::deque<QString> buttons;
    QString fileToChoose;
    QStringList seen;
    // Takes the next dialog that is neither a message box nor a file dialog, in place of an accept.
    std::function<void(QDialog*)> onDialog;

    ModalAnswerer() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
        timer_.start();
    }

private:
    void Answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == answered_) return;
        answered_ = modal;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen << box->windowTitle() + ": " + box->text();
            const QString wanted = buttons.empty() ? QString() : buttons.front();
            if (!buttons.empty()) buttons.pop_front();
            for (QAbstractButton* b : box->buttons()) {
                if (!wanted.isEmpty() && b->text().remove('&') == wanted) {
                    b->click();
                    return;
                }
            }
            if (QAbstractButton* fallback = box->defaultButton()) fallback->click();
            else box->reject();
            return;
        }
        if (seen.isEmpty() || seen.back() != modal->windowTitle()) seen << modal->windowTitle();
        if (auto* files = qobject_cast<QFileDialog*>(modal); files && !fileToChoose.isEmpty()) {
            // The dialog reads its folder in another thread and may refuse an accept that comes before
            // the folder is known: it is answered again at every tick until it closes. Its selectFile leaves
            // the name box alone while that box has the focus, so the focus is taken away first.
            answered_ = nullptr;
            if (QWidget* focus = files->focusWidget()) focus->clearFocus();
            files->setDirectory(QFileInfo(fileToChoose).absolutePath());
            files->selectFile(QFileInfo(fileToChoose).fileName());
            static_cast<QDialog*>(files)->accept();
            return;
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            if (onDialog) std::exchange(onDialog, nullptr)(dialog);
            else dialog->accept();
        }
    }

    QTimer timer_;
    QPointer<QWidget> answered_;
};

// The user at the destination dialog: the embedded engine, a new database at path, one press.
class EmbeddedDialog : public fb::ConnectDialogDriver {
public:
    explicit EmbeddedDialog(std::string path) : path_(std::move(path)) {}
    bool Run(fb::ConnectForm& form, const std::string&, const std::function<bool()>& press) override {
        fb::ChooseServerType(form, fb::ServerType::Integrated3, "");
        if (form.library.empty()) form.library = fb::LinkedClientPath();
        form.dbPath = path_;
        return press();
    }

private:
    std::string path_;
};

// What the destination gets after its create: two tables with rows and a sequence, as a recovery run's
// own script would leave it.
constexpr const char* kDestinationScript = R"(CREATE TABLE CUSTOMER (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(60), CITY VARCHAR(40));
CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, CUSTOMER_ID INTEGER, NOTE VARCHAR(200),
  CONSTRAINT FK_ORDERS_CUSTOMER FOREIGN KEY (CUSTOMER_ID) REFERENCES CUSTOMER (ID));
CREATE SEQUENCE ORDER_NO;
COMMIT;
INSERT INTO CUSTOMER VALUES (1, 'Anna Berg', 'Tromso');
INSERT INTO CUSTOMER VALUES (2, 'Bruno Keller', 'Basel');
INSERT INTO CUSTOMER VALUES (3, 'Chiara Russo', NULL);
INSERT INTO ORDERS VALUES (1, 1, 'Order number 0');
INSERT INTO ORDERS VALUES (2, 2, 'Order number 1: *');
ALTER SEQUENCE ORDER_NO RESTART WITH 2000;
COMMIT;
)";

void Settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents();
    }
}

void Save(QWidget& widget, const QString& folder, const QString& name, int width) {
    Settle();
    const QString file = QDir(folder).filePath(QString("%1-%2.png").arg(name).arg(width));
    if (!widget.grab().save(file)) Fail("could not write " + file);
    std::printf("%s\n", qPrintable(file));
}

// The relation to preview: the user relation with the most data pages.
int PickRelation(QTableView* grid) {
    auto* model = qobject_cast<RelationModel*>(grid->model());
    if (!model) Fail("the relation grid has no relation model");
    int best = -1;
    std::int64_t bestPages = 0;
    for (int r = 0; r < model->rowCount(); ++r) {
        const RelationListRow* row = model->RowAt(r);
        if (row && row->relationId >= 128 && row->pageCount > bestPages) {
            best = r;
            bestPages = row->pageCount;
        }
    }
    if (best < 0) Fail("the database has no user relation with data pages");
    return best;
}

// Copies the open database to copy and wounds three pages of its biggest relation there.
void WoundCopy(MainWindow& window, const QString& database, const QString& copy) {
    const TLowestDBStructure& image = window.Session().Image();
    const std::uint32_t pageSize = image.PageSize();
    std::map<int, std::vector<std::uint32_t>> byOwner;
    for (const CensusEntry& e : image.Census().Entries()) {
        if (e.type == kPageData && e.owner >= 128) byOwner[e.owner].push_back(static_cast<std::uint32_t>(e.page));
    }
    int owner = -1;
    std::vector<std::uint32_t> data;
    for (const auto& [id, pages] : byOwner) {
        if (pages.size() > data.size()) owner = id, data = pages;
    }
    std::int64_t pointer = -1;
    for (const CensusEntry& e : image.Census().Entries()) {
        if (e.type == kPagePointer && e.owner == owner) pointer = e.page;
    }
    if (data.size() < 10 || pointer < 0) Fail("the sample has no relation with ten data pages and a pointer page");
    QFile::remove(copy);
    if (!QFile::copy(database, copy)) Fail("could not copy the sample");
    std::fstream file(copy.toStdString(), std::ios::in | std::ios::out | std::ios::binary);
    const auto write = [&](std::uint64_t page, std::size_t from, const std::string& bytes) {
        file.seekp(static_cast<std::streamoff>(page * pageSize + from));
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    write(data[3], 0, std::string(pageSize, '\xee'));
    write(data[7], 0, std::string(pageSize, '\0'));
    write(static_cast<std::uint64_t>(pointer), 32, std::string(pageSize - 32, '\xff'));
    if (!file) Fail("could not wound the copy");
}

int Run(const QString& database, const QString& outFolder, int width, int height) {
    QTemporaryDir temp;
    if (!temp.isValid()) Fail("no temporary folder");
    const auto place = [&](const char* name) { return temp.filePath(name); };

    WindowSetup setup;
    setup.logFile = place("logs/korvandel.LOG").toStdString();
    setup.settingsFile = place("settings.ini");
    setup.keyFile = place("keys/settings.key");
    setup.blobTempFolder = place("Extracted_BLOB");
    setup.programFolder = temp.path().toStdString();
    setup.blobsToTrash = false;
    {
        // The sample's ODS and page size are clear: no dialog needs to confirm them at the open.
        QSettings settings(setup.settingsFile, QSettings::IniFormat);
        settings.setValue("Reduvozor/InvokeDBParamDialog2", false);
    }
    QDir().mkpath(outFolder);

    ModalAnswerer answers;
    MainWindow window(setup);
    window.show();
    window.resize(width, height);
    Settle();
    if (window.width() != width || window.height() != height) {
        Fail(QString("the window is %1x%2, not %3x%4").arg(window.width()).arg(window.height()).arg(width).arg(height));
    }

    if (!window.OpenFile(database.toStdString())) Fail("the window did not open " + database);
    auto* databaseTab = qobject_cast<DatabaseTab*>(window.Pages()->widget(0));
    if (!databaseTab) Fail("the first tab is not the database tab");
    QTabWidget* inner = databaseTab->InnerPages();
    window.Pages()->setCurrentWidget(databaseTab);
    inner->setCurrentIndex(0);
    Save(window, outFolder, "database-pages-summary", width);

    auto* grid = databaseTab->findChild<QTableView*>("dbgRelList");
    if (!grid) Fail("no relation grid");
    const int row = PickRelation(grid);
    grid->selectionModel()->setCurrentIndex(grid->model()->index(row, RelationModel::kName),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid->scrollTo(grid->currentIndex());
    auto* preview = databaseTab->findChild<QWidget*>("tsPreviewData");
    if (!preview) Fail("no preview page");
    inner->setCurrentWidget(preview);
    if (auto* button = preview->findChild<QPushButton*>("btPreviewSrcData")) button->click();
    auto* previewGrid = preview->findChild<QTableView*>("dbgPreview");
    if (!previewGrid) Fail("no preview grid");
    // A data page may hold only blobs: the user steps on to the first page with records.
    auto* next = preview->findChild<QAbstractButton*>("btNextPage");
    const std::int64_t pages = qobject_cast<RelationModel*>(grid->model())->RowAt(row)->pageCount;
    for (std::int64_t i = 1; next && i < pages && previewGrid->model()->rowCount() == 0; ++i) next->click();
    if (previewGrid->model()->rowCount() == 0) {
        const auto* info = preview->findChild<QLabel*>("laPreviewInfo");
        Fail(QString("the preview of %1 shows no rows (%2) %3")
                 .arg(grid->model()->index(row, RelationModel::kName).data().toString(), info ? info->text() : QString(),
                      answers.seen.join(" | ")));
    }
    Save(window, outFolder, "relation-preview", width);

    auto* ddl = databaseTab->findChild<QWidget*>("tsDDL");
    auto* indices = databaseTab->findChild<QWidget*>("tsIndices");
    if (!ddl || !indices) Fail("no DDL or indices page");
    inner->setCurrentWidget(ddl);
    Save(window, outFolder, "relation-ddl", width);
    inner->setCurrentWidget(indices);
    Save(window, outFolder, "indices", width);

    auto* generators = databaseTab->findChild<QWidget*>("tsGenerators");
    if (!generators) Fail("no generators page");
    inner->setCurrentWidget(generators);
    Save(window, outFolder, "generators", width);

    // The wizard's pages as each first shows.
    {
        WelcomePage welcome(false, &window);
        DestinationPage destination(false, {}, {}, &window);
        SourcePage source(&window);
        ExportStepsPage exportSteps(true, &window);
        const std::pair<QDialog*, const char*> pages[] = {
            {&welcome, "wizard-welcome"}, {&destination, "wizard-destination"}, {&source, "wizard-source"},
            {&exportSteps, "wizard-export"}};
        for (const auto& [page, name] : pages) {
            page->show();
            Save(*page, outFolder, name, width);
            page->hide();
        }
    }

    // A destination made through the window: the create, its warning, then a script that puts tables in.
    const QString script = place("destination.sql");
    std::ofstream(script.toStdString()) << kDestinationScript;
    EmbeddedDialog dialog(place("recovered.fdb").toStdString());
    window.SetDialogDriver(&dialog);
    answers.buttons = {"OK", "Yes"};  // "Pay attention!!!", then "run a script" before the export
    answers.fileToChoose = script;
    if (!window.CreateDestination()) Fail("the destination was not created: " + answers.seen.join(" | "));
    if (!window.DestinationTabShown()) Fail("the destination tab is not shown");
    window.RefreshSequences();
    Settle();
    auto* tables = window.findChild<QListWidget*>("lbTables");
    if (!tables || tables->count() == 0) Fail("the destination shows no tables: " + answers.seen.join(" | "));
    const auto found = tables->findItems("CUSTOMER", Qt::MatchExactly);
    tables->setCurrentItem(found.isEmpty() ? tables->item(0) : found.front());
    window.Pages()->setCurrentIndex(1);
    Save(window, outFolder, "destination", width);
    // The registry of the destination's constraints: the Nulls tab after a script put tables in.
    window.Destination().Constraints()->Rescan(true);
    auto* nulls = window.findChild<QWidget*>("tsNulls");
    auto* destinationPages = window.findChild<QTabWidget*>("pcDestination");
    if (!nulls || !destinationPages) Fail("no constraint tabs");
    window.RefreshSequences();
    destinationPages->setCurrentWidget(nulls);
    Save(window, outFolder, "destination-constraints", width);

    // Every relation of the sample into the tables the script made, "more restored data": the Loss Report
    // page comes to front with what arrived and what the destination refused.
    answers.buttons.clear();
    korvandel::FillChoices choices;
    choices.structure = false;  // the script made the tables
    choices.generators = false;
    if (!window.FillDestination(choices)) Fail("the export did not run: " + answers.seen.join(" | "));
    if (window.LastLossReport().relations.empty()) Fail("the export left no loss report");
    Save(window, outFolder, "loss-report", width);

    // The foreign keys switched off, as an export leaves them while the rows are moved.
    window.Pages()->setCurrentIndex(1);
    auto* foreignKeys = window.findChild<QWidget*>("tsForeignKeys");
    auto* deactivate = window.findChild<QAction*>("acDisableAllForeignKeys");
    if (!foreignKeys || !deactivate) Fail("no foreign key tab");
    destinationPages->setCurrentWidget(foreignKeys);
    answers.buttons = {"Yes", "OK"};
    deactivate->trigger();
    Settle();
    Save(window, outFolder, "destination-constraints-deactivated", width);
    destinationPages->setCurrentIndex(0);

    // The "Export option" dialog that "Extract All tables" opens, as it first shows.
    {
        ExtProcDialog options(ApplyPreset(ExportPreset::MoreRestoredData, false, false), &window);
        options.show();
        Settle();
        Save(options, outFolder, "export-options", width);
        options.reject();
    }

    window.Pages()->setCurrentWidget(window.LogView());
    Save(window, outFolder, "log", width);
    window.Pages()->setCurrentWidget(window.Configuration());
    Save(window, outFolder, "configuration", width);

    // The window's own "FB/IB Database" dialog as a create offers it for this source, left by Cancel.
    window.Disconnect();
    window.SetDialogDriver(nullptr);
    bool dialogShown = false;
    answers.onDialog = [&](QDialog* dialog) {
        dialogShown = true;
        Save(*dialog, outFolder, "destination-dialog", width);
        dialog->reject();
    };
    window.Pages()->setCurrentIndex(0);
    window.CreateDestination();
    if (!dialogShown) Fail("the destination dialog did not open: " + answers.seen.join(" | "));

    // A wounded copy of the sample: one data page filled with noise, one zeroed, the pointer page's body
    // overwritten. The page map shows where; Direct Diagnose says what.
    const QString damaged = place("damaged.fdb");
    WoundCopy(window, database, damaged);
    window.CloseDatabase();
    if (!window.OpenFile(damaged.toStdString())) Fail("the window did not open the wounded copy");
    window.Pages()->setCurrentWidget(databaseTab);
    inner->setCurrentIndex(0);
    Save(window, outFolder, "page-map", width);
    window.DirectDiagnose();
    auto* directFix = databaseTab->findChild<QWidget*>("tsDirectLog");
    if (!directFix || inner->currentWidget() != directFix) Fail("the diagnose did not show the DirectFix page");
    Save(window, outFolder, "directfix", width);

    window.CloseDatabase();
    window.close();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    bool okWidth = false, okHeight = false;
    const int width = args.size() == 5 ? args[3].toInt(&okWidth) : 0;
    const int height = args.size() == 5 ? args[4].toInt(&okHeight) : 0;
    if (!okWidth || !okHeight || width < 200 || height < 200) {
        std::fprintf(stderr, "usage: korvandel-screenshots DATABASE OUT-DIR WIDTH HEIGHT\n");
        return 2;
    }
    // A step that waits for a dialog nobody answers must not hang the script that runs this.
    QTimer::singleShot(120000, [] {
        std::fprintf(stderr, "korvandel-screenshots: no end after two minutes\n");
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible()) {
                std::fprintf(stderr, "  open: %s \"%s\"%s\n", top->metaObject()->className(), qPrintable(top->windowTitle()),
                             top == QApplication::activeModalWidget() ? " (modal)" : "");
            }
        }
        std::_Exit(3);
    });
    try {
        return Run(args[1], args[2], width, height);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvandel-screenshots: %s\n", e.what());
        return 1;
    }
}
