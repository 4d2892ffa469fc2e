#pragma once
#include <cstdint>
#include <string>

namespace korvandel {

// A broken-down local date and time, the input of the stamp formatters and the log.
struct DateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    static DateTime Now();
};

// A date and time as the engines store them: days since 17 November 1858 and the time of day in
// 1/10000 seconds (clamped to one day).
DateTime DateTimeFromEngine(std::int32_t days, std::uint32_t tenThousandths);
// ISO 8601 text, "YYYY-MM-DDTHH:MM:SS".
std::string IsoDateTime(const DateTime& t);

struct CalendarDate {
    int year = 0;
    int month = 0;
    int day = 0;
    friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

}  // namespace korvandel
