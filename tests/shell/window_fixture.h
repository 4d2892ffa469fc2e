// What the window tests share: a user answering the window's modal boxes, and a window whose files all live
// in one temporary folder.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

#include "shell/main_window.h"
#include "support/test_support.h"

namespace korvandel::shell::testing {

// Answers every modal box the window opens: records its title and text and presses the next button of
// the queue (by its text), or the default one when the queue is empty.
class ModalAnswerer {
public:
    struct Box {
        QString title;
        QString text;
    };
    std::vector<Box> boxes;
    std::deque<QString> buttons;
    // Takes the next modal window that is not a message box (a file dialog) in place of the queue.
    std::deque<std::function<void(QWidget*)>> handlers;

    ModalAnswerer() {
        timer_.setInterval(15);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
        timer_.start();
    }

private:
    void Answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == answered_) return;
        answered_ = modal;
        auto* box = qobject_cast<QMessageBox*>(modal);
        boxes.push_back({modal->windowTitle(), box ? box->text() : QString()});
        if (!box && !handlers.empty()) {
            auto handler = std::move(handlers.front());
            handlers.pop_front();
            handler(modal);
            return;
        }
        const QString wanted = buttons.empty() ? QString() : buttons.front();
        if (!buttons.empty()) buttons.pop_front();
        if (box) {
            for (QAbstractButton* b : box->buttons()) {
                if (wanted.isEmpty() || b->text().remove('&') == wanted) {
                    b->click();
                    return;
                }
            }
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    }

    QTimer timer_;
    QPointer<QWidget> answered_;
};

// A window whose every place is inside dir.
struct Fixture {
    test::TempDir dir;
    WindowSetup setup;
    Fixture() {
        setup.logFile = dir.File("logs/run.LOG");
        setup.settingsFile = QString::fromStdString(dir.File("settings.ini"));
        setup.keyFile = QString::fromStdString(dir.File("keys/settings.key"));
        setup.blobTempFolder = QString::fromStdString(dir.File("private/Extracted_BLOB"));
        setup.programFolder = dir.Path().string();
        setup.blobsToTrash = false;
        // The fixtures' ODS and page size are clear: no dialog needs to confirm them.
        Store("InvokeDBParamDialog2", false);
    }
    void Store(const char* name, const QVariant& value) {
        QSettings settings(setup.settingsFile, QSettings::IniFormat);
        settings.setValue(QString("Reduvozor/") + name, value);
    }
    QVariant Stored(const char* name) {
        QSettings settings(setup.settingsFile, QSettings::IniFormat);
        return settings.value(QString("Reduvozor/") + name);
    }
};

}  // namespace korvandel::shell::testing
