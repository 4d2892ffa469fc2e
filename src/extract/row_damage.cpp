/*
 * Builds the reason a row is not whole. It returns the record's own assembly damage when there is
 * any; otherwise it names the failed fields, with blobs listed apart from the others.
 */
#include "row_damage.h"

#include "extract/messages.h"

namespace korvandel {

std::string RowDamage(const TDataRecord& record, const std::function<std::string(std::size_t)>& nameOf,
                      std::int64_t* unreadableBlobs) {
    // An assembly fault is returned alone, so failed fields are not listed and no blob is counted.
    if (!record.Damage().empty()) return record.Damage();
    std::string fields, blobs;
    for (const std::size_t index : record.FailedFields()) {
        const bool blob = record.Field(index).Descriptor().DataType() == kDtypeBlob;
        std::string& list = blob ? blobs : fields;
        list += (list.empty() ? "" : ", ") + nameOf(index);
        if (blob && unreadableBlobs) ++*unreadableBlobs;
    }
    if (!fields.empty()) return msg::FieldsUndecodable(fields) + (blobs.empty() ? "" : "; " + msg::BlobsUnreadable(blobs));
    return blobs.empty() ? std::string() : msg::BlobsUnreadable(blobs);
}

}  // namespace korvandel
