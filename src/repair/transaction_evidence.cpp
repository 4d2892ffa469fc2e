/*
 * Builds a picture of the file's transactions from its own pages and ignores the header. TipChain
 * orders the inventory pages: it uses RDB$PAGES when the model yields rows, and otherwise follows
 * the census's next-page links. GatherTransactionEvidence then reads each chain page and decodes
 * its two-bit states. After that it scans every census data page for record-version headers. A
 * page or record that fails to read or check is skipped, so the evidence only ever understates
 * what the file holds.
 */
#include "transaction_evidence.h"

#include <algorithm>
#include <map>
#include <set>

#include "metadata/database_model.h"
#include "metadata/system_record.h"
#include "records/data_page.h"
#include "records/record_header.h"
#include "repair/page_images.h"
#include "storage/byte_reader.h"
#include "storage/lowest_db_structure.h"
#include "storage/ods.h"
#include "storage/page_kinds.h"

namespace korvandel {

namespace {

// Byte offset where the state bits start; each transaction takes two bits, four to a byte.
constexpr std::size_t kTipStates = 20;  // the page header and the next-page word come first
constexpr std::uint8_t kCommitted = 3;

// Rows of RDB$PAGES whose type is transaction inventory. The stable sort keeps rows with an equal
// sequence in the order the model lists them.
std::vector<TipInChain> ChainFromPages(TVizudizDBStructure& model) {
    std::vector<TipInChain> chain;
    for (const auto& item : model.PagesRecords()) {
        const auto& rec = static_cast<const TSystemRecord&>(*item);
        if (static_cast<std::int16_t>(rec.Int("RDB$PAGE_TYPE")) != kPageTransactionInventory) continue;
        chain.push_back({static_cast<std::uint32_t>(rec.Int("RDB$PAGE_SEQUENCE")), static_cast<std::uint32_t>(rec.Int("RDB$PAGE_NUMBER"))});
    }
    std::stable_sort(chain.begin(), chain.end(), [](const TipInChain& a, const TipInChain& b) { return a.sequence < b.sequence; });
    return chain;
}

// The census's value1 of each inventory page serves as its next-page link. The head is the one
// page no other page names. The walk stops at 0, at a page that is not an inventory page, or at a
// page already seen. The sequence is the position in the walk. Example: tips {5, 9, 12} with links
// 5→9→12→0 gives (0,5), (1,9), (2,12). If every page is named, as in a ring, the chain is empty.
std::vector<TipInChain> ChainFromCensus(TLowestDBStructure& image) {
    const auto& tips = image.TransactionInventoryPages();
    std::set<std::uint32_t> named;
    for (const std::uint32_t p : tips) named.insert(static_cast<std::uint32_t>(image.Census().At(p).value1));
    std::vector<TipInChain> chain;
    const auto first = std::find_if(tips.begin(), tips.end(), [&](std::uint32_t p) { return !named.count(p); });
    if (first == tips.end()) return chain;
    std::set<std::uint32_t> seen;
    for (std::uint32_t p = *first; p != 0 && std::find(tips.begin(), tips.end(), p) != tips.end() && seen.insert(p).second;
         p = static_cast<std::uint32_t>(image.Census().At(p).value1)) {
        chain.push_back({static_cast<std::uint32_t>(chain.size()), p});
    }
    return chain;
}

}  // namespace

// Pages under 16 bytes fail. For the ODS that IsFirebird12Or13 accepts, the little-endian word at
// offset 12 must equal the page number. ODS 8 and below carry nothing to check and pass. The rest
// need the checksum constant at offset 2.
bool PageStampIsRight(const std::uint8_t* page, std::size_t size, std::uint32_t pageNumber, std::uint32_t odsMajorWord) {
    if (size < 16) return false;
    if (IsFirebird12Or13(odsMajorWord)) return DecodeLE<std::uint32_t>(page + 12) == pageNumber;
    if (odsMajorWord <= 8) return true;
    return DecodeLE<std::uint16_t>(page + 2) == kPageChecksumConstant;
}

// An exception while reading the model counts as "no rows" and falls back to the census.
std::vector<TipInChain> TipChain(TLowestDBStructure& image, TVizudizDBStructure* model) {
    if (model) {
        try {
            std::vector<TipInChain> chain = ChainFromPages(*model);
            if (!chain.empty()) return chain;
        } catch (const std::exception&) {
        }
    }
    return ChainFromCensus(image);
}

TransactionEvidence GatherTransactionEvidence(TLowestDBStructure& image, TVizudizDBStructure* model) {
    TransactionEvidence e;
    const std::uint32_t odsMajor = OdsMajor(image.Ods());
    e.perTip = TransactionsPerTip(image.PageSize());
    const std::vector<TipInChain> chain = TipChain(image, model);
    TBuffer page;
    for (const TipInChain& tip : chain) {
        // Capacity grows with every chain entry, even one whose page is unreadable. For example,
        // with perTip 1000 and sequences 0 to 2, capacity is 3000.
        e.capacity = std::max<std::uint64_t>(e.capacity, (static_cast<std::uint64_t>(tip.sequence) + 1) * e.perTip);
        if (tip.page == 0 || tip.page >= image.Census().Count()) continue;
        try {
            image.ReadPage(page, tip.page);
        } catch (const std::exception&) {
            continue;
        }
        const auto size = static_cast<std::size_t>(page.Size());
        // The page must be full-size, typed as inventory and stamped for this page number;
        // otherwise its states are not trusted.
        if (size != image.PageSize() || page.Data()[0] != kPageTransactionInventory ||
            !PageStampIsRight(page.Data(), size, tip.page, odsMajor))
            continue;
        if (tip.sequence == 0) e.firstTipGood = true;
        const std::uint64_t base = static_cast<std::uint64_t>(tip.sequence) * e.perTip;
        for (std::uint64_t i = 0; i < e.perTip; ++i) {
            // Transaction i of the page sits in byte 20 + i/4 at bit 2·(i%4). For example, i = 6
            // reads bits 4–5 of byte 21.
            const std::uint8_t state = (page.Data()[kTipStates + i / 4] >> (2 * (i % 4))) & 3;
            const std::uint64_t t = base + i;
            if (state != 0) e.highestWithState = std::max(e.highestWithState, t);
            // Transaction 0 is never counted as not committed, and the lowest such number across
            // all good pages is kept.
            if (t >= 1 && state != kCommitted && (!e.firstNotCommitted || t < *e.firstNotCommitted)) e.firstNotCommitted = t;
        }
    }
    const TDatapagesLists& lists = image.DataPageLists();
    for (std::size_t r = 0; r < lists.Count(); ++r) {
        for (const std::uint32_t d : lists.ByIndex(r)->pages) {
            try {
                // A data page that throws while being read is dropped. Records it yielded before
                // the throw stay counted.
                const TDataPage data(image, d);
                for (std::size_t i = 0; i < data.SlotsRead(); ++i) {
                    const auto slot = data.Slot(i);
                    // The length test is written as a subtraction, which cannot overflow because
                    // offset < size has already been checked.
                    if (!slot || slot->Empty() || slot->offset >= data.Size() || slot->length > data.Size() - slot->offset) continue;
                    const TRecordHeader header({data.Data() + slot->offset, slot->length}, image.Ods());
                    if (header.Kind() == HeaderKind::Unclassified || header.IsBlob()) continue;
                    if (slot->length < header.HeaderLength()) continue;
                    const std::uint64_t t = header.TransactionNumber();
                    ++e.records;
                    // Every record version is counted. With no chain (capacity 0), any transaction
                    // number can raise highestRecord.
                    if (e.capacity == 0 || t < e.capacity) e.highestRecord = std::max(e.highestRecord, t);
                }
            } catch (const std::exception&) {
            }
        }
    }
    return e;
}

}  // namespace korvandel
