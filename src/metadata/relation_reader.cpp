/*
 * Reads a relation's records directly from the data pages the census lists for it. ReadRelation
 * walks those pages in census order and hands each one to ReadPage, which builds a record per slot
 * with the caller's constructor, decodes its header, appends its fragments, loads its data and,
 * when old versions are requested, puts in the version rebuilt from a VersionIndex made once for
 * all of the relation's pages. Failures are logged for the page or slot and reading goes on with
 * the next.
 */
#include "relation_reader.h"

#include "metadata/messages.h"
#include "storage/lowest_db_structure.h"

namespace korvandel {

// A record marked both deleted and old needs both flags. Records flagged as skipped, blob or
// fragment, and headers of unclassified kind, are left out under any flags.
bool TRelationRecordExtracter::Skipped(const TRecordHeader& header, int flags) const {
    const std::uint16_t f = header.Flags();
    if ((f & kRecordDeleted) && !(flags & kReadDeleted)) return true;
    if ((f & kRecordOldVersion) && !(flags & kReadOldVersions)) return true;
    return (f & kRecordSkipped) || (f & kRecordBlob) || (f & kRecordFragment) || header.Kind() == HeaderKind::Unclassified;
}

RecordList TRelationRecordExtracter::ReadRelation(int relationId, TAbstractRecordConstructor& constructor, int flags) {
    RecordList list;
    const TRelDataPages* pages = image_.DataPageLists().FindByRelation(relationId);
    // A relation with no census entry, or with one that lists no pages, gives an empty list and a
    // warning.
    if (!pages || pages->pages.empty()) {
        image_.Log().Warning(msg::RelationHasNoDataPages(relationId));
        return list;
    }
    std::unique_ptr<VersionIndex> versions;
    // The index is built once over all the relation's pages, and only when old versions are asked
    // for; otherwise a null pointer goes to ReadPage and no version is resolved.
    if (flags & kReadOldVersions) versions = std::make_unique<VersionIndex>(image_, pages->pages);
    for (const std::uint32_t pageNumber : pages->pages) {
        try {
            const TDataPage page(image_, pageNumber);
            ReadPage(page, constructor, flags, list, versions.get());
        } catch (const std::exception&) {
            image_.Log().Error(msg::ErrorCreatingDataPage(pageNumber));
        }
    }
    return list;
}

void TRelationRecordExtracter::ReadPage(const TDataPage& page, TAbstractRecordConstructor& constructor, int flags,
                                        RecordList& list, const VersionIndex* versions) {
    const bool logErrors = image_.Ctx().options.LogRecordErrors();
    const std::uint32_t pageNumber = page.PageNumber();
    for (std::size_t i = 0; i < page.SlotsRead(); ++i) {
        const int slot = static_cast<int>(i);
        try {
            auto record = constructor.CreateRecord(slot);
            record->SetPageNumber(static_cast<std::int32_t>(pageNumber));
            record->SetWidePageNumber(pageNumber);
            // A slot whose segment can not be read is logged and skipped; the next slot is still
            // read.
            if (!ReadSegment(page, *record, logErrors)) {
                image_.Log().Error(msg::CannotReadRecord(pageNumber, slot, page.RelationId()));
                continue;
            }
            if (record->Invalid()) continue;
            try {
                auto header = std::make_unique<TRecordHeader>(record->Bytes(), image_.Ods());
                // The header is tested on the raw bytes first, so a skipped record costs no
                // fragment reads, and again after Load in case the loaded record is invalid or has
                // a header to skip.
                if (Skipped(*header, flags)) continue;
                // The not-packed flag is set before the fragments are appended and the data is
                // loaded.
                record->SetUncompressed(header->Flags() & kRecordNotPacked);
                AppendFragments(image_, *header, *record, constructor);
                record->SetHeader(std::move(header));
                record->Load(page, slot);
                if (record->Invalid() || Skipped(*record->Header(), flags)) continue;
                // Only slots that the index marks as differences are rebuilt; every other record
                // keeps its own data image.
                if (versions && versions->IsDifference(pageNumber, static_cast<std::uint16_t>(slot))) {
                    const RecordVersion v = ResolveVersion(image_, *versions, pageNumber, static_cast<std::uint16_t>(slot), constructor);
                    if (!v.resolved) continue;  // logged by the resolver; never decoded as a full record
                    record->ReplaceDataImage(v.data);
                }
                list.push_back(std::move(record));
            } catch (const std::exception& e) {
                image_.Log().Error(msg::CannotLoadRecord(pageNumber, slot, page.RelationId(), e.what()));
            }
        } catch (const std::exception& e) {
            image_.Log().Error(msg::CannotExtractRecord(pageNumber, slot, e.what()));
        }
    }
}

}  // namespace korvandel
