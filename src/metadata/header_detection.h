#pragma once
// What a file's own pages say of the page size and the version its torn header can no longer give.
#include <cstdint>
#include <string>

#include "common/context.h"

namespace korvandel {

// The version in whose layout the records of the system relations (RDB$RELATIONS, RDB$FIELDS,
// RDB$RELATION_FIELDS, RDB$INDEX_SEGMENTS) on the file's pages decode best: clean names, relation ids in
// range, field types the engines know. Among equals, the one whose layouts are exactly as long as the
// records wins (an older layout reads the front of a newer record alike); versions that share every
// layout still tie, and the tie goes to the versions whose pages number themselves when the file's pages
// do (Firebird 3 and later), then to the last of the table.
DetectedChoice DetectOds(const std::string& fileName, std::uint32_t pageSize);

// The detector the front ends put in the context.
class FileHeaderDetector : public HeaderDetector {
public:
    DetectedChoice PageSize(const std::string& fileName) override;
    DetectedChoice Ods(const std::string& fileName, std::uint32_t pageSize) override;
};

}  // namespace korvandel
