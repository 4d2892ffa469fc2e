/*
 * Reads a folder of metadata: a JSON or XML file with a header and rows of relations and fields,
 * then a folder of format blob files. Load prefers the JSON file, resets the tables and reads the
 * header, asking for confirmation unless told not to. It fills relations_ by relation id and
 * fields_ by (relation, field number). Formats are read only after the file was read. A failing
 * XML entry is reported and skipped, while a failing JSON entry ends the read. The lookup methods
 * answer from these maps and from the formats_ vector.
 */
#include "external_metadata.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "common/errors.h"
#include "common/logger.h"
#include "common/text_utils.h"
#include "common/ui_services.h"
#include "metadata/formats_helper.h"
#include "metadata/messages.h"

namespace korvandel {

namespace fs = std::filesystem;

namespace {

// Names are cut to 255 bytes.
constexpr std::size_t kNameLimit = 255;
// A descriptor blob holds at most 65535 descriptors of 16 bytes and its stored defaults: anything much
// larger is not a format.
constexpr std::uintmax_t kFormatFileLimit = 4u << 20;

std::string Cut(std::string text) {
    if (text.size() > kNameLimit) text.resize(kNameLimit);
    return text;
}

// A whole decimal integer, blanks around allowed.
bool ParseInteger(std::string_view text, std::int64_t& value) {
    const std::string trimmed = TrimControl(text);
    if (trimmed.empty()) return false;
    const char* first = trimmed.data();
    const char* last = first + trimmed.size();
    // from_chars takes a minus sign but no plus, so a leading "+" is stepped over. " +42 " gives
    // 42; "42x" fails because the parse must reach the end.
    if (*first == '+') ++first;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && ptr == last;
}

int IntOf(const std::string& attribute, std::string_view text) {
    std::int64_t value = 0;
    // Text that is not a number, or a number outside the 32-bit range, throws a message naming the
    // attribute.
    if (!ParseInteger(text, value) || value < INT32_MIN || value > INT32_MAX) {
        throw KorvandelError(msg::ExtNotANumber(attribute, std::string(text)));
    }
    return static_cast<int>(value);
}

// The attribute's value; a missing one throws when required, else gives fallback.
std::string Attribute(const pugi::xml_node& node, const char* name, bool required, const char* fallback = "") {
    // An attribute that is present but empty gives "", not the fallback.
    const pugi::xml_attribute a = node.attribute(name);
    if (!a) {
        if (required) throw KorvandelError(msg::ExtAttributeMissing(node.name(), name));
        return fallback;
    }
    return a.value();
}

// A JSON member as text or as number; missing or of another kind gives fallback.
std::string JsonText(const nlohmann::json& object, const char* name, const std::string& fallback = {}) {
    // Integers come back as decimal text, so "SQLDialect": 3 and "3" both give "3". Floats,
    // booleans, null and objects give the fallback.
    const auto it = object.find(name);
    if (it == object.end()) return fallback;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
    return fallback;
}

// Missing members and wrong kinds give 0; numeric strings such as " 12 " are accepted.
std::int64_t JsonInt(const nlohmann::json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end()) return 0;
    if (it->is_number_integer()) return it->get<std::int64_t>();
    std::int64_t value = 0;
    if (it->is_string() && ParseInteger(it->get<std::string>(), value)) return value;
    return 0;
}

int JsonInt32(const nlohmann::json& object, const char* name) {
    // A value outside the 32-bit range gives 0 rather than being cut.
    const std::int64_t value = JsonInt(object, name);
    return value < INT32_MIN || value > INT32_MAX ? 0 : static_cast<int>(value);
}

// "12-3.blob": relation 12, format 3. False for any other name.
bool FormatFileKey(const std::string& name, int& relationId, int& format) {
    // The dash search starts at 1, so a leading minus is part of the relation number: "-1-2.blob"
    // gives relation -1 and format 2. What follows the dot is not checked here, and blanks around
    // the numbers are allowed.
    const std::size_t dash = name.find('-', 1);
    if (dash == std::string::npos) return false;
    const std::size_t dot = name.find('.', dash + 1);
    if (dot == std::string::npos) return false;
    std::int64_t r = 0, f = 0;
    if (!ParseInteger(std::string_view(name).substr(0, dash), r) ||
        !ParseInteger(std::string_view(name).substr(dash + 1, dot - dash - 1), f)) {
        return false;
    }
    if (r < INT32_MIN || r > INT32_MAX || f < INT32_MIN || f > INT32_MAX) return false;
    relationId = static_cast<int>(r);
    format = static_cast<int>(f);
    return true;
}

// Case-sensitive, and the name must be longer than the suffix itself.
bool IsBlobFile(const std::string& name) { return name.size() > 5 && name.compare(name.size() - 5, 5, ".blob") == 0; }

std::string WithSeparator(std::string folder) {
    // An empty folder stays empty, so the file names are used as given.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

// form_ gives the descriptor size and whether a format file starts with a descriptor count.
TExtMetadata::TExtMetadata(UiServices& ui, TLogger2& log, DescriptorForm form) : ui_(ui), log_(log), form_(form) {}

void TExtMetadata::Reset() {
    header_ = {};
    relations_.clear();
    fields_.clear();
    formats_.clear();
}

// A second row for the same relation id throws, and the first one stays.
void TExtMetadata::AddRelation(ExtRelationRow row) {
    const int id = row.relationId;
    if (!relations_.emplace(id, std::move(row)).second) throw KorvandelError(msg::ExtDuplicateRelation(id));
}

void TExtMetadata::AddField(ExtFieldRow row) {
    const auto key = std::make_pair(row.relationId, row.fieldNo);
    // Keyed by (relation, field number): a repeated pair throws and the first row stays.
    if (!fields_.emplace(key, std::move(row)).second) throw KorvandelError(msg::ExtDuplicateField(key.first, key.second));
}

bool TExtMetadata::Load(const std::string& folder, bool noQuestion) {
    const std::string base = WithSeparator(folder);
    std::error_code ec;
    // When both files exist, the JSON one is read.
    const bool json = fs::is_regular_file(base + msg::kMetadataJson, ec);
    const bool xml = !json && fs::is_regular_file(base + msg::kMetadataXml, ec);
    if (!json && !xml) {
        ui_.ErrorBox(msg::kNoMetadataFiles, msg::kLoadingMetadataTitle);
        return false;
    }
    // Reset runs only after a file was found, so a folder with neither keeps the tables loaded
    // before.
    Reset();
    folder_ = folder;
    const bool read = json ? ReadJson(base + msg::kMetadataJson, noQuestion) : ReadXml(base + msg::kMetadataXml, noQuestion);
    // A refused or failed read loads no formats.
    if (read) ReadFormats(base);
    return read;
}

bool TExtMetadata::Confirm() const {
    return ui_.Question(msg::LoadMetadataQuestion(header_.path, header_.charSet, header_.sqlDialect, std::to_string(header_.pageSize),
                                                  std::to_string(header_.odsMajor), std::to_string(header_.odsMinor)),
                        msg::kLoadingExternalTitle);
}

bool TExtMetadata::ReadXml(const std::string& file, bool noQuestion) {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_file(file.c_str());
    const pugi::xml_node root = document.document_element();
    // A parse failure is logged with its offset; it and a missing root both show the no-root box.
    if (!parsed || !root) {
        if (!parsed) log_.Error(file + ": " + parsed.description() + " at offset " + std::to_string(parsed.offset));
        ui_.ErrorBox(msg::kXmlNoRoot, msg::kLoadingExternalTitle);
        return false;
    }
    if (std::string(root.name()) != "metadata") {
        ui_.ErrorBox(msg::XmlWrongRoot(root.name()), msg::kLoadingExternalTitle);
        return false;
    }
    // A root with no children ends the load without a message.
    if (!root.first_child()) return false;
    try {
        header_.ver = Attribute(root, "Ver", false);
        header_.path = Attribute(root, "Path", false, msg::kPathNotStored);
        header_.charSet = Attribute(root, "CharSet", false);
        header_.sqlDialect = Attribute(root, "SQLDialect", false);
        header_.pageSize = IntOf("PageSize", Attribute(root, "PageSize", false, "0"));
        header_.odsMajor = IntOf("ODSMajor", Attribute(root, "ODSMajor", false, "0"));
        header_.odsMinor = IntOf("ODSMinor", Attribute(root, "ODSMinor", false, "0"));
        // A stored version must start with "1."; none stored is accepted.
        if (!header_.ver.empty() && header_.ver.rfind("1.", 0) != 0) {
            ui_.ErrorBox(msg::WrongMetadataVersion(header_.ver, "1.x"), msg::kLoadingExternalTitle);
            return false;
        }
        if (!noQuestion && !Confirm()) return false;
    } catch (const KorvandelError& e) {
        // A root whose values can not be read asks nothing: the entries decide.
        log_.Error(e.what());
    }
    for (const pugi::xml_node& node : root.children()) {
        const std::string name = node.name();
        try {
            if (name == "rel") {
                // Entries lacking a key attribute are passed over silently; RBlobBF and RDataBF
                // default to 0.
                if (!node.attribute("RelID") || !node.attribute("RName")) continue;
                AddRelation({IntOf("RelID", node.attribute("RelID").value()), Cut(node.attribute("RName").value()),
                             IntOf("RBlobBF", Attribute(node, "RBlobBF", false, "0")),
                             IntOf("RDataBF", Attribute(node, "RDataBF", false, "0"))});
            } else if (name == "fld") {
                // Pos, Type, Len, Scale and SType are required: a missing one throws, and the
                // catch below shows a box and goes on with the next entry. Elements with other
                // names are ignored.
                if (!node.attribute("RelID") || !node.attribute("No") || !node.attribute("FName")) continue;
                AddField({IntOf("RelID", node.attribute("RelID").value()), IntOf("No", node.attribute("No").value()),
                          Cut(node.attribute("FName").value()), IntOf("Pos", Attribute(node, "Pos", true)),
                          IntOf("Type", Attribute(node, "Type", true)), IntOf("Len", Attribute(node, "Len", true)),
                          IntOf("Scale", Attribute(node, "Scale", true)), IntOf("SType", Attribute(node, "SType", true)),
                          IntOf("Computed", Attribute(node, "Computed", false, "0")) != 0});
            }
        } catch (const std::exception& e) {
            ui_.ErrorBox(msg::XmlEntrySkipped(e.what()), msg::kLoadingExternalTitle);
        }
    }
    return true;
}

bool TExtMetadata::ReadJson(const std::string& file, bool noQuestion) {
    std::ifstream in(file, std::ios::binary);
    // Parsing without exceptions: bad JSON gives a discarded value, checked below.
    const nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
    if (!in.good() && !in.eof()) {
        ui_.ErrorBox(msg::JsonLoadError(file), msg::kLoadingExternalTitle);
        return false;
    }
    if (document.is_discarded() || !document.is_object()) {
        ui_.ErrorBox(msg::JsonLoadError(file), msg::kLoadingExternalTitle);
        return false;
    }
    const std::string cls = JsonText(document, "class");
    // The class is compared ignoring case; a missing class gives "" and fails.
    if (!EqualsIgnoringCase(cls, "metadata")) {
        ui_.ErrorBox(msg::JsonWrongClass(cls), msg::kLoadingExternalTitle);
        return false;
    }
    header_.ver = JsonText(document, "Ver");
    // A stored version must start with "2."; none stored is accepted.
    if (!header_.ver.empty() && header_.ver.rfind("2.", 0) != 0) {
        ui_.ErrorBox(msg::WrongMetadataVersion(header_.ver, "2.x"), msg::kLoadingExternalTitle);
        return false;
    }
    header_.path = JsonText(document, "Path", msg::kPathNotStored);
    header_.charSet = JsonText(document, "CharSet");
    header_.sqlDialect = JsonText(document, "SQLDialect");
    header_.pageSize = JsonInt(document, "PageSize");
    header_.odsMajor = JsonInt(document, "ODSMajor");
    header_.odsMinor = JsonInt(document, "ODSMinor");
    if (!noQuestion && !Confirm()) return false;
    try {
        // Relations and Fields are optional and non-object items are skipped. Missing ids become
        // 0, so a second such row is a duplicate and throws.
        if (const auto it = document.find("Relations"); it != document.end() && it->is_array()) {
            for (const auto& r : *it) {
                if (!r.is_object()) continue;
                AddRelation({JsonInt32(r, "RelID"), Cut(TrimControl(JsonText(r, "RName"))), JsonInt32(r, "RBlobBF"),
                             JsonInt32(r, "RDataBF")});
            }
        }
        if (const auto it = document.find("Fields"); it != document.end() && it->is_array()) {
            for (const auto& f : *it) {
                if (!f.is_object()) continue;
                AddField({JsonInt32(f, "RelID"), JsonInt32(f, "No"), Cut(TrimControl(JsonText(f, "FName"))),
                          JsonInt32(f, "Pos"), JsonInt32(f, "Type"), JsonInt32(f, "Len"), JsonInt32(f, "Scale"),
                          JsonInt32(f, "SType"), JsonInt32(f, "Computed") != 0});
            }
        }
    } catch (const std::exception& e) {
        // Any throw ends the read with false, and the rows added so far stay in the tables.
        ui_.ErrorBox(e.what(), msg::kLoadingExternalTitle);
        return false;
    }
    return true;
}

void TExtMetadata::ReadFormats(const std::string& base) {
    std::error_code ec;
    std::string folder = base + msg::kFormatsFolder;
    // The error box names the second folder tried.
    if (!fs::is_directory(folder, ec)) {
        folder = base + msg::kFormatsFolderAlt;
        if (!fs::is_directory(folder, ec)) {
            ui_.ErrorBox(msg::NoFormatsFiles(folder), msg::kLoadingMetadataTitle);
            return;
        }
    }
    folder = WithSeparator(folder);
    try {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
        }
        // ".blob" first: of two files for one format the one the writers make is kept.
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            if (IsBlobFile(a) != IsBlobFile(b)) return IsBlobFile(a);
            return a < b;
        });
        std::map<std::pair<int, int>, std::string> seen;
        for (const std::string& name : names) {
            int relationId = 0, format = 0;
            if (!FormatFileKey(name, relationId, format)) continue;
            const auto key = std::make_pair(relationId, format);
            // A later file for a key already kept is only warned about.
            if (const auto it = seen.find(key); it != seen.end()) {
                log_.Warning(msg::FormatFileTwice(relationId, format, it->second, name));
                continue;
            }
            const std::string path = folder + name;
            // This overload of file_size throws on error, which ends the whole scan at the catch
            // below.
            if (fs::file_size(path) > kFormatFileLimit) {
                ui_.ErrorBox(msg::FormatFileTooLarge(path), msg::kLoadingMetadataTitle);
                continue;
            }
            std::ifstream in(path, std::ios::binary);
            const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Without a prefix, the count is the whole descriptors that fit. With one, it is a
            // little-endian 16-bit number and descriptors start at byte 2. Example: bytes 03 00
            // and size 16 need 50 bytes in all.
            std::size_t count = bytes.size() / form_.size;
            std::size_t start = 0;
            if (form_.countPrefix) {
                count = bytes.size() >= 2 ? static_cast<std::size_t>(bytes[0] | (bytes[1] << 8)) : 0;
                start = 2;
            }
            bool whole = true;
            // The first descriptor that does not fit is reported with the bytes left, and the
            // whole file is skipped.
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t at = start + k * form_.size;
                if (at + form_.size > bytes.size()) {
                    ui_.ErrorBox(msg::FormatsElementShort(path, k, bytes.size() > at ? bytes.size() - at : 0, form_.size),
                                 msg::kLoadingMetadataTitle);
                    whole = false;
                    break;
                }
            }
            if (!whole) continue;
            formats_.push_back(FormatFromBlob(relationId, format, bytes, form_, count, log_));
            // The key is recorded only after success, so a refused file lets a later file for the
            // same key be tried.
            seen.emplace(key, name);
        }
    } catch (const std::exception& e) {
        ui_.ErrorBox(msg::FormatsLoadError(e.what()), msg::kLoadingMetadataTitle);
    }
}

TExtMetadata::RelInfo TExtMetadata::RelationInfo(int relationId) const {
    const auto it = relations_.find(relationId);
    // An unknown relation gives an empty RelInfo.
    if (it == relations_.end()) return {};
    return {it->second.name, it->second.blobBF};
}

std::string TExtMetadata::FieldNameByPosition(int relationId, int n) const {
    // n counts from 1 through the relation's fields in field-number order, not by their Pos. The
    // walk starts at the relation's first key and stops at the next relation.
    if (n < 1) return {};
    int seen = 0;
    for (auto it = fields_.lower_bound({relationId, INT32_MIN}); it != fields_.end() && it->first.first == relationId; ++it) {
        if (++seen == n) return it->second.fieldName;
    }
    return {};
}

std::string TExtMetadata::FieldNameByNo(int relationId, int fieldNo) const {
    const auto it = fields_.find({relationId, fieldNo});
    // An unknown pair gives an empty name.
    return it == fields_.end() ? std::string() : it->second.fieldName;
}

const TRDBFormat* TExtMetadata::LatestFormat(int relationId) const {
    const TRDBFormat* latest = nullptr;
    for (const auto& f : formats_) {
        // The highest format number wins, and of equal numbers the one later in the vector.
        if (f.RelationId() == relationId && (!latest || f.FormatNumber() >= latest->FormatNumber())) latest = &f;
    }
    return latest;
}

const TRDBFormat* TExtMetadata::FindFormat(int relationId, int formatNumber) const {
    for (const auto& f : formats_) {
        // The first stored format with both numbers, or null.
        if (f.RelationId() == relationId && f.FormatNumber() == formatNumber) return &f;
    }
    return nullptr;
}

std::size_t TExtMetadata::FormatCount(int relationId) const {
    // Counts every stored format of the relation, including any with the same format number.
    return static_cast<std::size_t>(
        std::count_if(formats_.begin(), formats_.end(), [&](const TRDBFormat& f) { return f.RelationId() == relationId; }));
}

}  // namespace korvandel
