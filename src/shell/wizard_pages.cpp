/*
 * Builds the pages of a step-by-step wizard as separate modal dialogs sharing one frame: a bold
 * caption, a body layout each page fills, and Back, Next and Cancel. A page's result tells the
 * caller where to go: Next runs BeforeNext and then accepts, Back ends with kGoBack, Cancel
 * rejects. Each page turns its controls into plain answers, such as ViewOnly, Chosen, Script or
 * ConstraintHandling, that the caller reads after the page closes. The destination page calls back
 * into its caller to pick a script and to warn before moving on.
 */
#include "shell/wizard_pages.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include "shell/wizard_texts.h"

namespace korvandel::shell {

namespace {

// Texts written with "\r\n" give one line break each once converted, instead of keeping a carriage
// return.
QString Shown(const char* text) { return QString::fromUtf8(text).replace("\r\n", "\n"); }

// Works for any widget type with a (text, parent) constructor; the object name lets the widget be
// found by name.
template <class T>
T* Named(QWidget* parent, const char* name, const char* caption) {
    auto* w = new T(Shown(caption), parent);
    w->setObjectName(name);
    return w;
}

// Items are stacked in a QVBoxLayout; callers later cast group->layout() back to that type to add
// whole rows after the items.
QGroupBox* Group(QWidget* parent, const char* caption, std::initializer_list<QWidget*> items) {
    auto* group = new QGroupBox(Shown(caption), parent);
    auto* layout = new QVBoxLayout(group);
    for (QWidget* w : items) layout->addWidget(w);
    return group;
}

}  // namespace

WizardPage::WizardPage(const QString& label, bool withBack, QWidget* parent) : QDialog(parent) {
    setWindowTitle(Shown(text::kWizardTitle));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(label, this);
    caption->setObjectName("lbCaption");
    caption->setWordWrap(true);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    layout->addWidget(caption);
    body_ = new QVBoxLayout;
    // Stretch 1 gives the body any extra height, keeping the caption and buttons at their natural
    // size.
    layout->addLayout(body_, 1);

    auto* buttons = new QDialogButtonBox(this);
    if (withBack) {
        auto* back = buttons->addButton(Shown(text::kWizardBack), QDialogButtonBox::ActionRole);
        back->setObjectName("btBack");
        // Back ends the page's exec with kGoBack as its result, without running BeforeNext.
        connect(back, &QPushButton::clicked, this, [this] { done(kGoBack); });
    }
    next_ = buttons->addButton(Shown(text::kWizardNext), QDialogButtonBox::AcceptRole);
    next_->setObjectName("btNext");
    next_->setDefault(true);
    connect(next_, &QPushButton::clicked, this, [this] {
        // BeforeNext runs while the page is still open, but it cannot hold the page: accept
        // follows whatever it does.
        BeforeNext();
        accept();
    });
    auto* cancel = buttons->addButton(Shown(text::kWizardCancel), QDialogButtonBox::RejectRole);
    cancel->setObjectName("btCancel");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void WizardPage::ShowAt(const QSize& size, const std::optional<QPoint>& place) {
    // Every page gets the same fixed size. Without a place, a 500x400 page over a parent whose
    // frame centre is (800,450) moves to (550,250).
    setFixedSize(size);
    if (place) {
        move(*place);
    } else if (parentWidget()) {
        move(parentWidget()->frameGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
    }
}

// --- welcome ---------------------------------------------------------------------------------------------

WelcomePage::WelcomePage(bool closeNote, QWidget* parent)
    : WizardPage(Shown(text::kWelcomeLabel) + (closeNote ? "\n" + Shown(text::kWelcomeCloseNote) : QString()), false, parent) {
    setObjectName("TfmWPSelectExtractProcess");
    view_ = Named<QRadioButton>(this, "rbViewCorruptedDB", text::kViewCorrupted);
    auto* extract = Named<QRadioButton>(this, "rbRestoreDataFromCorruptedDB", text::kRestoreFromCorrupted);
    // Both buttons end up in one group box and exclude each other, so ViewOnly needs to read only
    // view_.
    view_->setChecked(true);
    Body()->addWidget(Group(this, text::kWelcomeGroup, {view_, extract}));
}

bool WelcomePage::ViewOnly() const { return view_->isChecked(); }

// --- destination -----------------------------------------------------------------------------------------

DestinationPage::DestinationPage(bool connected, std::function<std::optional<std::string>()> chooseScript,
                                 std::function<void()> warnBeforeNext, QWidget* parent)
    : WizardPage(Shown(text::kDestinationLabel), true, parent),
      chooseScript_(std::move(chooseScript)),
      warnBeforeNext_(std::move(warnBeforeNext)) {
    setObjectName("TfmWPSelectDSTDb1");
    newDb_ = Named<QRadioButton>(this, "rbNewDB", text::kNewDb);
    existing_ = Named<QRadioButton>(this, "rbExistingDB", text::kExistingDb);
    current_ = Named<QRadioButton>(this, "rbCurrentConnection", text::kCurrentConnection);
    executeSql_ = Named<QCheckBox>(this, "cbExecuteSQL", text::kExecuteSql);
    scriptEdit_ = new QLineEdit(this);
    scriptEdit_->setObjectName("edExecuteSQL");
    scriptEdit_->setReadOnly(true);
    // The path field is read-only, filled only by the chooser, and enabled only while Execute SQL
    // is ticked.
    scriptEdit_->setEnabled(false);
    scriptEdit_->setMinimumWidth(360);
    scriptButton_ = Named<QPushButton>(this, "btExecuteSQL", text::kExecuteSqlButton);
    warning_ = Named<QLabel>(this, "laWarning", text::kPersistentObjectsWarning);
    warning_->setWordWrap(true);

    auto* scriptRow = new QHBoxLayout;
    scriptRow->setContentsMargins(20, 0, 0, 0);
    scriptRow->addWidget(scriptEdit_, 1);
    scriptRow->addWidget(scriptButton_);
    auto* group = Group(this, text::kDestinationGroup, {newDb_, executeSql_});
    // The cast holds because Group always lays its box out with a QVBoxLayout.
    static_cast<QVBoxLayout*>(group->layout())->addLayout(scriptRow);
    group->layout()->addWidget(existing_);
    group->layout()->addWidget(current_);
    Body()->addWidget(group);
    Body()->addWidget(warning_);

    // toggled fires for the button turned off and for the one turned on; reacting only to "on"
    // runs ChoiceChanged once per change.
    for (QRadioButton* b : {newDb_, existing_, current_}) connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on) ChoiceChanged();
        });
    // clicked, unlike toggled, is not emitted by setChecked, so ChoiceChanged and ChooseScript can
    // change the box without opening the chooser; ticking with an empty path opens it at once.
    connect(executeSql_, &QCheckBox::clicked, this, [this](bool on) {
        scriptEdit_->setEnabled(on);
        if (on && scriptEdit_->text().isEmpty()) ChooseScript();
    });
    connect(scriptButton_, &QPushButton::clicked, this, [this] { ChooseScript(); });

    // "Current connection" is offered only when connected, and then preselected; otherwise "New
    // database" is.
    current_->setVisible(connected);
    (connected ? current_ : newDb_)->setChecked(true);
    ChoiceChanged();
}

void DestinationPage::ChoiceChanged() {
    const bool create = newDb_->isChecked();
    // Only a new database can run a script, so the other choices untick it and Script then returns
    // an empty string.
    warning_->setVisible(!create);
    if (!create) {
        executeSql_->setChecked(false);
        scriptEdit_->setEnabled(false);
    }
    executeSql_->setEnabled(create);
    scriptButton_->setEnabled(create);
}

void DestinationPage::ChooseScript() {
    // With no callback the choice counts as cancelled.
    const auto chosen = chooseScript_ ? chooseScript_() : std::nullopt;
    if (chosen) {
        scriptEdit_->setText(QString::fromStdString(*chosen));
        scriptEdit_->setEnabled(true);
        executeSql_->setChecked(true);
    } else {
        // A cancelled chooser unticks the box even if a path was chosen before; that text stays in
        // the field but Script ignores it while unticked.
        executeSql_->setChecked(false);
        scriptEdit_->setEnabled(false);
    }
}

void DestinationPage::BeforeNext() {
    if (warnBeforeNext_) warnBeforeNext_();
}

DestinationPage::Choice DestinationPage::Chosen() const {
    if (current_->isChecked()) return Choice::Current;
    // Anything other than Current or Existing counts as a new database.
    return existing_->isChecked() ? Choice::Existing : Choice::NewDatabase;
}

std::string DestinationPage::Script() const {
    // Empty unless Execute SQL is ticked, whatever the field still shows.
    return executeSql_->isChecked() ? scriptEdit_->text().toStdString() : std::string();
}

// --- source ----------------------------------------------------------------------------------------------

SourcePage::SourcePage(QWidget* parent) : WizardPage(Shown(text::kSourceLabel), true, parent) {
    setObjectName("TfmWPSelectSRCDb1");
    single_ = Named<QRadioButton>(this, "rbSinglevolume", text::kSingleVolume);
    auto* multi = Named<QRadioButton>(this, "rbMultivolumeDB", text::kMultiVolume);
    single_->setChecked(true);
    // Off at start: a copy of metadata is what a user who has one ticks, not a question for everybody.
    external_ = Named<QCheckBox>(this, "cbUseExternalMetadata", text::kUseExternalMetadataBox);
    Body()->addWidget(single_);
    Body()->addWidget(multi);
    Body()->addWidget(external_);
}

bool SourcePage::SingleFile() const { return single_->isChecked(); }
// Off unless the user ticks it.
bool SourcePage::UseExternalMetadata() const { return external_->isChecked(); }

// --- export steps ------------------------------------------------------------------------------------------

ExportStepsPage::ExportStepsPage(bool newDestination, QWidget* parent) : WizardPage(Shown(text::kExportLabel), true, parent) {
    setObjectName("TfmwpExportStep1");
    structure_ = Named<QCheckBox>(this, "cbExportStructureToNewDB", text::kExportStructureBox);
    // Structure export is preticked only when the destination is a new database.
    structure_->setChecked(newDestination);
    data_ = Named<QCheckBox>(this, "cbRestoreData", text::kRestoreData);
    data_->setChecked(true);
    maxData_ = Named<QRadioButton>(this, "rbMaxData", text::kMaxData);
    maxData_->setChecked(true);
    maxIntegrity_ = Named<QRadioButton>(this, "rbMaxIntegrity", text::kMaxIntegrity);
    doNotManage_ = Named<QRadioButton>(this, "rbDoNotManage", text::kDoNotManage);
    generators_ = Named<QCheckBox>(this, "cbRestoreGenerators", text::kRestoreGenerators);
    generators_->setChecked(true);
    auto* handling = new QVBoxLayout;
    handling->setContentsMargins(20, 0, 0, 0);
    for (QRadioButton* b : {maxData_, maxIntegrity_, doNotManage_}) handling->addWidget(b);
    auto* group = Group(this, text::kExportGroup, {structure_, data_});
    static_cast<QVBoxLayout*>(group->layout())->addLayout(handling);
    group->layout()->addWidget(generators_);
    Body()->addWidget(group);
}

bool ExportStepsPage::ExportStructure() const { return structure_->isChecked(); }
bool ExportStepsPage::RestoreData() const { return data_->isChecked(); }
bool ExportStepsPage::RestoreGenerators() const { return generators_->isChecked(); }

// The three buttons map to 0, 1 and 3; 2 is returned only when none of them is checked.
int ExportStepsPage::ConstraintHandling() const {
    if (maxData_->isChecked()) return 0;
    if (maxIntegrity_->isChecked()) return 1;
    if (doNotManage_->isChecked()) return 3;
    return 2;
}

}  // namespace korvandel::shell
