#pragma once
// The wait window of a long operation: its title, an optional progress bar, and "Terminate", which sets
// the terminate request of the user-interface services.
#include <QDialog>
#include <string>

#include "common/ui_services.h"

namespace korvandel::shell {

class WaitWindow : public QDialog {
    Q_OBJECT
public:
    WaitWindow(UiServices& ui, QWidget* parent = nullptr);
    ~WaitWindow() override;
    void Start(const std::string& title, bool withProgress, bool canTerminate);
    void SetProgress(int value);
    void SetTitle(const std::string& title);
    void Finish();

    // "Minimize": the owner window goes down with the wait window; restoring either brings both back with
    // the wait window in front (the owner calls RestoreWithOwner when it is restored itself).
    void MinimizeWithOwner();
    void RestoreWithOwner();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QWidget* Owner() const;
    void RestoreOwner();

    struct Impl;
    Impl* impl_;
};

}  // namespace korvandel::shell
