#pragma once
// The "Indices and Constraints" page: the keys and indices script of the open database, one statement
// per line, filled again by its "Refresh list" button.
#include <QWidget>
#include <string>
#include <vector>

#include "common/context.h"

class QPlainTextEdit;
class QPushButton;

namespace korvandel::shell {

class IndicesPage : public QWidget {
    Q_OBJECT
public:
    explicit IndicesPage(Context& context, QWidget* parent = nullptr);

    void Show(const std::vector<std::string>& lines);
    std::string Text() const;
    QPushButton* RefreshButton() const { return refresh_; }

private:
    Context& context_;
    QPlainTextEdit* editor_;
    QPushButton* refresh_;
    QPushButton* run_;
};

}  // namespace korvandel::shell
