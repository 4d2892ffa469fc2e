#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/ods_version.h"

namespace korvandel {

inline constexpr OdsVersion ODS_10_0 = MakeOds(0x000A, 0);
inline constexpr OdsVersion ODS_10_1 = MakeOds(0x000A, 1);
inline constexpr OdsVersion ODS_FB_11_0 = MakeOds(0x800B, 0);
inline constexpr OdsVersion ODS_FB_11_1 = MakeOds(0x800B, 1);
inline constexpr OdsVersion ODS_FB_11_2 = MakeOds(0x800B, 2);
inline constexpr OdsVersion ODS_FB_12_0 = MakeOds(0x800C, 0);
inline constexpr OdsVersion ODS_FB_13_0 = MakeOds(0x800D, 0);
inline constexpr OdsVersion ODS_FB_13_1 = MakeOds(0x800D, 1);
inline constexpr OdsVersion ODS_IB_8_0 = MakeOds(0x0008, 0);
inline constexpr OdsVersion ODS_IB_8_2 = MakeOds(0x0008, 2);
inline constexpr OdsVersion ODS_IB_11_0 = MakeOds(0x000B, 0);
inline constexpr OdsVersion ODS_IB_11_1 = MakeOds(0x000B, 1);
inline constexpr OdsVersion ODS_IB_11_2 = MakeOds(0x000B, 2);
inline constexpr OdsVersion ODS_IB_12_0 = MakeOds(0x000C, 0);
inline constexpr OdsVersion ODS_IB_13_1 = MakeOds(0x000D, 1);
inline constexpr OdsVersion ODS_IB_15_0 = MakeOds(0x000F, 0);
inline constexpr OdsVersion ODS_IB_16_0 = MakeOds(0x0010, 0);
inline constexpr OdsVersion ODS_IB_17_0 = MakeOds(0x0011, 0);
inline constexpr OdsVersion ODS_IB_18_0 = MakeOds(0x0012, 0);

struct OdsInfo {
    OdsVersion version;
    const char* constant;  // the name other code compares against, e.g. "ODS_FB_12_0"
    const char* displayName;
};

// The 19 versions this program decodes, in the order every list shows them.
std::span<const OdsInfo> KnownOdsVersions();

inline constexpr const char* kUnknownOdsName = "Choose proper version of ODS";

bool IsKnownOds(OdsVersion v);
// The display name, or "Choose proper version of ODS" for a version outside the table.
const char* OdsDisplayName(OdsVersion v);
// A display name of the table, or "major.minor" with the major word as stored (e.g. "32780.0"),
// naming a version of the table. Anything else gives nothing.
std::optional<OdsVersion> ParseKnownOds(std::string_view text);
// "major.minor" as unsigned decimal words, as the choice dialog shows the current version.
std::string OdsWords(OdsVersion v);

// The page sizes the engines allow.
inline constexpr std::uint32_t kValidPageSizes[] = {1024, 2048, 4096, 8192, 16384, 32768};
bool IsValidPageSize(std::uint32_t size);

// InterBase XE and later keep blobs on small-blob pages (type 12) laid out like data pages.
bool KeepsBlobsOnSmallBlobPages(OdsVersion ods);

}  // namespace korvandel
