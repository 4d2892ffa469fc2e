#pragma once
#include <cstdint>
#include <string>

#include "common/date_time.h"
#include "common/ods_version.h"
#include "storage/basic_page.h"

namespace korvandel {

// The four layouts the header page has had.
enum class HeaderVariant { A, B, C, D };
HeaderVariant HeaderVariantFor(std::uint32_t odsMajor);

// Backup states and the names shown for them.
constexpr std::uint16_t kBackupNormal = 0;
constexpr std::uint16_t kBackupLock = 1024;
constexpr std::uint16_t kBackupMerge = 2048;
constexpr std::uint16_t kBackupUnknown = 3072;
const char* BackupStateName(std::uint16_t state);

// The database header page (page 0). Its layout is chosen from the ODS decided when the database was
// opened, never from the (possibly damaged) major word of the page itself, so that getters and setters
// always touch the bytes of the layout the user confirmed.
class THeaderPage : public TBasicPage {
public:
    THeaderPage(TLowestDBStructure& image, std::uint32_t pageNumber, OdsVersion ods);
    THeaderPage(TGDBFile& volume, std::uint32_t pageNumber, OdsVersion ods);
    // A header page image made or read elsewhere (page 0, no image to save to).
    THeaderPage(TBuffer bytes, OdsVersion ods);

    void ReadHeader() override;
    void WriteHeader() override;

    HeaderVariant Variant() const { return variant_; }
    std::uint16_t PageSize() const;
    std::uint16_t OdsMajor() const;
    std::uint16_t OdsMinor() const;
    std::uint32_t PagesRelationPage() const;
    std::uint32_t NextHeaderPage() const;
    std::uint64_t OldestInteresting() const;
    std::uint64_t OldestActive() const;
    std::uint64_t NextTransactionNumber() const;
    std::uint64_t OldestSnapshot() const;
    // Days since 30 December 1899 with the time of day as the fraction.
    double CreationDate() const;
    // The stored day count (since 17 November 1858) and time (1/10000 s), as a calendar date and time.
    DateTime CreationDateTime() const;
    int Dialect() const;
    std::uint16_t BackupState() const;
    // The header flags word (offset 42) of the layouts that have one; 0 for variant D.
    std::uint16_t FlagsWord() const;
    // Firebird ODS 12 and later mark an encrypted database (or one being encrypted) in the flags word.
    bool IsEncrypted() const;

    void SetPageSize(std::uint16_t size);
    void SetOldestInteresting(std::uint64_t value);
    void SetOldestActive(std::uint64_t value);
    void SetNextTransactionNumber(std::uint64_t value);
    void SetOldestSnapshot(std::uint64_t value);
    void SetBackupState(std::uint16_t state);
    void SetOdsMinor(std::uint16_t minor);
    void SetPagesRelationPage(std::uint32_t page);
    // Dialect 3, or 1 for any other value.
    void SetDialect(int dialect);

    // Where a variant keeps each field (defined with the table of variants).
    struct Layout;

private:
    const Layout& L() const;
    std::uint64_t Transaction(int field) const;
    void SetTransaction(int field, std::uint64_t value);
    template <DiskInteger T>
    T SpanField(std::size_t offset) const;
    template <DiskInteger T>
    void SetSpanField(std::size_t offset, T value);

    HeaderVariant variant_;
    TBuffer span_;  // the variant's bytes from offset 16 on, kept and written back
};

}  // namespace korvandel
