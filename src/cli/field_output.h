#pragma once
// Decoded field values as the command line prints them.
#include <nlohmann/json.hpp>
#include <string>

#include "records/field_value.h"

namespace korvandel::cli {

// Numbers as JSON numbers where exact, scaled decimals and INT128 as exact decimal text, dates and times
// as ISO text, text and blobs as UTF-8 text or 0x hex, NULL as null.
nlohmann::ordered_json FieldJson(const FieldValue& value);
// The machine text, cut to width characters for a person's terminal.
std::string FieldBrief(const FieldValue& value, std::size_t width);

}  // namespace korvandel::cli
