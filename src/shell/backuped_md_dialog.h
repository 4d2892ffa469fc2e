#pragma once
// "Found Backuped Metadata": the metadata folders a user can attach, the monitoring agent's snapshots and
// the folders picked by hand, with the database each was taken from and when.
#include <QDialog>
#include <optional>
#include <string>
#include <vector>

#include "metadata/metadata_snapshots.h"

class QPushButton;
class QTreeWidget;

namespace korvandel::shell {

class BackupedMdDialog : public QDialog {
    Q_OBJECT
public:
    // found: the agent's snapshot folders; start: where the folder choice starts.
    BackupedMdDialog(const std::vector<std::string>& found, std::string start, QWidget* parent = nullptr);

    // The folder choice at once, then the list: the folder picked with OK, nothing otherwise.
    std::optional<std::string> Choose();
    // "Manual select metadata": a folder chosen by hand joins the list by the list's rule and is selected.
    void ManualSelect();
    void FitToData();
    void FitToWindow();

    QTreeWidget* List() const { return list_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* ManualButton() const { return manual_; }

private:
    void Show(int selected);
    // The listed folder selected, or nothing.
    std::optional<std::string> Selected() const;

    MetadataSnapshotList snapshots_;
    std::string start_;
    QTreeWidget* list_;
    QPushButton* manual_;
    QPushButton* ok_;
};

}  // namespace korvandel::shell
