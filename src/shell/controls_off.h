#pragma once
// While a long output or export runs the user can reach nothing but the wait window's "Terminate": the
// window's own controls are off, and come back however the work ends.
#include <QMainWindow>
#include <QMenuBar>
#include <QToolBar>
#include <vector>

namespace korvandel::shell {

class ControlsOff {
public:
    explicit ControlsOff(QMainWindow& window) {
        widgets_.push_back(window.centralWidget());
        widgets_.push_back(window.menuBar());
        for (QToolBar* bar : window.findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) widgets_.push_back(bar);
        for (QWidget* w : widgets_) w->setEnabled(false);
    }
    ~ControlsOff() {
        for (QWidget* w : widgets_) w->setEnabled(true);
    }
    ControlsOff(const ControlsOff&) = delete;
    ControlsOff& operator=(const ControlsOff&) = delete;

private:
    std::vector<QWidget*> widgets_;
};

}  // namespace korvandel::shell
