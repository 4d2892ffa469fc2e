/*
 * Renders a decoded field value either as JSON or as a short one-line text. Native JSON types are
 * used where they carry the value exactly. Everything else goes through MachineText, and text goes
 * through Utf8OrHex.
 */
#include "cli/field_output.h"

#include <cmath>

#include "records/charsets.h"

namespace korvandel::cli {

// A nonzero scale and infinite or NaN floats cannot be held by a plain JSON number, so they become
// text; a single-precision value is widened to double.
nlohmann::ordered_json FieldJson(const FieldValue& value) {
    if (std::holds_alternative<std::monostate>(value)) return nullptr;
    if (const auto* v = std::get_if<ScaledInteger>(&value)) {
        if (v->scale == 0) return v->value;
        return MachineText(value);
    }
    if (const auto* v = std::get_if<SingleValue>(&value)) {
        if (std::isfinite(v->value)) return static_cast<double>(v->value);
        return MachineText(value);
    }
    if (const auto* v = std::get_if<DoubleValue>(&value)) {
        if (std::isfinite(v->value)) return v->value;
        return MachineText(value);
    }
    if (const auto* v = std::get_if<bool>(&value)) return *v;
    if (const auto* v = std::get_if<TextValue>(&value)) return Utf8OrHex(v->bytes, v->charset);
    return MachineText(value);
}

// Text is truncated to width bytes before control characters become spaces. With width 4,
// "abcdefghij" gives "\"abcd...\" (10 chars)". Only text and blob values are quoted and get the
// byte count.
std::string FieldBrief(const FieldValue& value, std::size_t width) {
    if (std::holds_alternative<std::monostate>(value)) return "NULL";
    const auto* t = std::get_if<TextValue>(&value);
    std::string text = t ? Utf8OrHex(t->bytes, t->charset) : MachineText(value);
    const bool quoted = std::holds_alternative<TextValue>(value) || std::holds_alternative<BlobValue>(value);
    std::size_t total = text.size();
    if (text.size() > width) text = text.substr(0, width) + "...";
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    }
    if (!quoted) return text;
    std::string out = "\"" + text + "\"";
    if (total > width) out += " (" + std::to_string(total) + " chars)";
    return out;
}

}  // namespace korvandel::cli
