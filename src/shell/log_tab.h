#pragma once
// The "Log" tab: the application log in a read-only viewer that follows the file as it grows, with
// wrapping, a choice of code page, "Open folder", and a find with its history and "Search Text" dialog.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "common/ui_services.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace korvandel::shell {

struct SearchRequest {
    QString text;
    bool caseSensitive = false;
    bool wholeWords = false;
    bool backward = false;
};

// "Search Text": the text, its two options and the direction.
class FindTextDialog : public QDialog {
    Q_OBJECT
public:
    FindTextDialog(const SearchRequest& proposed, QWidget* parent = nullptr);
    SearchRequest Request() const;
    QLineEdit* TextEdit() const { return text_; }

private:
    QLineEdit* text_;
    QCheckBox* caseSensitive_;
    QCheckBox* wholeWords_;
    QRadioButton* forward_;
    QRadioButton* backward_;
};

class LogTab : public QWidget {
    Q_OBJECT
public:
    explicit LogTab(UiServices& ui, QWidget* parent = nullptr);
    ~LogTab() override;

    // The file shown; an empty name shows none. "Open folder" opens the file's folder.
    void OpenFile(const QString& fileName);
    // Reads the file again from its start (opening it anew when a load error closed it); a read error
    // shows its box and closes the file.
    void Reload();
    // What showing the tab does: the new lines of a file that is open, else a full Reload (which reports
    // a file that still can not be read).
    void Refresh();
    void ScrollToEnd();
    // While following, the viewer appends what the file gains; an open detaches it so that a long run
    // does not repaint the log at every line.
    void SetFollowing(bool following);
    bool Following() const { return following_; }
    // Appends what the file gained since the last read (the timer does this while following).
    void CatchUp();

    QString StatusText() const;
    bool ToolBarShown() const;
    QPlainTextEdit* Viewer() const;

    // The code page by its place in the list, and the UTF-8 check ("RTF/UTF8" in the product's words).
    void SetEncoding(int index);
    void SetUtf8(bool utf8);
    void SetWrap(bool wrap);

    // Find: the dialog (or its stand-in), Enter in the combo, next and previous.
    void FindFirst();
    void FindFromCombo();
    bool Search(const SearchRequest& request);
    bool FindNext();
    bool FindPrevious();
    QStringList History() const;
    bool FindNextEnabled() const;
    QComboBox* SearchCombo() const;
    // Replaces the "Search Text" dialog (tests answer it without a modal window).
    void SetSearchDialog(std::function<std::optional<SearchRequest>(const SearchRequest& proposed)> ask);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Impl;
    Impl* impl_;
    UiServices& ui_;
    bool following_ = true;
};

// The viewer lets the log file go while an action writes to it, and follows it again afterwards however
// the action ends.
class LogFollowPause {
public:
    explicit LogFollowPause(LogTab& log) : log_(log), was_(log.Following()) { log_.SetFollowing(false); }
    ~LogFollowPause() {
        if (was_) log_.SetFollowing(true);
    }
    LogFollowPause(const LogFollowPause&) = delete;
    LogFollowPause& operator=(const LogFollowPause&) = delete;

private:
    LogTab& log_;
    bool was_;
};

}  // namespace korvandel::shell
