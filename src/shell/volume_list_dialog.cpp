/*
 * Collects the files of a multi-file database as an ordered list in a QListWidget, first row
 * first. The add, delete, clear and move buttons each change the list and then call UpdateButtons,
 * the one place that decides which buttons are enabled from the selection and the row count. Drags
 * inside the list reach UpdateButtons through the model's rowsMoved signal. browseFolder_ is where
 * the file chooser opens, and it follows the folder of the last file added. Files reads the final
 * order back as local file-name bytes.
 */
#include "shell/volume_list_dialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "shell/dialog_texts.h"
#include "shell/qt_ui_services.h"
#include "storage/messages.h"

namespace korvandel::shell {

namespace {

// "*.gdb" as the core gives it, "gdb" as a suffix for a bare typed name.
QString Suffix(const QString& extension) {
    QString suffix = extension;
    while (suffix.startsWith('*') || suffix.startsWith('.')) suffix.remove(0, 1);
    return suffix;
}

}  // namespace

VolumeListDialog::VolumeListDialog(const std::string& startFolder, QWidget* parent)
    : QDialog(parent), browseFolder_(QFile::decodeName(startFolder.c_str())) {
    setWindowTitle(msg::kOpenDatabaseTitle);
    setObjectName("volumeListDialog");

    auto* hint = new QLabel(text::kVolumesHint, this);
    hint->setWordWrap(true);

    list_ = new QListWidget(this);
    list_->setObjectName("volumeList");
    // Several rows can be selected so Delete removes them all at once; the move buttons act only
    // when exactly one row is selected.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Dragging is a second way to put the volumes in order.
    list_->setDragDropMode(QAbstractItemView::InternalMove);
    list_->setMinimumSize(480, 200);

    auto* addButton = new QPushButton(msg::kAddFile, this);
    addButton->setObjectName("addFileButton");
    deleteButton_ = new QPushButton(msg::kDeleteFile, this);
    deleteButton_->setObjectName("deleteButton");
    clearButton_ = new QPushButton(msg::kClearAll, this);
    clearButton_->setObjectName("clearAllButton");
    upButton_ = new QPushButton(text::kMoveUp, this);
    upButton_->setObjectName("moveUpButton");
    downButton_ = new QPushButton(text::kMoveDown, this);
    downButton_->setObjectName("moveDownButton");

    auto* side = new QVBoxLayout;
    side->addWidget(addButton);
    side->addWidget(deleteButton_);
    side->addWidget(clearButton_);
    side->addSpacing(12);
    side->addWidget(upButton_);
    side->addWidget(downButton_);
    side->addStretch(1);

    auto* middle = new QHBoxLayout;
    middle->addWidget(list_, 1);
    middle->addLayout(side);

    auto* buttons = new QDialogButtonBox(this);
    okButton_ = buttons->addButton(text::kVolumesOk, QDialogButtonBox::AcceptRole);
    okButton_->setObjectName("okButton");
    okButton_->setDefault(true);
    QPushButton* cancel = buttons->addButton(msg::kCancelButton, QDialogButtonBox::RejectRole);
    cancel->setObjectName("cancelButton");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addLayout(middle, 1);
    layout->addWidget(buttons);

    connect(addButton, &QPushButton::clicked, this, &VolumeListDialog::ChooseAndAdd);
    connect(deleteButton_, &QPushButton::clicked, this, &VolumeListDialog::DeleteSelected);
    connect(clearButton_, &QPushButton::clicked, this, &VolumeListDialog::ClearAll);
    connect(upButton_, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
    connect(downButton_, &QPushButton::clicked, this, [this] { MoveSelected(1); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemSelectionChanged, this, &VolumeListDialog::UpdateButtons);
    // A drag changes row order without changing the selection, so the selection signal alone would
    // not refresh Up and Down.
    connect(list_->model(), &QAbstractItemModel::rowsMoved, this, &VolumeListDialog::UpdateButtons);

    resize(640, 340);
    // Starts with the list empty, so only Add and Cancel are enabled.
    UpdateButtons();
}

std::vector<std::string> VolumeListDialog::Files() const {
    std::vector<std::string> files;
    for (int row = 0; row < list_->count(); ++row) {
        // Each shown name goes back to local 8-bit file-name bytes, the inverse of the decodeName
        // used for the start folder.
        files.push_back(QFile::encodeName(list_->item(row)->text()).toStdString());
    }
    return files;
}

void VolumeListDialog::AddFile(const QString& name) {
    if (name.isEmpty()) return;
    // An exact, whole-text match finds a name already listed; that item is reused, so adding it
    // again only moves the selection to it.
    const auto existing = list_->findItems(name, Qt::MatchExactly);
    QListWidgetItem* item = existing.isEmpty() ? new QListWidgetItem(name, list_) : existing.front();
    // Leaves this item as the only selected one, so the move buttons, which need exactly one
    // selected row, act on it.
    list_->clearSelection();
    list_->setCurrentItem(item);
    item->setSelected(true);
    // The chooser reopens here next time: adding "/data/db/part2.gdb" sets browseFolder_ to
    // "/data/db".
    browseFolder_ = QFileInfo(name).absolutePath();
    UpdateButtons();
}

void VolumeListDialog::ChooseAndAdd() {
    QFileDialog chooser(this, msg::kAddFile, browseFolder_, QtFileFilter(msg::kDatabaseFileFilter));
    chooser.setObjectName("volumeFileChooser");
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setDefaultSuffix(Suffix(msg::kDatabaseDefaultExtension));
    // Cancelling the chooser leaves the list unchanged.
    if (chooser.exec() != QDialog::Accepted) return;
    const QStringList chosen = chooser.selectedFiles();
    if (!chosen.isEmpty()) AddFile(QDir::cleanPath(chosen.front()));
}

void VolumeListDialog::DeleteSelected() {
    // Walks from the last row to the first because takeItem shifts the later rows up. With rows 1
    // and 2 selected, row 2 goes first and row 1 is still at index 1. takeItem hands the item
    // over, so it is deleted here.
    for (int row = list_->count() - 1; row >= 0; --row) {
        if (list_->item(row)->isSelected()) delete list_->takeItem(row);
    }
    UpdateButtons();
}

void VolumeListDialog::ClearAll() {
    list_->clear();
    UpdateButtons();
}

void VolumeListDialog::MoveSelected(int step) {
    const auto selected = list_->selectedItems();
    // A multi-selection or an empty one leaves the order alone.
    if (selected.size() != 1) return;
    const int row = list_->row(selected.front());
    const int target = row + step;
    // At either end the step does nothing: row 0 with step -1 gives target -1.
    if (target < 0 || target >= list_->count()) return;
    QListWidgetItem* item = list_->takeItem(row);
    list_->insertItem(target, item);
    // Reselects the moved item so that repeated clicks keep moving the same file.
    list_->clearSelection();
    list_->setCurrentItem(item);
    item->setSelected(true);
    UpdateButtons();
}

void VolumeListDialog::UpdateButtons() {
    const auto selected = list_->selectedItems();
    // row is -1 unless exactly one item is selected, and -1 disables both Up and Down. With 3 rows
    // and row 2 selected, Up is on (2 > 0) and Down is off (3 is not < 3).
    const int row = selected.size() == 1 ? list_->row(selected.front()) : -1;
    deleteButton_->setEnabled(!selected.isEmpty());
    clearButton_->setEnabled(list_->count() > 0);
    upButton_->setEnabled(row > 0);
    downButton_->setEnabled(row >= 0 && row + 1 < list_->count());
    // Ok is enabled only while at least one volume is listed.
    okButton_->setEnabled(list_->count() > 0);
}

}  // namespace korvandel::shell
