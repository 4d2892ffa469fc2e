#pragma once
#include <cstdint>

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

struct CalendarDate {
    int year = 0;
    int month = 0;
    int day = 0;
    friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

}  // namespace korvandel
