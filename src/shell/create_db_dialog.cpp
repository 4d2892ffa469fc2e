/*
 * Runs a modal form for connecting to or creating a database, backed by the caller's
 * fb::ConnectForm. Run points the hidden Impl at that form and at the press function, and Load
 * copies the form into the widgets. Every edit re-checks the widgets by storing them into a copy
 * of the form, so the caller's form changes only when OK is pressed. A press stores the widgets
 * into the form, runs the press under a wait cursor, reloads the form, and accepts when the press
 * returned true. An exception from the press closes the dialog and is rethrown by Run once exec
 * has returned.
 */
#include "create_db_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <exception>
#include <utility>

#include "destination/connect_form.h"
#include "destination/messages.h"
#include "destination_texts.h"
#include "qt_ui_services.h"
#include "wait_cursor.h"

namespace korvandel::shell {

namespace {
// Q and S convert between std::string and QString; Qt treats the std::string side as UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Clearing the mark takes the text colour from the application palette for this widget, so an edit
// goes back to its style's default colour rather than a colour it had before.
void DrawRed(QLineEdit* edit, bool red) {
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, red ? QColor(Qt::red) : QApplication::palette(edit).color(QPalette::Text));
    edit->setPalette(palette);
}
}  // namespace

QString CreateDbDialog::QtFilter(const std::string& filter) { return QtFileFilter(filter); }

// The widgets are created with new and have no parent until Build places them in layouts installed
// on the dialog, which then owns them.
struct CreateDbDialog::Impl {
    CreateDbDialog* dialog;
    std::string programFolder;
    // Points at the caller's form only while Run is executing and is null otherwise; every handler
    // returns early when it is null.
    fb::ConnectForm* form = nullptr;
    std::function<bool()> press;
    // An exception caught from press, kept so that Run can rethrow it after exec returns.
    std::exception_ptr failure;

    QComboBox* cbServerType = new QComboBox;
    QLineEdit* edServerName = new QLineEdit;
    QLineEdit* edLibrary = new QLineEdit;
    QToolButton* btLibrary = new QToolButton;
    QLineEdit* edDBPath = new QLineEdit;
    QToolButton* btDBPath = new QToolButton;
    QLineEdit* edUserName = new QLineEdit;
    QLineEdit* edPassword = new QLineEdit;
    QLineEdit* edRole = new QLineEdit;
    QComboBox* cbSQLDialect = new QComboBox;
    QComboBox* cbCharacterSet = new QComboBox;
    QComboBox* cbSetFW = new QComboBox;
    QLineEdit* edCollation = new QLineEdit;
    QComboBox* cbPageSize = new QComboBox;
    QPushButton* btOk = new QPushButton;
    QPushButton* btCancel = new QPushButton(text::kCancel);
    QFormLayout* fields = new QFormLayout;

    explicit Impl(CreateDbDialog* d, std::string folder) : dialog(d), programFolder(std::move(folder)) {}

    void Build();
    void Load(const fb::ConnectForm& f);
    void Store(fb::ConnectForm& f) const;
    void ShowServerType(const fb::ConnectForm& f);
    void Validate();
    void ServerTypeChosen(int index);
    void UserNameTyped(const QString& typed);
    void BrowseDatabase();
    void BrowseLibrary();
    void Press();
};

void CreateDbDialog::Impl::Build() {
    const std::pair<QWidget*, const char*> names[] = {
        {cbServerType, "cbServerType"}, {edServerName, "edServerName"}, {edLibrary, "edLibrary"},
        {btLibrary, "btLibrary"},       {edDBPath, "edDBPath"},         {btDBPath, "btDBPath"},
        {edUserName, "edUserName"},     {edPassword, "edPassword"},     {edRole, "edRole"},
        {cbSQLDialect, "cbSQLDialect"}, {cbCharacterSet, "cbCharacterSet"}, {cbSetFW, "cbSetFW"},
        {edCollation, "edCollation"},   {cbPageSize, "cbPageSize"},     {btOk, "btOk"},
        {btCancel, "btCancel"}};
    for (const auto& [widget, name] : names) widget->setObjectName(name);

    for (const char* name : fb::kServerTypeNames) cbServerType->addItem(name);
    // The only dialects offered are 1 and 3; Load falls back to 3 when the form's dialect matches
    // neither.
    for (const char* name : {"1", "3"}) cbSQLDialect->addItem(name);
    // An editable combo lets the user type a character set that is not in the list, and NoInsert
    // keeps typed text out of the list.
    cbCharacterSet->setEditable(true);
    cbCharacterSet->setInsertPolicy(QComboBox::NoInsert);
    for (const auto& set : fb::CharacterSetChoices()) cbCharacterSet->addItem(Q(set));
    for (const char* name : fb::kForcedWritesNames) cbSetFW->addItem(name);
    for (const char* size : fb::kPageSizeChoices) cbPageSize->addItem(size);
    // The placeholder is shown at index -1, which Load sets when the form's page size matches no
    // choice; Store then turns that into an empty page size.
    cbPageSize->setPlaceholderText(text::kPageSizeDefault);
    edPassword->setEchoMode(QLineEdit::Password);
    btLibrary->setText(text::kBrowse);
    btDBPath->setText(text::kBrowse);
    edDBPath->setMinimumWidth(380);

    // Puts an edit and its browse button on one line, and the edit takes any spare width.
    auto row = [](QLineEdit* edit, QToolButton* browse) {
        auto* box = new QHBoxLayout;
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(edit, 1);
        box->addWidget(browse);
        return box;
    };
    fields->addRow(text::kServerTypeLabel, cbServerType);
    fields->addRow(text::kServerNameLabel, edServerName);
    fields->addRow(text::kLibraryLabel, row(edLibrary, btLibrary));
    fields->addRow(text::kDatabasePathLabel, row(edDBPath, btDBPath));
    fields->addRow(text::kUserNameLabel, edUserName);
    fields->addRow(text::kPasswordLabel, edPassword);
    fields->addRow(text::kRoleLabel, edRole);
    fields->addRow(text::kDialectLabel, cbSQLDialect);
    fields->addRow(text::kCharacterSetLabel, cbCharacterSet);
    fields->addRow(text::kForcedWritesLabel, cbSetFW);
    fields->addRow(text::kCollationLabel, edCollation);
    fields->addRow(text::kPageSizeLabel, cbPageSize);

    auto* buttons = new QDialogButtonBox;
    buttons->addButton(btOk, QDialogButtonBox::AcceptRole);
    buttons->addButton(btCancel, QDialogButtonBox::RejectRole);
    btOk->setDefault(true);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(fields);
    layout->addWidget(buttons);
    // With a fixed size the dialog shrinks or grows to fit when Load hides or shows the collation
    // and page-size rows.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // activated fires only on a user's choice, so setCurrentIndex in ShowServerType does not call
    // ServerTypeChosen again.
    QObject::connect(cbServerType, &QComboBox::activated, dialog, [this](int i) { ServerTypeChosen(i); });
    // textChanged also fires on setText, so values loaded by Load or picked by a browse are
    // validated too.
    QObject::connect(edDBPath, &QLineEdit::textChanged, dialog, [this] { Validate(); });
    QObject::connect(edLibrary, &QLineEdit::textChanged, dialog, [this] { Validate(); });
    // textEdited fires only on typing, so the setText inside UserNameTyped does not re-enter it.
    QObject::connect(edUserName, &QLineEdit::textEdited, dialog, [this](const QString& t) { UserNameTyped(t); });
    QObject::connect(btDBPath, &QToolButton::clicked, dialog, [this] { BrowseDatabase(); });
    QObject::connect(btLibrary, &QToolButton::clicked, dialog, [this] { BrowseLibrary(); });
    // The button of the box would close the dialog at once; a press decides instead.
    QObject::connect(btOk, &QPushButton::clicked, dialog, [this] { Press(); });
    QObject::connect(btCancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

// The combo index is the enum's value, and Store casts it back the same way. The server name can
// be edited only for External, and a read-only library both locks its edit and disables its browse
// button.
void CreateDbDialog::Impl::ShowServerType(const fb::ConnectForm& f) {
    const bool external = f.serverType == fb::ServerType::External;
    cbServerType->setCurrentIndex(static_cast<int>(f.serverType));
    edServerName->setEnabled(external);
    edLibrary->setReadOnly(f.libraryReadOnly);
    btLibrary->setEnabled(!f.libraryReadOnly);
    edLibrary->setText(Q(f.library));
}

void CreateDbDialog::Impl::Load(const fb::ConnectForm& f) {
    ShowServerType(f);
    edServerName->setText(Q(f.serverName));
    edDBPath->setText(Q(f.dbPath));
    edUserName->setText(Q(f.userName));
    edPassword->setText(Q(f.password));
    edRole->setText(Q(f.role));
    const int dialect = cbSQLDialect->findText(Q(f.sqlDialect));
    // A form dialect of "2" has no entry, so findText returns -1 and "3" is shown.
    cbSQLDialect->setCurrentIndex(dialect >= 0 ? dialect : cbSQLDialect->findText("3"));
    cbCharacterSet->setCurrentText(Q(f.characterSet));
    // keepForcedWrites leaves the combo with no selection (index -1).
    cbSetFW->setCurrentIndex(f.keepForcedWrites ? -1 : static_cast<int>(f.setFW));
    edCollation->setText(Q(f.collation));
    cbPageSize->setCurrentIndex(cbPageSize->findText(Q(f.pageSize)));
    // Collation and page size are offered only when creating.
    fields->setRowVisible(edCollation, f.createMode);
    fields->setRowVisible(cbPageSize, f.createMode);
    // Validate runs last so the OK button and the red marks match the values just loaded.
    Validate();
}

void CreateDbDialog::Impl::Store(fb::ConnectForm& f) const {
    // No selection (-1) is clamped to 0, the first server type.
    f.serverType = static_cast<fb::ServerType>(std::max(0, cbServerType->currentIndex()));
    f.libraryReadOnly = edLibrary->isReadOnly();
    f.serverName = S(edServerName->text());
    f.library = S(edLibrary->text());
    f.dbPath = S(edDBPath->text());
    f.SetUserName(S(edUserName->text()));
    f.password = S(edPassword->text());
    f.role = S(edRole->text());
    f.sqlDialect = S(cbSQLDialect->currentText());
    f.characterSet = S(cbCharacterSet->currentText());
    f.setFW = static_cast<fb::ForcedWritesChoice>(cbSetFW->currentIndex());
    f.collation = S(edCollation->text());
    // With no selection the page size is empty, never the placeholder text.
    f.pageSize = cbPageSize->currentIndex() < 0 ? std::string() : S(cbPageSize->currentText());
}

// Checks a copy of the form with the widgets stored into it, so the caller's form is left
// untouched until a press.
void CreateDbDialog::Impl::Validate() {
    if (!form) return;
    fb::ConnectForm shown = *form;
    Store(shown);
    btOk->setEnabled(fb::CanSubmit(shown));
    DrawRed(edDBPath, fb::DatabasePathMismatch(shown));
    DrawRed(edLibrary, fb::LibraryMissing(shown));
}

// ChooseServerType works on a copy and may change the library and its read-only flag using
// programFolder. The result reaches the widgets only, and the form gets it at the next Store.
void CreateDbDialog::Impl::ServerTypeChosen(int index) {
    if (!form || index < 0) return;
    fb::ConnectForm shown = *form;
    Store(shown);
    fb::ChooseServerType(shown, static_cast<fb::ServerType>(index), programFolder);
    ShowServerType(shown);
    Validate();
}

// A throwaway form's SetUserName gives the spelling the form would keep. Only when that spelling
// differs is the text replaced, with the cursor put back where it was.
void CreateDbDialog::Impl::UserNameTyped(const QString& typed) {
    fb::ConnectForm upper;
    upper.SetUserName(S(typed));
    const QString forced = Q(upper.userName);
    if (forced == typed) return;
    const int cursor = edUserName->cursorPosition();
    edUserName->setText(forced);
    edUserName->setCursorPosition(cursor);
}

void CreateDbDialog::Impl::BrowseDatabase() {
    // Create mode allows a new file name in a save dialog; connect mode requires an existing file.
    const bool create = form && form->createMode;
    QFileDialog chooser(dialog, msg::kDatabaseFileTitle);
    chooser.setNameFilter(QtFilter(msg::kDestinationFileFilter));
    chooser.setAcceptMode(create ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    chooser.setFileMode(create ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Picking an existing file in create mode asks no overwrite question here.
    chooser.setOption(QFileDialog::DontConfirmOverwrite);
    chooser.setDefaultSuffix(text::kDatabaseSuffix);
    // A non-empty path opens the chooser in that path's folder with its name preselected; an empty
    // one keeps the chooser's own default folder.
    const QFileInfo current(edDBPath->text().trimmed());
    if (!edDBPath->text().trimmed().isEmpty()) {
        chooser.setDirectory(current.absolutePath());
        chooser.selectFile(current.fileName());
    }
    if (chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty())
        edDBPath->setText(chooser.selectedFiles().front());
}

void CreateDbDialog::Impl::BrowseLibrary() {
    QFileDialog chooser(dialog, msg::kLibraryFileTitle);
    chooser.setNameFilter(QtFilter(msg::kLibraryFileFilter));
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setFileMode(QFileDialog::ExistingFile);
    const QFileInfo current(edLibrary->text().trimmed());
    if (!edLibrary->text().trimmed().isEmpty()) {
        chooser.setDirectory(current.absolutePath());
        chooser.selectFile(current.fileName());
    }
    if (chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty())
        edLibrary->setText(chooser.selectedFiles().front());
}

void CreateDbDialog::Impl::Press() {
    // A press outside Run, or while OK is disabled, does nothing.
    if (!form || !btOk->isEnabled()) return;
    // The press reads the caller's form, so the widgets are written into it first.
    Store(*form);
    bool ok = false;
    try {
        const WaitCursor wait;  // for as long as the press talks to the server
        ok = press();
    } catch (...) {
        // Not ours to judge (a cancellation, a choice nobody answered): handed to Run's caller.
        failure = std::current_exception();
        dialog->reject();
        return;
    }
    // The press may have corrected the dialect or the character set with the user's consent.
    Load(*form);
    // On false the dialog stays open, showing the reloaded values for another try.
    if (ok) dialog->accept();
}

CreateDbDialog::CreateDbDialog(std::string programFolder, QWidget* parent)
    : QDialog(parent), impl_(new Impl(this, std::move(programFolder))) {
    setWindowTitle(msg::kDialogTitle);
    impl_->Build();
}

CreateDbDialog::~CreateDbDialog() { delete impl_; }

// Run can be called again on the same dialog; the title and OK caption follow the form's mode when
// no caption is given.
bool CreateDbDialog::Run(fb::ConnectForm& form, const std::string& caption, const std::function<bool()>& press) {
    impl_->form = &form;
    impl_->press = press;
    // Clears any exception left from an earlier run.
    impl_->failure = nullptr;
    setWindowTitle(Q(caption.empty() ? (form.createMode ? msg::kCreateCaption : msg::kConnectCaption) : caption));
    impl_->btOk->setText(form.createMode ? msg::kCreateButton : msg::kConnectButton);
    impl_->Load(form);
    const int result = exec();
    // Both pointers are cleared before any rethrow, so handlers that fire after Run find no form.
    impl_->form = nullptr;
    impl_->press = nullptr;
    // std::exchange empties the stored exception while throwing it, so the next Run starts clean.
    if (impl_->failure) std::rethrow_exception(std::exchange(impl_->failure, nullptr));
    return result == QDialog::Accepted;
}

}  // namespace korvandel::shell
