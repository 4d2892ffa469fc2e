/*
 * Reads and writes the database header page through a per-variant table of field offsets, so one
 * set of accessors serves four on-disk layouts picked by the ODS major word. Each constructor
 * reads the page and copies the bytes from offset 16 through the variant's last field into span_.
 * Getters decode from span_ and setters change only span_, so nothing reaches the page bytes until
 * WriteHeader copies span_ back. All fields are little-endian, and transaction numbers join a low
 * part with an optional 16-bit high part.
 */
#include "header_page.h"

#include <array>
#include <utility>

#include "storage/messages.h"

namespace korvandel {

namespace {

// The first page offset kept in span_; an index into span_ is the page offset minus this.
constexpr std::size_t kSpanStart = 16;

// A transaction number: a low part (4 or 8 bytes) and, in some layouts, a separate 16-bit high part.
struct TransactionField {
    std::size_t low;
    std::size_t lowWidth;
    std::size_t high;  // 0 when the layout keeps no high part
};

// Indices into Layout::transactions, in the order of each row's four entries, which the getters
// and setters below pair by name.
enum TransactionIndex { kOit, kOat, kNext, kOst };

}  // namespace

struct THeaderPage::Layout {
    std::size_t spanEnd;  // last offset kept, inclusive
    std::size_t minor;
    std::size_t pagesRelation;
    std::size_t nextHeader;
    std::array<TransactionField, 4> transactions;
    std::size_t creationDays;
    std::size_t creationTime;
    std::size_t dialectOffset;
    // 1 or 2 bytes, read at dialectOffset.
    std::size_t dialectWidth;
    // The bit that, when set, means dialect 3.
    std::uint16_t dialectMask;
    bool hasFlagsWord;  // the flags word at 42 with the backup state bits
};

namespace {

constexpr std::size_t kFlagsWord = 42;
// Two bits of the flags word, 0x0400 and 0x0800, hold the backup state; SetBackupState keeps all
// the other bits.
constexpr std::uint16_t kBackupMask = 0x0C00;
constexpr std::uint16_t kEncryptedFlag = 0x40;
constexpr std::uint16_t kCryptProcessFlag = 0x04;

// One row per variant: where each field lives.

const THeaderPage::Layout kLayouts[] = {
    // A: InterBase up to ODS 15, ODS 10, Firebird ODS 11
    {79, 62, 20, 24, {{{28, 4, 0}, {32, 4, 0}, {36, 4, 0}, {76, 4, 0}}}, 44, 48, 42, 2, 0x0100, true},
    // B: Firebird ODS 12
    {132, 64, 20, 24, {{{28, 4, 126}, {32, 4, 128}, {36, 4, 124}, {72, 4, 130}}}, 44, 48, 42, 2, 0x10, true},
    // C: Firebird ODS 13
    {128, 64, 20, 24, {{{28, 4, 122}, {32, 4, 124}, {36, 4, 120}, {72, 4, 126}}}, 44, 48, 42, 2, 0x10, true},
    // D: InterBase ODS 16 to 18. The first RDB$PAGES pointer page is at 56 (every real file of these
    // versions keeps 3 there); the word at 100 follows the file's page count instead.
    {141, 20, 56, 60, {{{24, 8, 0}, {32, 8, 0}, {40, 8, 0}, {48, 8, 0}}}, 68, 72, 109, 1, 0x01, false},
};

// Rows are indexed by the variant's integer value, so the row order must follow HeaderVariant's
// order. No range check is made.
const THeaderPage::Layout& LayoutOf(HeaderVariant v) { return kLayouts[static_cast<int>(v)]; }

}  // namespace

HeaderVariant HeaderVariantFor(std::uint32_t odsMajor) {
    // Exact majors pick B and C, and 0x0010 through 0x0012 pick D. Everything else, including
    // unknown majors, falls back to A.
    if (odsMajor == 0x800C) return HeaderVariant::B;
    if (odsMajor == 0x800D) return HeaderVariant::C;
    if (odsMajor >= 0x0010 && odsMajor <= 0x0012) return HeaderVariant::D;
    return HeaderVariant::A;
}

const char* BackupStateName(std::uint16_t state) {
    // Any value other than the three known states gets the unknown text.
    switch (state) {
        case kBackupNormal: return msg::kBackupNormal;
        case kBackupLock: return msg::kBackupLock;
        case kBackupMerge: return msg::kBackupMerge;
        default: return msg::kBackupUnknown;
    }
}

THeaderPage::THeaderPage(TLowestDBStructure& image, std::uint32_t pageNumber, OdsVersion ods)
    : TBasicPage(image, pageNumber), variant_(HeaderVariantFor(korvandel::OdsMajor(ods))) {
    // Called during construction, so span_ is filled before any getter can run.
    THeaderPage::ReadHeader();
}

THeaderPage::THeaderPage(TGDBFile& volume, std::uint32_t pageNumber, OdsVersion ods)
    : TBasicPage(volume, pageNumber), variant_(HeaderVariantFor(korvandel::OdsMajor(ods))) {
    THeaderPage::ReadHeader();
}

THeaderPage::THeaderPage(TBuffer bytes, OdsVersion ods)
    : TBasicPage(std::move(bytes), 0, nullptr), variant_(HeaderVariantFor(korvandel::OdsMajor(ods))) {
    THeaderPage::ReadHeader();
}

const THeaderPage::Layout& THeaderPage::L() const { return LayoutOf(variant_); }

void THeaderPage::ReadHeader() {
    TBasicPage::ReadHeader();
    // Span length is spanEnd + 1 - 16: 64 bytes for A, 117 for B, 113 for C and 126 for D.
    const std::size_t length = L().spanEnd + 1 - kSpanStart;
    // The page must hold offsets 16 through spanEnd before the copy.
    Require(kSpanStart, length, "the header page's fields");
    span_.SetSize(static_cast<std::int64_t>(length));
    std::copy(Data() + kSpanStart, Data() + kSpanStart + length, span_.Data());
}

void THeaderPage::WriteHeader() {
    // The base part is written first, then span_ over offsets 16 onward. Changes made by setters
    // reach the page bytes only here.
    TBasicPage::WriteHeader();
    Require(kSpanStart, static_cast<std::size_t>(span_.Size()), "the header page's fields");
    std::copy(span_.Data(), span_.Data() + span_.Size(), Data() + kSpanStart);
}

template <DiskInteger T>
T THeaderPage::SpanField(std::size_t offset) const {
    // The offset is a page offset of at least 16 that ends within spanEnd; no check is made here.
    return DecodeLE<T>(span_.Data() + (offset - kSpanStart));
}

template <DiskInteger T>
void THeaderPage::SetSpanField(std::size_t offset, T value) {
    EncodeLE<T>(span_.Data() + (offset - kSpanStart), value);
}

std::uint16_t THeaderPage::PageSize() const { return SpanField<std::uint16_t>(16); }
std::uint16_t THeaderPage::OdsMajor() const { return SpanField<std::uint16_t>(18); }
std::uint16_t THeaderPage::OdsMinor() const { return SpanField<std::uint16_t>(L().minor); }
std::uint32_t THeaderPage::PagesRelationPage() const { return SpanField<std::uint32_t>(L().pagesRelation); }
std::uint32_t THeaderPage::NextHeaderPage() const { return SpanField<std::uint32_t>(L().nextHeader); }

std::uint64_t THeaderPage::Transaction(int field) const {
    const TransactionField& f = L().transactions[static_cast<std::size_t>(field)];
    // Only D keeps 8-byte transaction numbers.
    if (f.lowWidth == 8) return SpanField<std::uint64_t>(f.low);
    std::uint64_t value = SpanField<std::uint32_t>(f.low);
    // For example, the next transaction in B with low word 5 at 36 and high word 1 at 124 gives
    // 4,294,967,301.
    if (f.high) value |= static_cast<std::uint64_t>(SpanField<std::uint16_t>(f.high)) << 32;
    return value;
}

void THeaderPage::SetTransaction(int field, std::uint64_t value) {
    const TransactionField& f = L().transactions[static_cast<std::size_t>(field)];
    if (f.lowWidth == 8) {
        SetSpanField<std::uint64_t>(f.low, value);
        return;
    }
    SetSpanField<std::uint32_t>(f.low, static_cast<std::uint32_t>(value));
    // Only the low 48 bits are stored where there is a high part, and only the low 32 bits in A,
    // which has none.
    if (f.high) SetSpanField<std::uint16_t>(f.high, static_cast<std::uint16_t>(value >> 32));
}

std::uint64_t THeaderPage::OldestInteresting() const { return Transaction(kOit); }
std::uint64_t THeaderPage::OldestActive() const { return Transaction(kOat); }
std::uint64_t THeaderPage::NextTransactionNumber() const { return Transaction(kNext); }
std::uint64_t THeaderPage::OldestSnapshot() const { return Transaction(kOst); }
void THeaderPage::SetOldestInteresting(std::uint64_t v) { SetTransaction(kOit, v); }
void THeaderPage::SetOldestActive(std::uint64_t v) { SetTransaction(kOat, v); }
void THeaderPage::SetNextTransactionNumber(std::uint64_t v) { SetTransaction(kNext, v); }
void THeaderPage::SetOldestSnapshot(std::uint64_t v) { SetTransaction(kOst, v); }

double THeaderPage::CreationDate() const {
    // The day count is read as signed, so days before the origin come out negative.
    const double days = static_cast<std::int32_t>(SpanField<std::uint32_t>(L().creationDays));
    const double time = SpanField<std::uint32_t>(L().creationTime);
    // The time runs at 864,000,000 units per day. For example, days 15018 and time 432,000,000
    // give 0.5.
    return days + time / 864000000.0 - 15018;
}

DateTime THeaderPage::CreationDateTime() const {
    return DateTimeFromEngine(static_cast<std::int32_t>(SpanField<std::uint32_t>(L().creationDays)),
                              SpanField<std::uint32_t>(L().creationTime));
}

int THeaderPage::Dialect() const {
    // D reads one byte at 109; the other layouts read the 16-bit word at 42.
    const std::uint16_t bits = L().dialectWidth == 1 ? SpanField<std::uint8_t>(L().dialectOffset)
                                                     : SpanField<std::uint16_t>(L().dialectOffset);
    // The bit is either set or clear, so only 3 or 1 is ever returned.
    return (bits & L().dialectMask) ? 3 : 1;
}

// D has no flags word and reports 0.
std::uint16_t THeaderPage::FlagsWord() const { return L().hasFlagsWord ? SpanField<std::uint16_t>(kFlagsWord) : 0; }

std::uint16_t THeaderPage::BackupState() const {
    // D keeps no backup state, so it reports unknown.
    if (!L().hasFlagsWord) return kBackupUnknown;
    return static_cast<std::uint16_t>(FlagsWord() & kBackupMask);
}

bool THeaderPage::IsEncrypted() const {
    // Only B and C carry these bits, and either 0x40 or 0x04 being set counts as encrypted.
    if (variant_ != HeaderVariant::B && variant_ != HeaderVariant::C) return false;
    return (FlagsWord() & (kEncryptedFlag | kCryptProcessFlag)) != 0;
}

void THeaderPage::SetPageSize(std::uint16_t size) { SetSpanField<std::uint16_t>(16, size); }

void THeaderPage::SetOdsMinor(std::uint16_t minor) { SetSpanField<std::uint16_t>(L().minor, minor); }
void THeaderPage::SetPagesRelationPage(std::uint32_t page) { SetSpanField<std::uint32_t>(L().pagesRelation, page); }

void THeaderPage::SetDialect(int dialect) {
    const Layout& l = L();
    std::uint16_t bits = l.dialectWidth == 1 ? SpanField<std::uint8_t>(l.dialectOffset) : SpanField<std::uint16_t>(l.dialectOffset);
    // Any dialect other than 3 clears the bit; the other bits of the byte or word keep their
    // values.
    bits = static_cast<std::uint16_t>(dialect == 3 ? bits | l.dialectMask : bits & ~l.dialectMask);
    if (l.dialectWidth == 1) {
        SetSpanField<std::uint8_t>(l.dialectOffset, static_cast<std::uint8_t>(bits));
    } else {
        SetSpanField<std::uint16_t>(l.dialectOffset, bits);
    }
}

void THeaderPage::SetBackupState(std::uint16_t state) {
    if (!L().hasFlagsWord) return;
    // Only the backup bits of state are used, and bits outside 0x0C00 are dropped. D returns above
    // without changing anything.
    const auto flags = static_cast<std::uint16_t>((FlagsWord() & ~kBackupMask) | (state & kBackupMask));
    SetSpanField<std::uint16_t>(kFlagsWord, flags);
}

}  // namespace korvandel
