#pragma once
// One generated database of the records target while it is being planned. Records reserve their slots
// first and are written afterwards, so that fragment and back pointers can name slots that exist (or,
// on purpose, slots that do not). The volumes are split as census_input.h describes, and every place
// is given as the global page number the image will use.
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "common/ods_version.h"
#include "replay.h"

namespace korvandel::fuzz {

class DataPageBuilder;

struct SlotPlace {
    std::size_t body = 0;  // the page's position in the input after the steering bytes
    std::uint32_t page = 0;
    std::uint16_t line = 0;
};

class DatabasePlan {
public:
    // damage: 0 leaves the pages as planned, 1 damages a few slots, 2 many.
    DatabasePlan(std::mt19937& rng, std::size_t odsIndex, std::size_t sizeIndex, std::size_t volumes,
                 std::size_t pages, int damage);

    OdsVersion Ods() const { return ods_; }
    std::uint32_t PageSize() const { return pageSize_; }
    int Damage() const { return damage_; }
    // Pages of the page space, as the image counts them.
    std::uint32_t SpacePages() const { return spacePages_; }

    // A slot on a data page with room for bytes (any data page when none has room), never on avoid.
    SlotPlace Reserve(std::size_t bytes, std::size_t avoid = SIZE_MAX);
    void Fill(const SlotPlace& place, Bytes segment);
    // A page and line that hold no usable segment: past the page space, on a page that is no data
    // page, past a page's slots, or the all-ones words.
    std::pair<std::uint32_t, std::uint16_t> BadPlace();

    // The whole input, steering bytes first; slots are damaged here.
    Bytes Finish();

private:
    enum class Role { Header, Data, Other };
    Bytes DataPage(std::size_t body);
    void DamageSlots(DataPageBuilder& page);

    std::mt19937& rng_;
    OdsVersion ods_;
    std::uint8_t prefix_[4];
    std::uint32_t pageSize_;
    int damage_;
    std::uint32_t spacePages_ = 0;
    std::vector<Role> roles_;
    std::vector<std::int64_t> global_;  // -1 for a later volume's header page
    std::vector<std::size_t> used_;
    std::vector<std::vector<Bytes>> segments_;
    std::vector<std::size_t> dataPages_;
};

}  // namespace korvandel::fuzz
