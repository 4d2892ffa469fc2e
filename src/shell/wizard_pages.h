#pragma once
// The recovery wizard's pages, one small modal dialog each. A page is made anew each time its step runs,
// so it always starts from the same choices.
#include <QDialog>
#include <QPoint>
#include <QSize>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace korvandel::shell {

// A page with "Next>>" (accepts), "<<Go back" (ends with kGoBack) and "Cancel".
class WizardPage : public QDialog {
    Q_OBJECT
public:
    static constexpr int kGoBack = 2;
    WizardPage(const QString& label, bool withBack, QWidget* parent);
    QPushButton* NextButton() const { return next_; }
    // Every page of a run takes one size and the place the page before it was left at (centred over the
    // window at first), so that the steps read as one window.
    void ShowAt(const QSize& size, const std::optional<QPoint>& place);

protected:
    QVBoxLayout* Body() const { return body_; }
    // Pages that have something to say before they close with "Next>>" put it here.
    virtual void BeforeNext() {}

private:
    QVBoxLayout* body_ = nullptr;
    QPushButton* next_ = nullptr;
};

class WelcomePage : public WizardPage {
    Q_OBJECT
public:
    // closeNote: a source is open or a destination connected, and going on closes them.
    WelcomePage(bool closeNote, QWidget* parent);
    bool ViewOnly() const;

private:
    QRadioButton* view_ = nullptr;
};

class DestinationPage : public WizardPage {
    Q_OBJECT
public:
    enum class Choice { NewDatabase, Existing, Current };
    // chooseScript: the file dialog for the script; warnCodepage: the window's warning before "Next>>"
    // when no external metadata stands for the source's own.
    DestinationPage(bool connected, std::function<std::optional<std::string>()> chooseScript,
                    std::function<void()> warnBeforeNext, QWidget* parent);
    Choice Chosen() const;
    // The script to run after creating; empty when none.
    std::string Script() const;

protected:
    void BeforeNext() override;

private:
    void ChoiceChanged();
    void ChooseScript();
    QRadioButton* newDb_ = nullptr;
    QRadioButton* existing_ = nullptr;
    QRadioButton* current_ = nullptr;
    QCheckBox* executeSql_ = nullptr;
    QLineEdit* scriptEdit_ = nullptr;
    QPushButton* scriptButton_ = nullptr;
    QLabel* warning_ = nullptr;
    std::function<std::optional<std::string>()> chooseScript_;
    std::function<void()> warnBeforeNext_;
};

class SourcePage : public WizardPage {
    Q_OBJECT
public:
    explicit SourcePage(QWidget* parent);
    bool SingleFile() const;
    bool UseExternalMetadata() const;

private:
    QRadioButton* single_ = nullptr;
    QCheckBox* external_ = nullptr;
};

class ExportStepsPage : public WizardPage {
    Q_OBJECT
public:
    ExportStepsPage(bool newDestination, QWidget* parent);
    bool ExportStructure() const;
    bool RestoreData() const;
    bool RestoreGenerators() const;
    // The constraint handling of the export of all relations: 0 more restored data, 1 more data integrity,
    // 3 none, 2 asked with the options dialog.
    int ConstraintHandling() const;

private:
    QCheckBox* structure_ = nullptr;
    QCheckBox* data_ = nullptr;
    QCheckBox* generators_ = nullptr;
    QRadioButton* maxData_ = nullptr;
    QRadioButton* maxIntegrity_ = nullptr;
    QRadioButton* doNotManage_ = nullptr;
};

}  // namespace korvandel::shell
