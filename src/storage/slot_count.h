#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "common/context.h"
#include "common/ods_version.h"

namespace korvandel {

// How many record slots a data page of a relation has: record number n lives in slot n mod M of the
// data page with sequence n div M. A manual override above 0 wins.
int MaxSlotCount(OdsVersion ods, std::uint32_t pageSize, int manualOverride);

struct RecordLocation {
    std::uint64_t pageSequence;
    std::uint32_t slot;
};
// Nothing when the slot count is not positive: a damaged setting must not divide by zero.
std::optional<RecordLocation> LocateRecord(std::uint64_t recordNumber, int maxSlotCount);

// When the user overrides the slot count, opening a single-file database first asks whether to use it.
// True when there is no override or the answer is yes.
bool ConfirmManualSlotCount(Context& context);

}  // namespace korvandel
