#pragma once
// Texts of the metadata layer.
#include <cstdint>
#include <string>

namespace korvandel::msg {

inline std::string RelationHasNoDataPages(int relationId) {
    return "Relation " + std::to_string(relationId) + " has no datapages.";
}
inline constexpr const char* kCannotTransformPage = "Cannot transformate # for data page - skipped.";
inline std::string ErrorCreatingDataPage(std::uint32_t page) {
    return "Error while trying to create data page" + std::to_string(page);
}
inline std::string CannotReadRecord(std::uint32_t page, int slot, int relationId) {
    return "Cannot read record for page:" + std::to_string(page) + "; Rec:" + std::to_string(slot) +
           "; Rel:" + std::to_string(relationId);
}
inline std::string CannotLoadRecord(std::uint32_t page, int slot, int relationId, const std::string& error) {
    return "Cannot merge/load struct for datapage record. Page:" + std::to_string(page) + "; Rec:" + std::to_string(slot) +
           "; Rel:" + std::to_string(relationId) + "\r\n" + error;
}
inline std::string CannotExtractRecord(std::uint32_t page, int slot, const std::string& error) {
    return "Cannot extract datapage (PageNum=" + std::to_string(page) + ") record (RecNumber=" + std::to_string(slot) +
           "). Error: " + error;
}

}  // namespace korvandel::msg
