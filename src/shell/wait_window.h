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
    void Finish();

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace korvandel::shell
