#pragma once
// A relation's rows decoded field by field, as a preview or an export reads them.
#include <cstdint>
#include <memory>

namespace korvandel {
class TLowestDBStructure;
}

namespace korvandel::bench {

struct FieldWalkFacts {
    std::uint64_t rows = 0;       // visible rows decoded with their format
    std::uint64_t fields = 0;
    std::uint64_t nullFields = 0;
    std::uint64_t failedFields = 0;
    std::uint64_t undecoded = 0;  // rows whose format was not found
    bool operator==(const FieldWalkFacts&) const = default;
};

// What a field walk needs besides the pages: the formats of the relation and the blob reader, read once.
class FieldWalker {
public:
    FieldWalker(TLowestDBStructure& image, int relationId);
    ~FieldWalker();
    // Decodes every visible row of the relation, one record at a time, and drops it.
    FieldWalkFacts Walk();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace korvandel::bench
