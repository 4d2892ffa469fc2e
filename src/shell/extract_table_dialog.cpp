/*
 * Shows a modal choice of where one relation's export starts and how its destination table is
 * found. Three radio buttons pick a mode. SetMode resets the other mode's field without signals,
 * enables only the active mode's field and calls Recalculate. Recalculate derives startPage_ from
 * the mode and its field, writes the derived page into the read-only field in Last mode, and greys
 * both export buttons when the input yields no page. Finish recalculates once more and closes with
 * a Choice code only while the buttons are enabled; Cancel rejects.
 */
#include "extract_table_dialog.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "export/relation_export.h"
#include "shell/export_texts.h"

namespace korvandel::shell {

namespace {

// A digits-only edit parented to parent. The pattern also accepts an empty text, which Typed turns
// into -1.
QLineEdit* NumberField(QWidget* parent, const char* name, const QString& value) {
    auto* edit = new QLineEdit(value, parent);
    edit->setObjectName(name);
    // The validator is parented to the edit, so it is deleted with it.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
    edit->setMaximumWidth(80);
    return edit;
}

// The typed number; -1 when the field holds none (or one too big to be a page).
int Typed(const QLineEdit* edit) {
    bool ok = false;
    // toInt fails on an empty text and on digits beyond int's range, so for example "" or
    // "99999999999" both give -1.
    const int value = edit->text().toInt(&ok);
    return ok ? value : -1;
}

}  // namespace

ExtractTableDialog::ExtractTableDialog(const std::string& name, int relationId, std::int64_t pageCount, QWidget* parent)
    : QDialog(parent), pages_(pageCount) {
    setObjectName("TfmExtractTable");
    setWindowTitle(text::kExtractTableTitle);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(text::kAboutToExtract, this));
    auto* table = new QLabel(QString::fromStdString(text::TableToExtract(name, relationId)), this);
    QFont bold = table->font();
    bold.setBold(true);
    table->setFont(bold);
    table->setObjectName("laTableName");
    layout->addWidget(table);

    all_ = new QRadioButton(text::kModeAll, this);
    all_->setObjectName("rbAll");
    fromPage_ = new QRadioButton(text::kModeFromPage, this);
    fromPage_->setObjectName("rbFromPage");
    last_ = new QRadioButton(text::kModeLast, this);
    last_->setObjectName("rbLast");
    auto* modes = new QButtonGroup(this);
    modes->addButton(all_);
    modes->addButton(fromPage_);
    modes->addButton(last_);
    // SetMode at the end of the constructor checks the button again and sets the fields' enabled
    // state.
    all_->setChecked(true);
    pageNo_ = NumberField(this, "edPageNo", "1");
    lastPercent_ = NumberField(this, "edLastPercent", "100");
    pageNoRecalc_ = NumberField(this, "edPageNoRecalc", "1");
    // Read-only: it only displays the start page that Last mode works out.
    pageNoRecalc_->setReadOnly(true);

    auto* grid = new QGridLayout;
    grid->addWidget(all_, 0, 0, 1, 4);
    grid->addWidget(fromPage_, 1, 0);
    grid->addWidget(pageNo_, 1, 1);
    grid->addWidget(new QLabel(text::kToTheEnd, this), 1, 2, 1, 2);
    grid->addWidget(last_, 2, 0);
    grid->addWidget(lastPercent_, 2, 1);
    grid->addWidget(new QLabel(text::kPercentOfPages, this), 2, 2);
    grid->addWidget(pageNoRecalc_, 2, 3);
    layout->addLayout(grid);

    automatic_ = new QPushButton(QString::fromStdString(text::ExportToTable(name)), this);
    automatic_->setObjectName("btExportAuto");
    automatic_->setDefault(true);
    manual_ = new QPushButton(text::kManualExport, this);
    manual_->setObjectName("btExportManual");
    auto* cancel = new QPushButton(text::kExtractTableCancel, this);
    cancel->setObjectName("btCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(automatic_);
    buttons->addWidget(manual_);
    buttons->addStretch();
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // clicked fires only on user clicks, not on setChecked, so SetMode checking a button does not
    // call itself again.
    connect(all_, &QRadioButton::clicked, this, [this] { SetMode(Mode::All); });
    connect(fromPage_, &QRadioButton::clicked, this, [this] { SetMode(Mode::FromPage); });
    connect(last_, &QRadioButton::clicked, this, [this] { SetMode(Mode::Last); });
    // Every keystroke re-evaluates the start page and the buttons.
    connect(pageNo_, &QLineEdit::textChanged, this, [this] { Recalculate(); });
    connect(lastPercent_, &QLineEdit::textChanged, this, [this] { Recalculate(); });
    connect(automatic_, &QPushButton::clicked, this, [this] { Finish(kAutomatic); });
    connect(manual_, &QPushButton::clicked, this, [this] { Finish(kManual); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // In All mode both fields are disabled and both export buttons are enabled.
    SetMode(Mode::All);
}

QRadioButton* ExtractTableDialog::ModeButton(Mode mode) const {
    switch (mode) {
        case Mode::All: return all_;
        case Mode::FromPage: return fromPage_;
        case Mode::Last: return last_;
    }
    // Reached only for a Mode value outside the enum's three.
    return all_;
}

// Gives -1 when the field is empty.
int ExtractTableDialog::LastPercent() const { return Typed(lastPercent_); }

void ExtractTableDialog::SetMode(Mode mode) {
    mode_ = mode;
    ModeButton(mode)->setChecked(true);
    // The other mode's field starts over, quietly: its value would not be the one the user sees.
    if (mode == Mode::FromPage) {
        // The blocker is released at the end of this block, and the single Recalculate below
        // covers both fields.
        const QSignalBlocker quiet(lastPercent_);
        lastPercent_->setText("100");
    } else if (mode == Mode::Last) {
        const QSignalBlocker quiet(pageNo_);
        pageNo_->setText("1");
    }
    pageNo_->setEnabled(mode == Mode::FromPage);
    lastPercent_->setEnabled(mode == Mode::Last);
    Recalculate();
}

void ExtractTableDialog::Recalculate() {
    bool valid = true;
    // Reset on every call, so All mode always gives 1, and an invalid field leaves 1 while the
    // buttons are grey.
    startPage_ = 1;
    if (mode_ == Mode::FromPage) {
        const int page = Typed(pageNo_);
        // For example, with 50 pages "1" to "50" are accepted, while "0", "51" and an empty field
        // (-1) are not.
        valid = page >= 1 && page <= pages_;
        if (valid) startPage_ = page;
    } else if (mode_ == Mode::Last) {
        // When LastPercentStartPage gives no page, the read-only field keeps its previous number.
        const std::optional<int> page = LastPercentStartPage(pages_, Typed(lastPercent_));
        valid = page.has_value();
        if (valid) {
            startPage_ = *page;
            pageNoRecalc_->setText(QString::number(*page));
        }
    }
    // One flag drives both buttons, and Finish reads it back through automatic_.
    automatic_->setEnabled(valid);
    manual_->setEnabled(valid);
}

void ExtractTableDialog::Finish(Choice choice) {
    // Recalculates first, so the check uses the fields' current text.
    Recalculate();
    if (!automatic_->isEnabled()) return;
    // exec() then returns kAutomatic (10) or kManual (11).
    done(choice);
}

}  // namespace korvandel::shell
