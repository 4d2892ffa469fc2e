// How the window tests live with modal windows. A modal window runs its own event loop: a test that opens
// one waits inside exec() until something answers it. Everything here makes sure that something always
// does, and that a window nobody closes fails its test quickly, by name, instead of hanging the run:
// - WhenModal runs a piece of a test on the next modal window once it is visible;
// - ModalAnswerer answers the next modal windows from a script (buttons by text, handlers for the rest);
//   an answer that leaves its window open fails at once and the window is closed;
// - ChooseFileInDialog picks a file in a real file dialog whatever has the keyboard focus;
// - ModalWatchdog, started by KORVANDEL_SHELL_TEST_MAIN in every shell test program, closes every modal
//   window as soon as the running test function has failed (a check inside an answering handler can only
//   leave the handler), and fails and closes a modal window left open longer than ModalLimitMs().
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace korvandel::shell::testing {

// How long one modal window may stay in front before it counts as stuck. KORVANDEL_MODAL_LIMIT_MS
// overrides it (the guard's own test uses a short limit).
inline int ModalLimitMs() {
    bool ok = false;
    const int limit = qEnvironmentVariableIntValue("KORVANDEL_MODAL_LIMIT_MS", &ok);
    return ok && limit > 0 ? limit : 15000;
}

// "Title" (Class objectName): enough to find the window in the code that opened it.
inline QString DescribeModal(const QWidget* modal) {
    QString text = "\"" + modal->windowTitle() + "\" (" + modal->metaObject()->className();
    if (!modal->objectName().isEmpty()) text += " " + modal->objectName();
    return text + ")";
}

// Ends a modal window's loop whatever kind of window it is.
inline void CloseModal(QWidget* modal) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(QDialog::Rejected);
    else modal->close();
    if (modal->isVisible()) modal->hide();
}

// Records a failure of the running test function from anywhere, a timer or a handler included.
inline void FailTest(const QString& message) {
    QTest::qFail(qPrintable(message), __FILE__, __LINE__);
}

// The modal widget as T, or a failure naming what was there instead (the watchdog then closes it).
template <class T>
T* ModalAs(QWidget* modal) {
    auto* typed = qobject_cast<T*>(modal);
    if (!typed) {
        FailTest(QString("expected a %1, found %2")
                     .arg(T::staticMetaObject.className(), modal ? DescribeModal(modal) : QString("no modal window")));
    }
    return typed;
}

// Picks path in a real file dialog and presses Open, as a user typing the name would. The dialog's
// selectFile leaves the name box alone while that box has the keyboard focus, which it has as soon as the
// dialog's window is active: the focus is taken away first, so the answer is the same however early or
// late it comes. A choice the dialog did not take fails the test and closes the dialog.
inline void ChooseFileInDialog(QWidget* modal, const QString& path) {
    auto* dialog = ModalAs<QFileDialog>(modal);
    if (!dialog) return;
    if (QWidget* focus = dialog->focusWidget()) focus->clearFocus();
    dialog->selectFile(path);
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.size() != 1 || QDir::cleanPath(chosen.front()) != QDir::cleanPath(path)) {
        FailTest("the file dialog took [" + chosen.join(", ") + "] instead of " + path);
        dialog->reject();
        return;
    }
    static_cast<QDialog*>(dialog)->accept();  // the dialog keeps its own accept protected
}

// Runs drive once on the first modal window other than notThis (the window that opens it) as soon as it is
// visible. Nothing appearing within the limit fails the test.
inline void WhenModal(std::function<void(QWidget*)> drive, QWidget* notThis = nullptr) {
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [drive = std::move(drive), notThis, started, attempt] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != notThis && modal->isVisible()) {
            drive(modal);
            *attempt = nullptr;  // breaks the self-reference; the timer runs a copy
        } else if (started->elapsed() < ModalLimitMs()) {
            QTimer::singleShot(10, *attempt);
        } else {
            FailTest("no modal window appeared within " + QString::number(ModalLimitMs()) + " ms");
            *attempt = nullptr;
        }
    };
    QTimer::singleShot(0, *attempt);
}

// In ModalAnswerer::buttons: the Return key on the box, which presses whatever button it has as default.
inline const QString kReturnKey = "<Return>";

// Answers every modal window the code under test opens: records its title and text, then presses the next
// button of the queue (by its text) on a message box, or gives any other window to the next handler.
// With the queue empty a box gets its first button and any other window is cancelled.
class ModalAnswerer {
public:
    struct Box {
        QString title;
        QString text;
    };
    std::vector<Box> boxes;
    std::deque<QString> buttons;
    // Takes the next modal window that is not a message box (a file dialog, a choice dialog).
    std::deque<std::function<void(QWidget*)>> handlers;

    ModalAnswerer() {
        timer_.setInterval(15);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
        timer_.start();
    }

private:
    void Answer() {
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == answered_) return;
        answered_ = modal;
        const QString name = DescribeModal(modal);
        auto* box = qobject_cast<QMessageBox*>(modal);
        boxes.push_back({modal->windowTitle(), box ? box->text() : QString()});
        if (!box && !handlers.empty()) {
            auto handler = std::move(handlers.front());
            handlers.pop_front();
            handler(modal);
        } else {
            Press(box, modal);
        }
        // Still in front after its answer: nothing else would end its loop.
        if (modal && modal->isVisible() && QApplication::activeModalWidget() == modal) {
            if (QTest::currentTestFailed()) qWarning("%s", qPrintable("closing " + name + ": its answer failed"));
            else FailTest("the answer left " + name + " open");
            CloseModal(modal);
        }
    }

    void Press(QMessageBox* box, QWidget* modal) {
        const QString wanted = buttons.empty() ? QString() : buttons.front();
        if (!buttons.empty()) buttons.pop_front();
        if (!box) {
            if (!wanted.isEmpty()) FailTest("button \"" + wanted + "\" wanted, but " + DescribeModal(modal) + " is no message box");
            CloseModal(modal);
            return;
        }
        if (wanted.isEmpty()) {
            if (!box->buttons().isEmpty()) box->buttons().front()->click();
            else CloseModal(box);
            return;
        }
        if (wanted == kReturnKey) {
            QTest::keyClick(box, Qt::Key_Return);
            return;
        }
        for (QAbstractButton* b : box->buttons()) {
            if (b->text().remove('&') == wanted) {
                b->click();
                return;
            }
        }
        FailTest("no button \"" + wanted + "\" in " + DescribeModal(box) + ": " + box->text());
        CloseModal(box);
    }

    QTimer timer_;
    QPointer<QWidget> answered_;
};

// Watches the modal window in front for the whole test program (see the top of this file).
class ModalWatchdog {
public:
    ModalWatchdog() : limit_(ModalLimitMs()) {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Check(); });
        timer_.start();
    }

private:
    void Check() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            front_ = nullptr;
            return;
        }
        if (modal != front_) {
            front_ = modal;
            since_.start();
        }
        if (QTest::currentTestFailed()) {
            qWarning("%s", qPrintable("closing " + DescribeModal(modal) + ": the test has failed"));
            CloseModal(modal);
        } else if (since_.elapsed() > limit_) {
            FailTest(DescribeModal(modal) + " was left open for " + QString::number(since_.elapsed()) + " ms; closed");
            CloseModal(modal);
        }
    }

    int limit_;
    QTimer timer_;
    QPointer<QWidget> front_;
    QElapsedTimer since_;
};

}  // namespace korvandel::shell::testing

namespace korvandel::shell::testing {

// Every test object of the desktop tests lives in one program (shell_test_main.cpp runs one of them by the
// name of its file), so that the desktop code and Qt are linked once, not once per test file.
using TestFactory = std::function<std::unique_ptr<QObject>()>;
bool RegisterTest(const char* sourceFile, TestFactory make);

}  // namespace korvandel::shell::testing

// QTEST_MAIN for the shell's tests: the object is run by shell_test_main.cpp with the same application
// set-up, the modal watchdog running.
#define KORVANDEL_SHELL_TEST_MAIN(TestObject)                                                          \
    namespace {                                                                                        \
    const bool registeredTestObject = korvandel::shell::testing::RegisterTest(                       \
        __FILE__, [] { return std::unique_ptr<QObject>(new TestObject); });                            \
    }
