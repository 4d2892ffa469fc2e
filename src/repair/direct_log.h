#pragma once
// The writer of the DirectFix log: every check and repair reports through it. It keeps no state of its
// own and hands each line to the front end.
#include <cstdint>
#include <string>

namespace korvandel {

class UiServices;

class TLogger {
public:
    explicit TLogger(UiServices& ui) : ui_(ui) {}

    // The line: the current time, a blank, "DEBUG: " / "ERROR: " / "INFO: " and the text; the one-line
    // field then shows the text alone.
    void Debug(const std::string& text);
    void Error(const std::string& text);
    void Info(const std::string& text);
    // The current time, a blank and the text; the one-line field is left as it is.
    void Plain(const std::string& text);
    // A conclusion for the user, without a time.
    void Estimate(const std::string& text);
    void Pump();
    void Current(const std::string& text);
    void Progress(std::int64_t position, std::int64_t maximum);

private:
    void Line(const char* kind, const std::string& text);

    UiServices& ui_;
};

// The time as the log prints it ("HH:MM:SS", local time).
std::string LogTimeNow();

}  // namespace korvandel
