#pragma once
// The time zone types of Firebird 4 and later: the UTC time (and date) and a 16-bit zone id. Ids up to
// 2878 are offsets (the displacement in minutes plus 1439); the others count regions down from 65535,
// in the engine's fixed list. The engine shows such a value as the local time in its zone followed by
// the zone, which for a region takes the region's rules: those come from the system's time zone files.
#include <cstdint>
#include <optional>
#include <string>

namespace korvandel {

// "+03:00", "-05:30", or the region's name; nothing for an id that is neither.
std::optional<std::string> TimeZoneName(std::uint16_t zone);

// The displacement of local time from UTC, in minutes, at the instant given as engine days and 1/10000
// seconds since midnight UTC; nothing when the zone is not known or the system has no rules for it.
// zoneInfoFolder: where the system's time zone files are ("/usr/share/zoneinfo").
std::optional<int> ZoneDisplacement(std::uint16_t zone, std::int32_t utcDays, std::uint32_t utcTicks,
                                    const std::string& zoneInfoFolder = "/usr/share/zoneinfo");

// The engine's text of the values: local "HH:MM:SS.ffff ZONE" and "YYYY-MM-DD HH:MM:SS.ffff ZONE". A time
// takes a region's rules on 2020-01-01, as the engine does. Nothing when the zone can not be placed.
std::optional<std::string> TimeWithZoneText(std::uint32_t utcTicks, std::uint16_t zone);
std::optional<std::string> TimestampWithZoneText(std::int32_t utcDays, std::uint32_t utcTicks, std::uint16_t zone);

}  // namespace korvandel
