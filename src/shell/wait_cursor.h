#pragma once

#include <QApplication>

namespace korvandel::shell {

// The hourglass for as long as the scope lasts, however it is left (an exception included).
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace korvandel::shell
