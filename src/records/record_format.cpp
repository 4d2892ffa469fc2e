/*
 * Picks the descriptor layout for an on-disk version, slices a format blob into field descriptors,
 * and reads the stored defaults that follow them. DescriptorFormOf picks the form first.
 * DescriptorCountOf and ReadDescriptors then cut the blob into TFormatBlobAnc values, and
 * ReadStoredDefaults reads past them. A TRDBFormat keeps the results and answers DefaultFor and
 * ActualFieldCount from them.
 */
#include "record_format.h"

#include <algorithm>

#include "records/messages.h"
#include "storage/byte_reader.h"
#include "storage/ods.h"

namespace korvandel {

// The flagged majors are tested first. Any major matched by neither test, including every one
// below 11, gets the 12-byte form without a count prefix.
DescriptorForm DescriptorFormOf(OdsVersion ods) {
    const auto major = OdsMajor(ods);
    // Firebird 3, 4 and 5: the flagged majors 12 and 13.
    if (major == 0x800C || major == 0x800D) return {12, true};
    // InterBase 7.0 and later: majors 11 to 18 without the Firebird flag bit.
    if (major >= 11 && major <= 18) return {16, false};
    return {12, false};
}

TFormatBlobAnc::TFormatBlobAnc(std::span<const std::uint8_t> bytes, std::size_t descriptorSize) : size_(descriptorSize) {
    // At most 16 bytes and at most descriptorSize are copied. The rest of bytes_ stays zero, which
    // lets operator== compare all sixteen bytes.
    std::copy_n(bytes.begin(), std::min<std::size_t>({bytes.size(), descriptorSize, sizeof bytes_}), bytes_);
}

TFormatBlobAnc TFormatBlobAnc::Make(DescriptorForm form, int dataType, int scale, int length, int subType,
                                    std::uint32_t offset) {
    // The offsets match the accessors: 1, 2, 4, 6 and 12 in the wide form, or 0, 1, 2, 4 and 8 in
    // the narrow one. Each value is cut to its slot, so a scale of -2 is stored as 0xFE and Scale
    // reads it back as -2.
    std::uint8_t bytes[16] = {};
    const bool wide = form.size == 16;
    bytes[wide ? 1 : 0] = static_cast<std::uint8_t>(dataType);
    bytes[wide ? 2 : 1] = static_cast<std::uint8_t>(static_cast<std::int8_t>(scale));
    EncodeLE<std::uint16_t>(bytes + (wide ? 4 : 2), static_cast<std::uint16_t>(length));
    EncodeLE<std::int16_t>(bytes + (wide ? 6 : 4), static_cast<std::int16_t>(subType));
    EncodeLE<std::uint32_t>(bytes + (wide ? 12 : 8), offset);
    return TFormatBlobAnc(std::span<const std::uint8_t>(bytes, form.size), form.size);
}


int TRDBFormat::ActualFieldCount(OdsVersion ods, TLogger2* log) const {
    // The flagged Firebird majors are far above 18, so a Firebird boolean-typed field never counts
    // here.
    const bool interBaseBoolean = ods == ODS_IB_12_0 || (OdsMajor(ods) >= 13 && OdsMajor(ods) <= 18);
    int count = 0;
    for (const auto& d : descriptors_) {
        switch (d.DataType()) {
            case kDtypeDeleted:
                break;
            case kDtypeIbBoolean:
                if (interBaseBoolean) {
                    if (log) log->Warning(msg::IbBooleanFound());
                    ++count;
                }
                break;
            default:
                // Every other field has a column: one of a type this program does not know keeps its bytes.
                ++count;
                break;
        }
    }
    return count;
}

// Without a prefix, a 50-byte blob in the 12-byte form holds 4 descriptors, and its 2 spare bytes
// are ignored. With a prefix, a count of 10 in a 38-byte blob is capped to (38 - 2) / 12 = 3. A
// blob too short for the prefix gives 0.
std::size_t DescriptorCountOf(std::span<const std::uint8_t> blob, DescriptorForm form) {
    if (!form.countPrefix) return blob.size() / form.size;
    const auto count = ByteReader(blob).At<std::uint16_t>(0);
    if (!count) return 0;
    return std::min<std::size_t>(*count, (blob.size() - 2) / form.size);
}

std::vector<TFormatBlobAnc> ReadDescriptors(std::span<const std::uint8_t> blob, DescriptorForm form, std::size_t count) {
    const std::size_t start = form.countPrefix ? 2 : 0;
    // A blob no longer than the prefix fits no descriptor, and this avoids an unsigned underflow.
    const std::size_t fit = blob.size() > start ? (blob.size() - start) / form.size : 0;
    count = std::min(count, fit);
    std::vector<TFormatBlobAnc> list;
    list.reserve(count);
    for (std::size_t i = 0; i < count; ++i) list.emplace_back(blob.subspan(start + i * form.size, form.size), form.size);
    return list;
}

// A linear search; when entries share an index, the first one wins.
const StoredDefault* TRDBFormat::DefaultFor(std::size_t fieldIndex) const {
    for (const auto& d : defaults_) {
        if (d.fieldIndex == fieldIndex) return &d;
    }
    return nullptr;
}

std::vector<StoredDefault> ReadStoredDefaults(std::span<const std::uint8_t> blob, DescriptorForm form, std::string* problem) {
    std::vector<StoredDefault> defaults;
    if (!form.countPrefix) return defaults;
    const ByteReader reader(blob);
    const auto count = reader.At<std::uint16_t>(0);
    if (!count) return defaults;
    // The stored count is used here, not the capped one. In a blob cut short inside its
    // descriptors the read below fails, and no defaults are returned.
    std::size_t at = 2 + static_cast<std::size_t>(*count) * form.size;
    // The descriptors are followed by the number of defaults; a blob that ends there has none.
    const auto stored = reader.At<std::uint16_t>(at);
    if (!stored) return defaults;
    at += 2;
    for (std::uint16_t n = 0; n < *stored; ++n) {
        const auto index = reader.At<std::uint16_t>(at);
        const auto descriptor = reader.Slice(at + 2, form.size);
        // Defaults read before a cut entry are kept, and only the rest are dropped.
        if (!index || !descriptor) {
            if (problem) *problem = "a stored default is cut at byte " + std::to_string(at);
            break;
        }
        const TFormatBlobAnc d(*descriptor, form.size);
        const auto value = reader.Slice(at + 2 + form.size, static_cast<std::size_t>(d.Length()));
        // The value's length comes from the entry's own descriptor.
        if (*index >= *count || !value) {
            if (problem) *problem = "the stored default at byte " + std::to_string(at) + " names field " +
                                    std::to_string(*index) + " of " + std::to_string(*count) + " or runs past the blob";
            break;
        }
        defaults.push_back({*index, d, std::vector<std::uint8_t>(value->begin(), value->end())});
        // The next entry starts after the index, the descriptor and the value. In the 12-byte form
        // with a 4-byte value that is 18 bytes further.
        at += 2 + form.size + value->size();
    }
    return defaults;
}

}  // namespace korvandel
