/*
 * Keeps the table of the 19 on-disk structure versions this program decodes and answers lookups
 * against it: whether a version is known, its display name, and reading a user's text back into a
 * version. Every lookup scans the table from the start, in the table's order. The table is a
 * function-local static constexpr array, so the span returned points at storage that lasts for the
 * whole program. Page sizes are checked the same way against kValidPageSizes.
 */
#include "ods.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace korvandel {

std::span<const OdsInfo> KnownOdsVersions() {
    // The row order is the order KnownOdsVersions promises every list, and the array size must
    // equal the number of rows.
    static constexpr std::array<OdsInfo, 19> kTable = {{
        {ODS_10_0, "ODS_10_0", "FB 1.0/IB 6.0 (ODS 10.0)"},
        {ODS_10_1, "ODS_10_1", "Firebird 1.5 (ODS 10.1)"},
        {ODS_FB_11_0, "ODS_FB_11_0", "Firebird 2.0 (ODS 11.0)"},
        {ODS_FB_11_1, "ODS_FB_11_1", "Firebird 2.1 (ODS 11.1)"},
        {ODS_FB_11_2, "ODS_FB_11_2", "Firebird 2.5 (ODS 11.2)"},
        {ODS_FB_12_0, "ODS_FB_12_0", "Firebird 3.0 (ODS 12.0)"},
        {ODS_FB_13_0, "ODS_FB_13_0", "Firebird 4.0 (ODS 13.0)"},
        {ODS_FB_13_1, "ODS_FB_13_1", "Firebird 5.0 (ODS 13.1)"},
        {ODS_IB_8_0, "ODS_IB_8_0", "Interbase 4 (ODS 8.0)"},
        {ODS_IB_8_2, "ODS_IB_8_2", "Interbase 4.2 (ODS 8.2)"},
        {ODS_IB_11_0, "ODS_IB_11_0", "Interbase 7.0 (ODS 11.0)"},
        {ODS_IB_11_1, "ODS_IB_11_1", "Interbase 7.1 (ODS 11.1)"},
        {ODS_IB_11_2, "ODS_IB_11_2", "Interbase 7.5 (ODS 11.2)"},
        {ODS_IB_12_0, "ODS_IB_12_0", "Interbase 2007 (ODS 12.0)"},
        {ODS_IB_13_1, "ODS_IB_13_1", "Interbase 2009 (ODS 13.1)"},
        {ODS_IB_15_0, "ODS_IB_15_0", "Interbase XE/XE3 (ODS 15.0)"},
        {ODS_IB_16_0, "ODS_IB_16_0", "Interbase XE7 (ODS 16.0)"},
        {ODS_IB_17_0, "ODS_IB_17_0", "Interbase 2017 (ODS 17.0)"},
        {ODS_IB_18_0, "ODS_IB_18_0", "Interbase 2020 (ODS 18.0)"},
    }};
    return kTable;
}

bool IsKnownOds(OdsVersion v) {
    const auto table = KnownOdsVersions();
    return std::any_of(table.begin(), table.end(), [v](const OdsInfo& i) { return i.version == v; });
}

const char* OdsDisplayName(OdsVersion v) {
    for (const auto& info : KnownOdsVersions()) {
        if (info.version == v) return info.displayName;
    }
    return kUnknownOdsName;
}

// A display name is tried first and wins; only then is the text read as a "major.minor" pair.
std::optional<OdsVersion> ParseKnownOds(std::string_view text) {
    for (const auto& info : KnownOdsVersions()) {
        if (text == info.displayName) return info.version;
    }
    // Only the first dot splits, so "10.1.2" leaves "1.2" as the minor text, where from_chars
    // stops at the second dot and the end check below rejects it.
    const auto dot = text.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    const auto majorText = text.substr(0, dot);
    const auto minorText = text.substr(dot + 1);
    auto r1 = std::from_chars(majorText.data(), majorText.data() + majorText.size(), major);
    auto r2 = std::from_chars(minorText.data(), minorText.data() + minorText.size(), minor);
    // Both halves must be non-empty, parse with no error and be used up whole; e.g. "10.1x" is
    // refused because r2.ptr stops at the x.
    if (majorText.empty() || minorText.empty() || r1.ec != std::errc() || r2.ec != std::errc() ||
        r1.ptr != majorText.data() + majorText.size() || r2.ptr != minorText.data() + minorText.size()) {
        return std::nullopt;
    }
    const OdsVersion v = MakeOds(major, minor);
    // A well-formed pair still gives nothing unless the table holds it, so "10.5" yields nullopt.
    if (!IsKnownOds(v)) return std::nullopt;
    return v;
}

// Prints the stored words in decimal, so a major word of 0x800C comes out as 32780.
std::string OdsWords(OdsVersion v) { return std::to_string(OdsMajor(v)) + "." + std::to_string(OdsMinor(v)); }

bool IsValidPageSize(std::uint32_t size) {
    return std::find(std::begin(kValidPageSizes), std::end(kValidPageSizes), size) != std::end(kValidPageSizes);
}

// Only the four versions from ODS_IB_15_0 to ODS_IB_18_0 return true; every other version returns
// false.
bool KeepsBlobsOnSmallBlobPages(OdsVersion ods) {
    return ods == ODS_IB_15_0 || ods == ODS_IB_16_0 || ods == ODS_IB_17_0 || ods == ODS_IB_18_0;
}

}  // namespace korvandel
