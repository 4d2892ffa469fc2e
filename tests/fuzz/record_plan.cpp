/*
 * Lays out one generated database. The constructor learns from the census input's own split which
 * input page becomes which global page, and gives each page a role. Reserve and Fill hand out
 * slots on data pages and store segments in them. BadPlace names places that hold no record, and
 * Finish writes the prefix and all pages, damaging slots. Every choice comes from the shared
 * generator, so the same calls in the same order give the same bytes.
 */
#include "record_plan.h"

#include <algorithm>

#include "census_input.h"
#include "record_pages.h"
#include "storage/ods.h"
#include "storage/page_kinds.h"

namespace korvandel::fuzz {

DatabasePlan::DatabasePlan(std::mt19937& rng, std::size_t odsIndex, std::size_t sizeIndex, std::size_t volumes,
                           std::size_t pages, int damage)
    : rng_(rng), damage_(damage) {
    const auto known = KnownOdsVersions();
    ods_ = known[odsIndex % known.size()].version;
    pageSize_ = kValidPageSizes[sizeIndex];
    prefix_[0] = static_cast<std::uint8_t>(odsIndex);
    prefix_[1] = static_cast<std::uint8_t>(sizeIndex);
    prefix_[2] = static_cast<std::uint8_t>(volumes - 1);
    prefix_[3] = static_cast<std::uint8_t>(rng_());

    // Which page lands where is left to the census input itself: split pages that carry their own
    // position, and read back which of them became a later volume's header page.
    Bytes probe(prefix_, prefix_ + kCensusPrefix);
    probe.resize(kCensusPrefix + pages * pageSize_, 0);
    // Each probe page carries its input index plus one in its first byte, so reading it back after
    // the split shows where that page landed.
    for (std::size_t j = 0; j < pages; ++j) probe[kCensusPrefix + j * pageSize_] = static_cast<std::uint8_t>(j + 1);
    const CensusInput split = SplitCensusInput(probe);
    global_.assign(pages, -1);
    for (std::size_t k = 0; k < split.volumes.size(); ++k) {
        for (std::size_t local = 0; local * pageSize_ < split.volumes[k].size(); ++local) {
            const std::uint8_t mark = split.volumes[k][local * pageSize_];
            // A later volume's first page is its header and gets no global number; that input page
            // keeps -1 and becomes a header page.
            if (k > 0 && local == 0) continue;
            const std::uint32_t g = spacePages_++;
            if (mark != 0) global_[mark - 1u] = g;  // 0: the header page given to a primary volume left empty
        }
    }

    roles_.assign(pages, Role::Other);
    for (std::size_t j = 0; j < pages; ++j) {
        if (j == 0 || global_[j] < 0) {
            roles_[j] = Role::Header;
        } else if (rng_() % 5 != 0 || dataPages_.size() < 2) {
            roles_[j] = Role::Data;
            dataPages_.push_back(j);
        }
    }
    used_.assign(pages, 0);
    segments_.resize(pages);
}

// Prefers pages where bytes plus 4 fit after the 24-byte header and a directory one slot longer,
// then any page but avoid, and avoid itself only when it is the only data page. Example: page
// 1024, 2 segments, 900 used: the limit is 988, so 60 bytes (964) fit. The line matches the slot
// because DataPage adds segments in this order.
SlotPlace DatabasePlan::Reserve(std::size_t bytes, std::size_t avoid) {
    std::vector<std::size_t> roomy;
    std::vector<std::size_t> others;
    for (const std::size_t j : dataPages_) {
        if (j == avoid) continue;
        const std::size_t slots = segments_[j].size() + 1;
        (used_[j] + bytes + 4 <= pageSize_ - 24 - 4 * slots ? roomy : others).push_back(j);
    }
    const auto& from = !roomy.empty() ? roomy : (!others.empty() ? others : dataPages_);
    const std::size_t body = from[rng_() % from.size()];
    // Counted even on an over-full page, where Add later gives the segment an empty slot.
    used_[body] += bytes + 4;
    segments_[body].emplace_back();
    return {body, static_cast<std::uint32_t>(global_[body]), static_cast<std::uint16_t>(segments_[body].size() - 1)};
}

// A place that is never filled keeps an empty segment and so gets an empty slot.
void DatabasePlan::Fill(const SlotPlace& place, Bytes segment) { segments_[place.body][place.line] = std::move(segment); }

std::pair<std::uint32_t, std::uint16_t> DatabasePlan::BadPlace() {
    // Page 0 is a header page even when the primary volume got no page of the input.
    std::vector<bool> data(spacePages_, false);
    for (const std::size_t j : dataPages_) data[static_cast<std::size_t>(global_[j])] = true;
    std::vector<std::uint32_t> notData;
    for (std::uint32_t g = 0; g < spacePages_; ++g) {
        if (!data[g]) notData.push_back(g);
    }
    const std::size_t someData = dataPages_[rng_() % dataPages_.size()];
    switch (rng_() % 6) {
        case 0: return {spacePages_, 0};  // one past the last page
        case 1: return {spacePages_ + static_cast<std::uint32_t>(rng_() % 1000), 1};
        case 2: return {0xFFFFFFFFu, 0xFFFF};
        case 3: return {notData[rng_() % notData.size()], static_cast<std::uint16_t>(rng_() % 3)};
        // A line at or past the segments reserved on that page so far; later reservations on the
        // same page can still fill it.
        case 4: return {static_cast<std::uint32_t>(global_[someData]), static_cast<std::uint16_t>(segments_[someData].size() + rng_() % 500)};
        default: return {0x80000000u, 0};
    }
}

// Data pages are built here from segments_, so every Fill must come first.
Bytes DatabasePlan::Finish() {
    Bytes out(prefix_, prefix_ + kCensusPrefix);
    for (std::size_t j = 0; j < roles_.size(); ++j) {
        Bytes page(pageSize_, 0);
        switch (roles_[j]) {
            case Role::Header: page = HeaderPage(pageSize_, ods_); break;
            case Role::Data: page = DataPage(j); break;
            case Role::Other: {
                // Where a damaged pointer may land: a free page, a page of another kind, or garbage.
                const std::size_t pick = rng_() % 4;
                if (pick == 3) std::generate(page.begin(), page.end(), [this] { return static_cast<std::uint8_t>(rng_()); });
                if (pick != 0) page[0] = static_cast<std::uint8_t>(pick == 1 ? kPagePointer : kPageBlob);
                PutU16(page, 2, kPageChecksumConstant);
                break;
            }
        }
        out.insert(out.end(), page.begin(), page.end());
    }
    return out;
}

Bytes DatabasePlan::DataPage(std::size_t body) {
    // The sequence is the page's position among the data pages; with two relations, even and odd
    // positions alternate between 128 and 129.
    const auto position = std::find(dataPages_.begin(), dataPages_.end(), body) - dataPages_.begin();
    // Mostly one relation; a second one in every third database, so that lists are kept apart.
    const auto relation = static_cast<std::uint16_t>(prefix_[3] % 3 == 0 ? 128 + position % 2 : 128);
    DataPageBuilder page(pageSize_, static_cast<std::uint32_t>(position), relation);
    for (const Bytes& segment : segments_[body]) page.Add(segment);
    // Applied after every Add, so slots move but segments stay where Add put them.
    if (damage_ > 0) DamageSlots(page);
    return page.Page();
}

void DatabasePlan::DamageSlots(DataPageBuilder& page) {
    const std::size_t n = page.SlotCount();
    // Level 1 hits one page in three once, and level 2 hits 1..4 times, possibly on the same slot.
    // fits is the most slot entries that fit after the header.
    const std::size_t hits = damage_ == 1 ? (rng_() % 3 == 0 ? 1 : 0) : 1 + rng_() % 4;
    const auto fits = static_cast<std::uint16_t>((pageSize_ - 24) / 4);
    const auto size16 = static_cast<std::uint16_t>(std::min<std::uint32_t>(pageSize_, 0xFFFF));
    for (std::size_t h = 0; h < hits && n > 0; ++h) {
        const std::size_t slot = rng_() % n;
        const std::size_t other = rng_() % n;
        // A slot that Add left empty gets a length of 1..64.
        const auto length = page.Length(slot) ? page.Length(slot) : static_cast<std::uint16_t>(1 + rng_() % 64);
        const auto at = [&](std::size_t offset) { return static_cast<std::uint16_t>(offset); };
        switch (rng_() % 9) {
            case 0: page.SetSlot(slot, at(1 + rng_() % 15), length); break;  // within the page header
            case 1: page.SetSlot(slot, at(16 + rng_() % (8 + 4 * n)), length); break;  // over the directory
            case 2: page.SetSlot(slot, rng_() % 2 ? size16 : 0xFFFF, length); break;
            case 3: {
                // Example: page 1024 with 3 slots: free is 988, the offset lands in 36..1023, and
                // the segment ends 1 to 64 bytes past the page.
                const std::size_t free = pageSize_ > 24 + 4 * n ? pageSize_ - 24 - 4 * n : 1;
                const auto offset = at(24 + 4 * n + rng_() % free);
                page.SetSlot(slot, offset, at(pageSize_ - offset + 1 + rng_() % 64));  // runs off the end
                break;
            }
            case 4: page.SetSlot(slot, at(page.Offset(other) + rng_() % 8), page.Length(other)); break;  // overlaps
            case 5: page.SetSlot(slot, rng_() % 2 ? 0 : page.Offset(slot), rng_() % 2 ? 0 : length); break;
            case 6: page.SetSlot(slot, page.Offset(slot), 0xFFFF); break;
            case 7: {
                // One over and one under the slots placed, the most that fit and one more, zero,
                // and 0xFFFF. n is at least 1 here, so n - 1 does not wrap.
                const std::uint16_t counts[] = {static_cast<std::uint16_t>(n + 1), fits, static_cast<std::uint16_t>(fits + 1),
                                                0xFFFF, 0, static_cast<std::uint16_t>(n - 1)};
                page.SetSlotCount(counts[rng_() % std::size(counts)]);
                break;
            }
            // Offsets in the last four bytes, too near the end for any record header.
            default: page.SetSlot(slot, at(pageSize_ - 1 - rng_() % 4), length); break;
        }
    }
}

}  // namespace korvandel::fuzz
