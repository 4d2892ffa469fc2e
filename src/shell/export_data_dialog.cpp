/*
 * Builds the "Export Table Data" dialog and drives its one decision. A selection in the table list
 * fills the bold label and enables "Append to table". That button asks a Yes/No question before
 * the label's table is stored and the dialog accepted. AskDestinationTable runs the dialog modally
 * and returns that stored name, or nothing when the dialog ends any other way.
 */
#include "export_data_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/export_texts.h"

namespace korvandel::shell {

ExportDataDialog::ExportDataDialog(const std::vector<std::string>& tables, QWidget* parent) : QDialog(parent) {
    setObjectName("TfmExportData");
    setWindowTitle(text::kExportDataTitle);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(text::kAvailableTables, this));
    list_ = new QListWidget(this);
    list_->setObjectName("lbTables");
    for (const std::string& t : tables) list_->addItem(QString::fromStdString(t));
    layout->addWidget(list_, 1);
    chosen_ = new QLabel(this);
    chosen_->setObjectName("laTableName");
    QFont bold = chosen_->font();
    bold.setBold(true);
    chosen_->setFont(bold);
    layout->addWidget(chosen_);
    append_ = new QPushButton(text::kAppendToTable, this);
    append_->setObjectName("btAppend");
    append_->setEnabled(false);
    auto* cancel = new QPushButton(text::kExportDataCancel, this);
    cancel->setObjectName("btCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(append_);
    buttons->addStretch();
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    resize(420, 460);

    // A table counts as picked once it is selected; the current item the list takes with the focus does not.
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        // Only the first selected item counts; with nothing selected the label is blanked and the
        // button disabled again, so a cleared pick cannot be appended.
        const QList<QListWidgetItem*> picked = list_->selectedItems();
        const QString table = picked.isEmpty() ? QString() : picked.front()->text();
        chosen_->setText(table);
        append_->setEnabled(!table.isEmpty());
    });
    connect(append_, &QPushButton::clicked, this, [this] { Append(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ExportDataDialog::Append() {
    const std::string table = chosen_->text().toStdString();
    // Nothing is asked for an empty label.
    if (table.empty()) return;
    // No is the default button, so Enter alone declines; after a decline the dialog stays open for
    // another pick.
    if (QMessageBox::question(this, windowTitle(), QString::fromStdString(text::AskSaveIntoTable(table)),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    // table_ is set only here, right before accept, so Table() stays empty after Cancel or a
    // closed window.
    table_ = table;
    accept();
}

std::optional<std::string> AskDestinationTable(QWidget* parent, const std::vector<std::string>& tables) {
    ExportDataDialog dialog(tables, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Table();
}

}  // namespace korvandel::shell
