/*
 * Wraps two QMessageBox prompts under the application title and turns the pressed button into an
 * Answer or a bool; every text passes through Shown first.
 */
#include "questions.h"

#include <QMessageBox>

#include "common/messages.h"
#include "common/text_utils.h"

namespace korvandel::shell {

namespace {
// Line breaks are made Unix-style before the text reaches the box.
QString Shown(const std::string& text) { return QString::fromStdString(ToUnixLineBreaks(text)); }
}  // namespace

Answer AskYesNoCancel(QWidget* parent, const std::string& text) {
    switch (QMessageBox::question(parent, msg::kAppTitle, Shown(text),
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        // Escape or closing the box also lands here.
        default: return Answer::Cancel;
    }
}

bool AskWarningYesNo(QWidget* parent, const std::string& text, bool yesByDefault) {
    return QMessageBox::warning(parent, msg::kAppTitle, Shown(text), QMessageBox::Yes | QMessageBox::No,
                                yesByDefault ? QMessageBox::Yes : QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace korvandel::shell
