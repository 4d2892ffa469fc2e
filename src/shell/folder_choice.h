#pragma once
// A folder picked in the program's own file dialog (the same on every desktop, and one a test can answer).
#include <optional>
#include <string>

class QWidget;

namespace korvandel::shell {

// The folder chosen, starting in start; nothing when the user cancels.
std::optional<std::string> AskFolder(QWidget* parent, const char* title, const std::string& start);

}  // namespace korvandel::shell
