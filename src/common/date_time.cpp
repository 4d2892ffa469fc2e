/*
 * Converts between clock time, the engines' stored day count and time of day, and ISO text, all as
 * broken-down DateTime fields.
 */
#include "date_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace korvandel {

DateTime DateTime::Now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&secs, &local);
    // The milliseconds come from the same time point as the seconds, so both describe one instant.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour,        local.tm_min,     local.tm_sec,
                    static_cast<int>(ms)};
}

DateTime DateTimeFromEngine(std::int32_t days, std::uint32_t tenThousandths) {
    // Days from 1858-11-17 to 1970-01-01 are 40587; the civil-from-days arithmetic below counts from 0000-03-01.
    const std::int64_t z = static_cast<std::int64_t>(days) - 40587 + 719468;
    // Floor division into 400-year eras of 146097 days, so days before 0000-03-01 land in a
    // negative era.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // The year counts from March, so January and February belong to the next civil year; days
    // 40587 gives 1970-01-01.
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    // A time past one day is clamped: 864000000 becomes 863999999, which reads as 23:59:59.999.
    const std::uint32_t time = tenThousandths < 864000000u ? tenThousandths : 863999999u;
    const std::uint32_t seconds = time / 10000;
    return DateTime{static_cast<int>(year), static_cast<int>(month), static_cast<int>(day),
                    static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                    static_cast<int>(seconds % 60), static_cast<int>(time % 10000 / 10)};
}

std::string IsoDateTime(const DateTime& t) {
    char text[48];
    // The milliseconds are not printed.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

}  // namespace korvandel
