#pragma once
// Data pages whose page header is torn (the type byte and the words after it overwritten) but whose body
// still holds a relation's records behind an intact slot directory. The census takes such a page as a
// data page of that relation, and says so; the same test must never turn random bytes or a page of
// another kind into one.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace korvandel {

struct StructuralDataPage {
    int relationId = 0;
    std::uint32_t sequence = 0;
    int records = 0;  // non-empty slots
};

// The body of page read as a data page's: a relation known to own it (ownsDataPages: the relation owns
// intact data pages, or its pointer page names this one), a slot count the page can hold, every used
// slot inside the page after the directory and long enough for a record header, no two slots
// overlapping, at least one record, record headers with no flag the engines do not know and back versions
// inside the file, blob records of a real level, and whole records whose compressed data ends with their
// slot. Nothing when any of it fails. Whether the records decode with the relation's formats is for the
// decoding to find: a record that does not is counted there, never written as a row.
// pageCount: the pages of the database, which every page a record names lies within. smallBlobPages:
// the version keeps blobs on pages of their own with a data page's layout (InterBase XE and later), so a
// page of blob records alone may be one of those.
std::optional<StructuralDataPage> RecognizeDataPage(std::span<const std::uint8_t> page,
                                                    const std::function<bool(int relationId)>& ownsDataPages,
                                                    std::uint32_t pageCount, bool smallBlobPages = false);

}  // namespace korvandel
