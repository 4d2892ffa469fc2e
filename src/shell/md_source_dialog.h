#pragma once
// "Link external metadata": where the metadata to attach comes from, a healthy database of the same
// generation or a folder saved earlier.
#include <QDialog>

class QPushButton;

namespace korvandel::shell {

class MdSourceDialog : public QDialog {
    Q_OBJECT
public:
    // The dialog's result code.
    enum Choice { kCancelled = QDialog::Rejected, kExistingDatabase = 10, kSavedFiles = 11 };

    explicit MdSourceDialog(QWidget* parent = nullptr);

    QPushButton* DatabaseButton() const { return database_; }
    QPushButton* FilesButton() const { return files_; }
    QPushButton* CancelButton() const { return cancel_; }

private:
    QPushButton* database_;
    QPushButton* files_;
    QPushButton* cancel_;
};

}  // namespace korvandel::shell
