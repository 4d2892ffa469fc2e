/*
 * Provides a non-modal wait window for long operations. Start fills in the title, shows or hides
 * the progress bar and Terminate, marks the window running and brings it to the front; SetProgress
 * and SetTitle update it while it runs, and Finish hides it. The running flag in Impl governs the
 * rest: while it is set, close and Escape are refused, and the window re-enables itself when its
 * owner is disabled. Minimizing it, by the button or by the title bar, also minimizes the
 * top-level owner and records that, so restoring or finishing brings the owner back.
 */
#include "shell/wait_window.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include "common/messages.h"

namespace korvandel::shell {

struct WaitWindow::Impl {
    // The services whose RequestTerminate the Terminate button calls; held by reference, so they
    // must outlive the window.
    UiServices& ui;
    QLabel* pleaseWait = nullptr;
    QLabel* title = nullptr;
    QProgressBar* bar = nullptr;
    QPushButton* terminate = nullptr;
    QPushButton* minimize = nullptr;
    bool running = false;
    // Set while the owner window was minimized together with this one, so that it comes back with it.
    bool ownerMinimizedWithUs = false;

    explicit Impl(UiServices& services) : ui(services) {}
};

WaitWindow::WaitWindow(UiServices& ui, QWidget* parent) : QDialog(parent), impl_(new Impl(ui)) {
    setObjectName("waitWindow");
    // Start shows the window with show() rather than exec(), so it returns at once and the caller
    // goes on running the operation.
    setModal(false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);

    impl_->pleaseWait = new QLabel(msg::kPleaseWait, this);
    impl_->pleaseWait->setObjectName("pleaseWaitLabel");
    impl_->pleaseWait->setAlignment(Qt::AlignCenter);
    impl_->title = new QLabel(this);
    impl_->title->setObjectName("titleLabel");
    impl_->title->setAlignment(Qt::AlignCenter);
    impl_->title->setWordWrap(true);
    impl_->bar = new QProgressBar(this);
    impl_->bar->setObjectName("waitProgress");
    impl_->bar->setRange(0, 100);
    impl_->terminate = new QPushButton(msg::kTerminate, this);
    impl_->terminate->setObjectName("terminateButton");
    impl_->minimize = new QPushButton(msg::kMinimize, this);
    impl_->minimize->setObjectName("minimizeButton");
    // Enter must not end a long operation by accident.
    impl_->terminate->setAutoDefault(false);
    impl_->minimize->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(impl_->terminate);
    buttons->addWidget(impl_->minimize);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(impl_->pleaseWait);
    layout->addWidget(impl_->title);
    layout->addWidget(impl_->bar);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    // Terminate only sets the request; the window stays up and running until the operation calls
    // Finish.
    connect(impl_->terminate, &QPushButton::clicked, this, [this] { impl_->ui.RequestTerminate(); });
    connect(impl_->minimize, &QPushButton::clicked, this, &WaitWindow::MinimizeWithOwner);
}

// impl_ is owned here; the widgets it points at are children of the dialog and go with it.
WaitWindow::~WaitWindow() { delete impl_; }

void WaitWindow::SetTitle(const std::string& title) {
    setWindowTitle(QString::fromStdString(title));
    impl_->title->setText(QString::fromStdString(title));
}

void WaitWindow::Start(const std::string& title, bool withProgress, bool canTerminate) {
    SetTitle(title);
    QFont font = impl_->pleaseWait->font();
    // "Please wait" is larger when there is no bar below it: 10 points with a bar, 12 without.
    font.setPointSize(withProgress ? 10 : 12);
    impl_->pleaseWait->setFont(font);
    impl_->bar->setValue(0);
    impl_->bar->setVisible(withProgress);
    impl_->terminate->setVisible(canTerminate);
    impl_->terminate->setEnabled(canTerminate);
    impl_->running = true;
    // Each run starts with no owner minimized by this window, so an earlier run's flag cannot
    // restore the owner later.
    impl_->ownerMinimizedWithUs = false;
    // A disabled owner must not take "Terminate" down with it.
    if (!isEnabled() && !testAttribute(Qt::WA_ForceDisabled)) setEnabled(true);
    // Refits the height after the bar or Terminate was shown or hidden.
    adjustSize();
    show();
    raise();
    activateWindow();
}

// QProgressBar leaves the bar unchanged for a value outside 0..100.
void WaitWindow::SetProgress(int value) { impl_->bar->setValue(value); }

void WaitWindow::Finish() {
    // Cleared first, so the window stops refusing close and Escape, and the state-change handler
    // stops reacting.
    impl_->running = false;
    hide();
    // The owner comes back only if this window took it down; an owner the user minimized on its
    // own stays down.
    if (impl_->ownerMinimizedWithUs) RestoreOwner();
    impl_->ownerMinimizedWithUs = false;
}

void WaitWindow::MinimizeWithOwner() {
    // Only an owner that really went down here is marked, so one already minimized is not restored
    // later.
    if (QWidget* owner = Owner(); owner && !owner->isMinimized()) {
        impl_->ownerMinimizedWithUs = true;
        owner->showMinimized();
    }
    // Also reached from changeEvent after a title-bar minimize, where this window already is
    // minimized.
    if (!isMinimized()) showMinimized();
}

void WaitWindow::RestoreWithOwner() {
    if (impl_->ownerMinimizedWithUs) RestoreOwner();
    impl_->ownerMinimizedWithUs = false;
    // After Finish, restoring the owner does not bring the hidden wait window back.
    if (impl_->running) {
        if (isMinimized()) showNormal();
        raise();
        activateWindow();
    }
}

// The parent's top-level window, so a wait window parented to a widget inside the main window
// minimizes the whole main window; none without a parent.
QWidget* WaitWindow::Owner() const { return parentWidget() ? parentWidget()->window() : nullptr; }

void WaitWindow::RestoreOwner() {
    QWidget* owner = Owner();
    if (owner && owner->isMinimized()) owner->showNormal();
}

void WaitWindow::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // Callers disable the main window while the operation runs; Qt disables its child windows with
        // it, and a dead "Terminate" would leave the user no way out.
        if (impl_->running && !isEnabled() && !testAttribute(Qt::WA_ForceDisabled)) setEnabled(true);
    } else if (event->type() == QEvent::WindowStateChange && impl_->running) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        const bool wasMinimized = change->oldState() & Qt::WindowMinimized;
        // Only transitions count. The re-entry caused by MinimizeWithOwner's own showMinimized
        // finds both windows minimized and does nothing.
        if (isMinimized() && !wasMinimized) {
            MinimizeWithOwner();
        } else if (!isMinimized() && wasMinimized) {
            RestoreWithOwner();
        }
    }
}

void WaitWindow::closeEvent(QCloseEvent* event) {
    // The operation decides when its wait window goes; the window's close button does not end it.
    if (impl_->running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape ends in reject, which is refused while running, just like close.
void WaitWindow::reject() {
    if (!impl_->running) QDialog::reject();
}

}  // namespace korvandel::shell
