#pragma once
// Whether a decoded row is whole: its record assembled from every fragment, and every value of it read.
// The dump writes a row that is not whole to a file of its own and the export to a table of its own, each
// with this reason, so that no NULL among whole rows stands for a lost value.
#include <cstdint>
#include <functional>
#include <string>

#include "records/data_record.h"

namespace korvandel {

// Why the row is not whole, empty when it is: its assembly, then the fields it could not read, each
// named by nameOf (its field id). unreadableBlobs counts the blobs among them.
std::string RowDamage(const TDataRecord& record, const std::function<std::string(std::size_t)>& nameOf,
                      std::int64_t* unreadableBlobs = nullptr);

}  // namespace korvandel
