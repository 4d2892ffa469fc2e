#pragma once
// Running the registry's statements: one value read, or a built statement executed with its texts bound.
#include <cstdint>
#include <string>
#include <vector>

#include "constraints/constraint_item.h"
#include "destination/fb_client.h"

namespace korvandel {

// The first column of the first row as a number, texts bound to the "?" places in order; 0 without a row or
// for NULL.
std::int64_t ScalarOf(fb::Transaction& transaction, const std::string& sql, const std::vector<std::string>& texts = {});
void Run(fb::Transaction& transaction, const BoundSql& sql);

}  // namespace korvandel
