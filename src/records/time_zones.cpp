/*
 * Turns a Firebird 4 zone id and a UTC instant into a zone name, a displacement in minutes and the
 * engine's local text. Offset ids are decoded by arithmetic alone. Region ids go through the
 * built-in region list, the alias table for the legacy three-letter names, and then a compiled
 * TZif file read from the system folder on each call, whose transition table gives the
 * displacement. WithZone joins TimeZoneName, ZoneDisplacement and LocalText, so a value is shown
 * only when both the name and the displacement are found.
 */
#include "time_zones.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "records/field_value.h"

namespace korvandel {

namespace {

// An id z at or below twice this value is the offset z - 1439 minutes: 0 is -23:59, 1439 is +00:00
// and 2878 is +23:59.
constexpr int kOneDayMinutes = 24 * 60 - 1;  // the offset encoding's bias
// Region ids count down from here: 65535 is kRegions[0], 65534 is kRegions[1], and so on.
constexpr std::uint16_t kFirstRegion = 65535;
constexpr const char* kRegions[] = {
#include "records/time_zone_regions.inc"
};
constexpr std::size_t kRegionCount = std::size(kRegions);
constexpr std::int32_t kUnixEpochDays = 40587;  // 1970-01-01 in engine days
// 86400 seconds a day times 10000 ticks a second.
constexpr std::int64_t kTicksPerDay = 864000000;
constexpr std::int32_t kTimeBaseDays = 58849;  // 2020-01-01: the date a time takes a region's rules on
// ReadZoneFile rejects a larger file instead of reading it whole.
constexpr std::size_t kMostZoneFileBytes = 1 << 20;

// The engine's legacy three-letter regions, by the region the system's files know them under.
constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
    {"ACT", "Australia/Darwin"}, {"AET", "Australia/Sydney"}, {"AGT", "America/Argentina/Buenos_Aires"},
    {"ART", "Africa/Cairo"}, {"AST", "America/Anchorage"}, {"BET", "America/Sao_Paulo"}, {"BST", "Asia/Dhaka"},
    {"CAT", "Africa/Harare"}, {"CNT", "America/St_Johns"}, {"CST", "America/Chicago"}, {"CTT", "Asia/Shanghai"},
    {"EAT", "Africa/Addis_Ababa"}, {"ECT", "Europe/Paris"}, {"IET", "America/Indiana/Indianapolis"},
    {"IST", "Asia/Kolkata"}, {"JST", "Asia/Tokyo"}, {"MIT", "Pacific/Apia"}, {"NET", "Asia/Yerevan"},
    {"NST", "Pacific/Auckland"}, {"PLT", "Asia/Karachi"}, {"PNT", "America/Phoenix"}, {"PRT", "America/Puerto_Rico"},
    {"PST", "America/Los_Angeles"}, {"SST", "Pacific/Guadalcanal"}, {"VST", "Asia/Ho_Chi_Minh"},
};

// A 4-byte value is sign-extended through int32, so negative transition times and offsets come out
// negative; 8 bytes are reinterpreted as int64 directly.
std::int64_t BigEndian(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
    if (bytes == 4) return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return static_cast<std::int64_t>(v);
}

// The displacement in seconds a compiled zone file gives an instant: the type of the last transition at
// or before it, else the first standard type. The 64-bit body of a version 2 file is read where there is
// one; every count is checked against the file's size.
std::optional<int> FileDisplacement(const std::vector<std::uint8_t>& file, std::int64_t unixSeconds) {
    constexpr std::size_t kHeader = 44;
    // Checks the magic and reads the six 32-bit counts at offset 20 of the header at `at`. A
    // negative count, or one larger than the whole file, rejects the header so the size arithmetic
    // below stays bounded.
    const auto counts = [&](std::size_t at) -> std::optional<std::array<std::int64_t, 6>> {
        if (file.size() < at + kHeader || std::string_view(reinterpret_cast<const char*>(file.data() + at), 4) != "TZif") {
            return std::nullopt;
        }
        std::array<std::int64_t, 6> c{};
        for (int i = 0; i < 6; ++i) c[static_cast<std::size_t>(i)] = BigEndian(file.data() + at + 20 + 4 * i, 4);
        for (const std::int64_t n : c) {
            if (n < 0 || n > static_cast<std::int64_t>(file.size())) return std::nullopt;
        }
        return c;
    };
    // The body after a header holds transition times, their one-byte type indexes, 6-byte type
    // records, abbreviation characters, leap records of a time plus 4 bytes, and then the std and
    // ut indicator bytes.
    const auto bodySize = [](const std::array<std::int64_t, 6>& c, int timeBytes) {
        // isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt
        return c[3] * timeBytes + c[3] + c[4] * 6 + c[5] + c[2] * (timeBytes + 4) + c[1] + c[0];
    };
    auto first = counts(0);
    if (!first) return std::nullopt;
    std::size_t at = kHeader;
    int timeBytes = 4;
    std::array<std::int64_t, 6> c = *first;
    // The version byte follows the magic. A version 2 or later file repeats the header after the
    // 32-bit body, and its 64-bit data is used only when that second header is valid; otherwise
    // the 32-bit body is read.
    if (file[4] >= '2') {
        const auto second = counts(kHeader + static_cast<std::size_t>(bodySize(c, 4)));
        if (second) {
            at = kHeader + static_cast<std::size_t>(bodySize(c, 4)) + kHeader;
            c = *second;
            timeBytes = 8;
        }
    }
    // A body that runs past the file, or one with no types, gives nothing.
    if (at + static_cast<std::size_t>(bodySize(c, timeBytes)) > file.size() || c[4] == 0) return std::nullopt;
    const std::uint8_t* times = file.data() + at;
    const std::uint8_t* indexes = times + c[3] * timeBytes;
    const std::uint8_t* types = indexes + c[3];
    const auto offsetOf = [&](std::int64_t type) -> std::optional<int> {
        if (type < 0 || type >= c[4]) return std::nullopt;
        return static_cast<int>(BigEndian(types + type * 6, 4));
    };
    // Transitions are in ascending time order, so the scan stops at the first one after the
    // instant. With times 100, 200 and 300 and an instant of 250, the index of the 200 transition
    // is kept.
    std::int64_t chosen = -1;
    for (std::int64_t i = 0; i < c[3]; ++i) {
        if (BigEndian(times + i * timeBytes, timeBytes) > unixSeconds) break;
        // The index byte is not checked here; offsetOf rejects one outside the type count.
        chosen = indexes[i];
    }
    // Before every transition, the first type whose isdst byte is 0 is used, else type 0.
    if (chosen < 0) {
        chosen = 0;
        for (std::int64_t t = 0; t < c[4]; ++t) {
            if (types[t * 6 + 4] == 0) {
                chosen = t;
                break;
            }
        }
    }
    return offsetOf(chosen);
}

std::optional<std::vector<std::uint8_t>> ReadZoneFile(const std::string& folder, std::string_view region) {
    // Region names come from the engine's fixed list; a name with ".." or a leading "/" is none of them.
    if (region.empty() || region.front() == '/' || region.find("..") != std::string_view::npos) return std::nullopt;
    std::ifstream in(folder + "/" + std::string(region), std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    char buffer[4096];
    // The last read fails at end of file but still leaves gcount bytes, and those are kept. The
    // next pass reads nothing and ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
        if (bytes.size() > kMostZoneFileBytes) return std::nullopt;
    }
    return bytes;
}

std::string LocalText(std::int32_t utcDays, std::uint32_t utcTicks, int minutes, bool withDate) {
    // A minute is 600000 ticks, so the sum is the local instant in ticks since engine day 0.
    const std::int64_t ticks = static_cast<std::int64_t>(utcDays) * kTicksPerDay + utcTicks + std::int64_t{minutes} * 600000;
    std::int64_t days = ticks / kTicksPerDay;
    std::int64_t rest = ticks % kTicksPerDay;
    // Floors toward the earlier day. Day 0, ticks 0 and -60 minutes give -36000000 ticks, which
    // becomes rest 828000000 on day -1: 23:00 on the day before.
    if (rest < 0) rest += kTicksPerDay, --days;
    const DisplayStyle machine = DisplayStyle::Machine();
    if (!withDate) return TimeText(static_cast<std::uint32_t>(rest), machine);
    return TimestampText(static_cast<std::int32_t>(days), static_cast<std::uint32_t>(rest), machine, false);
}

std::optional<std::string> WithZone(std::int32_t utcDays, std::uint32_t utcTicks, std::uint16_t zone, bool withDate) {
    // A tick count of a full day or more is not a time of day.
    if (utcTicks >= kTicksPerDay) return std::nullopt;
    const auto name = TimeZoneName(zone);
    const auto minutes = ZoneDisplacement(zone, utcDays, utcTicks);
    if (!name || !minutes) return std::nullopt;
    return LocalText(utcDays, utcTicks, *minutes, withDate) + " " + *name;
}

}  // namespace

std::optional<std::string> TimeZoneName(std::uint16_t zone) {
    // Zone 1619 gives 1619 - 1439 = 180 minutes, "+03:00"; zone 1409 gives -30, "-00:30".
    if (zone <= 2 * kOneDayMinutes) {
        const int minutes = zone - kOneDayMinutes;
        const int magnitude = minutes < 0 ? -minutes : minutes;
        char text[8];
        std::snprintf(text, sizeof text, "%c%02d:%02d", minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
        return std::string(text);
    }
    // The index is 65535 - zone, and a zone below the list's range gives an index past its end.
    const std::size_t index = kFirstRegion - zone;
    if (index >= kRegionCount) return std::nullopt;
    return std::string(kRegions[index]);
}

std::optional<int> ZoneDisplacement(std::uint16_t zone, std::int32_t utcDays, std::uint32_t utcTicks,
                                    const std::string& zoneInfoFolder) {
    if (zone <= 2 * kOneDayMinutes) return zone - kOneDayMinutes;
    const auto name = TimeZoneName(zone);
    if (!name) return std::nullopt;
    std::string_view region = *name;
    // Each legacy name is replaced by the region whose file carries its rules; any other name is
    // used as the file path unchanged.
    for (const auto& [alias, real] : kAliases) {
        if (region == alias) region = real;
    }
    auto file = ReadZoneFile(zoneInfoFolder, region);
    if (!file) return std::nullopt;
    // Ticks are cut to whole seconds. Engine day 40587 is the Unix epoch, so the result counts
    // seconds from it.
    const std::int64_t seconds = (static_cast<std::int64_t>(utcDays) - kUnixEpochDays) * 86400 + utcTicks / 10000;
    const auto displacement = FileDisplacement(*file, seconds);
    if (!displacement) return std::nullopt;
    // Seconds are cut to whole minutes, toward zero.
    return *displacement / 60;
}

std::optional<std::string> TimeWithZoneText(std::uint32_t utcTicks, std::uint16_t zone) {
    return WithZone(kTimeBaseDays, utcTicks, zone, false);
}

std::optional<std::string> TimestampWithZoneText(std::int32_t utcDays, std::uint32_t utcTicks, std::uint16_t zone) {
    return WithZone(utcDays, utcTicks, zone, true);
}

}  // namespace korvandel
