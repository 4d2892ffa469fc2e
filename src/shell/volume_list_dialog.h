#pragma once
// "Open database": the ordered list of the files (volumes) of a multi-file database. Files are added
// through a file chooser, removed, cleared and moved; "Ok" is offered only while the list holds a file.
#include <QDialog>
#include <QString>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace korvandel::shell {

class VolumeListDialog : public QDialog {
    Q_OBJECT
public:
    // startFolder: where the file chooser opens until a file has been added.
    explicit VolumeListDialog(const std::string& startFolder, QWidget* parent = nullptr);

    // The names in list order; the first is the primary volume.
    std::vector<std::string> Files() const;
    // Appends a name and selects it; a name already listed is only selected (one file is one volume).
    void AddFile(const QString& name);

private:
    void ChooseAndAdd();
    void DeleteSelected();
    void ClearAll();
    void MoveSelected(int step);
    void UpdateButtons();

    QString browseFolder_;
    QListWidget* list_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QPushButton* upButton_ = nullptr;
    QPushButton* downButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
};

}  // namespace korvandel::shell
