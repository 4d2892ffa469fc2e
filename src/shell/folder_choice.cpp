/*
 * Opens Qt's non-native directory-only dialog at start and returns the first selected path, or
 * nothing when the user cancels or selects nothing.
 */
#include "folder_choice.h"

#include <QFileDialog>

namespace korvandel::shell {

std::optional<std::string> AskFolder(QWidget* parent, const char* title, const std::string& start) {
    QFileDialog dialog(parent, QString::fromUtf8(title), QString::fromStdString(start));
    dialog.setObjectName("dlgAskFolder");
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

}  // namespace korvandel::shell
