/*
 * Derives how many record slots a data page holds, and splits a record number into a data-page
 * sequence and a slot by that count. Five InterBase ODS versions take a fixed table by page size;
 * any other takes (pageSize - 28) / 17, e.g. 4096 gives 4068 / 17 = 239.
 */
#include "slot_count.h"

#include "storage/messages.h"
#include "storage/ods.h"

namespace korvandel {

int MaxSlotCount(OdsVersion ods, std::uint32_t pageSize, int manualOverride) {
    if (manualOverride > 0) return manualOverride;
    // Sizes outside the table, 32768 among them, yield 0, which LocateRecord turns into no
    // location.
    if (ods == ODS_IB_13_1 || ods == ODS_IB_15_0 || ods == ODS_IB_16_0 || ods == ODS_IB_17_0 || ods == ODS_IB_18_0) {
        switch (pageSize) {
            case 1024: return 25;
            case 2048: return 51;
            case 4096: return 104;
            case 8192: return 209;
            case 16384: return 419;
            default: return 0;
        }
    }
    // As the engine computes it: a slot and the smallest record it could hold take 17 bytes.
    return pageSize > 28 ? static_cast<int>((pageSize - 28) / 17) : 0;
}

std::optional<RecordLocation> LocateRecord(std::uint64_t recordNumber, int maxSlotCount) {
    if (maxSlotCount <= 0) return std::nullopt;
    const auto m = static_cast<std::uint64_t>(maxSlotCount);
    return RecordLocation{recordNumber / m, static_cast<std::uint32_t>(recordNumber % m)};
}

bool ConfirmManualSlotCount(Context& context) {
    const int manual = context.options.ManualSlotCount();
    if (manual <= 0) return true;
    return context.ui.Question(msg::ManualSlotCountQuestion(manual), msg::kManualSettingsTitle);
}

}  // namespace korvandel
