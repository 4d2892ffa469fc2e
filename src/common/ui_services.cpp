/*
 * Non-virtual parts of the front-end interface: the percentage arithmetic, throttled progress, and
 * wait-window wrappers that keep state before calling the Do hooks.
 */
#include "ui_services.h"

#include <algorithm>
#include <cmath>

namespace korvandel {

// The position is clamped to the bounds, and a zero span gives 0. E.g. position 25 between 100 and
// 0 gives 25.
int ProgressPercent(std::int64_t position, std::int64_t bound1, std::int64_t bound2) {
    const long double high = static_cast<long double>(std::max(bound1, bound2));
    const long double low = static_cast<long double>(std::min(bound1, bound2));
    long double pos = static_cast<long double>(position);
    if (pos > high) pos = high;
    const long double d = std::max(pos, low) - low;
    long double percent = 0;
    if (d != 0 && high > low) percent = d * 100 / (high - low);
    long long rounded = std::llround(percent);
    return static_cast<int>(std::clamp<long long>(rounded, 0, 100));
}

void UiServices::SetProgressThrottled(std::int64_t position, std::int64_t bound1, std::int64_t bound2) {
    const auto now = std::chrono::steady_clock::now();
    // Calls within 500 ms of the last accepted one are dropped, not deferred.
    if (now - lastThrottled_ < std::chrono::milliseconds(500)) return;
    lastThrottled_ = now;
    SetProgress(position, bound1, bound2);
    Pump();
}

void UiServices::ShowWait(const std::string& title, bool withProgress, bool canTerminate) {
    terminateRequested_ = false;
    // A SetWaitProgress(0) that follows is therefore skipped.
    waitProgress_ = 0;
    DoShowWait(title, withProgress, canTerminate);
}

void UiServices::SetWaitProgress(int value) {
    if (value == waitProgress_) return;
    waitProgress_ = value;
    DoSetWaitProgress(value);
    Pump();
}

}  // namespace korvandel
