#pragma once
// The questions the common services do not ask: one with a third way out ("Cancel"), and a Yes/No that
// warns. Both carry the application's title.
#include <string>

class QWidget;

namespace korvandel::shell {

enum class Answer { Yes, No, Cancel };

// Yes, No or Cancel; closing the box is Cancel.
Answer AskYesNoCancel(QWidget* parent, const std::string& text);
// A warning with Yes and No; true for Yes. Return takes No unless yesByDefault (a confirmation of what the
// user has just chosen).
bool AskWarningYesNo(QWidget* parent, const std::string& text, bool yesByDefault = false);

}  // namespace korvandel::shell
