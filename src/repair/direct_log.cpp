/*
 * Stamps DirectFix log lines with the local time and passes them, along with progress and status
 * calls, straight to UiServices.
 */
#include "direct_log.h"

#include <ctime>

#include "common/ui_services.h"

namespace korvandel {

std::string LogTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r is the POSIX reentrant form; the 16-byte buffer holds the eight characters of
    // HH:MM:SS and the terminator.
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof(text), "%H:%M:%S", &local);
    return text;
}

void TLogger::Line(const char* kind, const std::string& text) {
    // The first argument is the full log line and the second is the bare text for the one-line
    // field; Plain passes std::nullopt there instead.
    ui_.DirectFixLine(LogTimeNow() + " " + kind + text, text);
}

void TLogger::Debug(const std::string& text) { Line("DEBUG: ", text); }
void TLogger::Error(const std::string& text) { Line("ERROR: ", text); }
void TLogger::Info(const std::string& text) { Line("INFO: ", text); }
void TLogger::Plain(const std::string& text) { ui_.DirectFixLine(LogTimeNow() + " " + text, std::nullopt); }
void TLogger::Estimate(const std::string& text) { ui_.DirectFixEstimate(text); }
void TLogger::Pump() { ui_.Pump(); }
void TLogger::Current(const std::string& text) { ui_.DirectFixCurrentItem(text); }
void TLogger::Progress(std::int64_t position, std::int64_t maximum) { ui_.DirectFixProgress(position, maximum); }

}  // namespace korvandel
