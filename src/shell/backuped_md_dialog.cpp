/*
 * Keeps snapshots_ as the list model. Show rebuilds the tree from snapshots_.Rows() in the same
 * order, so a tree row index maps straight back to its folder in Selected. OK, Enter and
 * double-click accept only while a row is selected. Choose opens the folder prompt before the
 * modal list.
 */
#include "backuped_md_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "shell/folder_choice.h"
#include "shell/metadata_texts.h"

namespace korvandel::shell {

namespace {
// autoDefault is off on every button, so Enter goes only to the one marked default (OK).
QPushButton* Button(const char* caption, const char* name, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}
}  // namespace

BackupedMdDialog::BackupedMdDialog(const std::vector<std::string>& found, std::string start, QWidget* parent)
    : QDialog(parent), start_(std::move(start)) {
    setObjectName("TfmBackupedMD");
    setWindowTitle(text::kBackupedTitle);
    list_ = new QTreeWidget(this);
    list_->setObjectName("lvMetadata");
    list_->setColumnCount(3);
    list_->setHeaderLabels({text::kBackupedDatabase, text::kBackupedSnapshot, text::kBackupedFolder});
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setMinimumSize(640, 260);

    manual_ = Button(text::kManualSelect, "btManualSelect", this);
    auto* fitData = Button(text::kFitToData, "btFitToData", this);
    auto* fitWindow = Button(text::kFitToWindow, "btFitToWindow", this);
    ok_ = Button(text::kBackupedOk, "btOk", this);
    ok_->setDefault(true);
    auto* cancel = Button(text::kMdCancel, "btCancel", this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(manual_);
    buttons->addWidget(fitData);
    buttons->addWidget(fitWindow);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);

    connect(manual_, &QPushButton::clicked, this, &BackupedMdDialog::ManualSelect);
    connect(fitData, &QPushButton::clicked, this, &BackupedMdDialog::FitToData);
    connect(fitWindow, &QPushButton::clicked, this, &BackupedMdDialog::FitToWindow);
    connect(ok_, &QPushButton::clicked, this, [this] {
        if (Selected()) accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { ok_->setEnabled(Selected().has_value()); });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (Selected()) accept();
    });

    // Show(-1) selects nothing, so OK starts disabled until a row is picked.
    for (const std::string& folder : found) snapshots_.Add(folder);
    Show(-1);
}

std::optional<std::string> BackupedMdDialog::Choose() {
    // Asked before the list shows, so that the two windows come one after the other.
    ManualSelect();
    // The list still opens when the folder prompt is cancelled.
    if (exec() != QDialog::Accepted) return std::nullopt;
    return Selected();
}

void BackupedMdDialog::ManualSelect() {
    const std::optional<std::string> folder = AskFolder(this, text::kSelectSavedFolder, start_);
    if (!folder) return;
    // The next prompt starts from the last folder picked. The row is looked up after Add, because
    // the list's own rule decides where, or whether, it lands.
    start_ = *folder;
    snapshots_.Add(*folder);
    Show(snapshots_.IndexOf(*folder));
}

// Clearing the tree drops the selection, so OK's state is recomputed from whatever `selected`
// restores.
void BackupedMdDialog::Show(int selected) {
    list_->clear();
    for (const MetadataSnapshot& row : snapshots_.Rows()) {
        new QTreeWidgetItem(list_, {QString::fromStdString(row.database), QString::fromStdString(SnapshotTimeText(row.written)),
                                    QString::fromStdString(row.folder)});
    }
    if (selected >= 0) list_->setCurrentItem(list_->topLevelItem(selected));
    ok_->setEnabled(Selected().has_value());
}

std::optional<std::string> BackupedMdDialog::Selected() const {
    const QList<QTreeWidgetItem*> items = list_->selectedItems();
    if (items.isEmpty()) return std::nullopt;
    const int row = list_->indexOfTopLevelItem(items.front());
    // This bounds check keeps a tree row that does not match the model from indexing past Rows().
    if (row < 0 || row >= static_cast<int>(snapshots_.Rows().size())) return std::nullopt;
    return snapshots_.Rows()[static_cast<std::size_t>(row)].folder;
}

void BackupedMdDialog::FitToData() {
    for (int column = 0; column < list_->columnCount(); ++column) list_->resizeColumnToContents(column);
}

// Integer scaling can leave a few pixels over. For example, widths 100/200/100 in a viewport of
// 800 become 200/400/200. An empty list or a hidden viewport leaves the widths alone.
void BackupedMdDialog::FitToWindow() {
    // The columns keep their proportions and together fill the visible width.
    const int room = list_->viewport()->width();
    int total = 0;
    for (int column = 0; column < list_->columnCount(); ++column) total += list_->columnWidth(column);
    if (total <= 0 || room <= 0) return;
    for (int column = 0; column < list_->columnCount(); ++column) {
        list_->setColumnWidth(column, list_->columnWidth(column) * room / total);
    }
}

}  // namespace korvandel::shell
