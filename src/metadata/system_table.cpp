/*
 * Reads any system relation through a record format rebuilt from its own RDB$RELATION_FIELDS rows,
 * returning decoded rows keyed by column name. ReadSystemTable gathers the relation's field rows
 * and rebuilds one format using this file's system-layout blob alignment. It then reads the normal
 * records and decodes each against that single format through OneFormat. SystemRow answers typed
 * lookups over the values.
 */
#include "system_table.h"

#include <cstdlib>

#include "common/text_utils.h"
#include "metadata/database_model.h"
#include "metadata/format_rebuild.h"
#include "metadata/layout_choice.h"
#include "metadata/messages.h"
#include "metadata/relation_reader.h"
#include "records/data_record.h"
#include "storage/lowest_db_structure.h"

namespace korvandel {

namespace {

// Every record of the relation takes the one format its fields give, whatever number its header carries:
// the engine never keeps formats of its own relations.
class OneFormat : public FormatLookup {
public:
    explicit OneFormat(const TRDBFormat& format) : format_(format) {}
    // The format number is ignored: every record of the relation gets the one rebuilt format, and
    // any other relation gets none. The format is held by reference and must outlive the lookup.
    const TRDBFormat* Find(int relationId, int) override { return relationId == format_.RelationId() ? &format_ : nullptr; }
    const TRDBFormat* Latest(int relationId) override { return Find(relationId, 0); }

private:
    const TRDBFormat& format_;
};

}  // namespace

bool SystemRow::IsNull(const std::string& column) const {
    const auto it = values_.find(column);
    // A column the row lacks counts as NULL, as does a stored NULL (monostate).
    return it == values_.end() || std::holds_alternative<std::monostate>(it->second);
}

std::string SystemRow::Text(const std::string& column) const {
    const auto it = values_.find(column);
    if (it == values_.end()) return {};
    if (const auto* t = std::get_if<TextValue>(&it->second)) return TrimTrailingBlanks(t->bytes);
    if (const auto* b = std::get_if<BlobValue>(&it->second)) {
        return TrimTrailingBlanks(std::string(reinterpret_cast<const char*>(b->bytes.data()), b->bytes.size()));
    }
    return {};
}

const FieldValue* SystemRow::Value(const std::string& column) const {
    const auto it = values_.find(column);
    return it == values_.end() ? nullptr : &it->second;
}

std::int64_t SystemRow::Int(const std::string& column, std::int64_t fallback) const {
    const auto it = values_.find(column);
    if (it == values_.end()) return fallback;
    if (const auto* n = std::get_if<ScaledInteger>(&it->second)) return n->value;
    // A bool reads as 1 or 0; NULL, text and any other kind give the fallback.
    if (const auto* b = std::get_if<bool>(&it->second)) return *b ? 1 : 0;
    return fallback;
}

SystemTable ReadSystemTable(TVizudizDBStructure& model, const std::string& relationName) {
    SystemTable table;
    table.name = relationName;
    TLowestDBStructure& image = model.Image();
    std::vector<const RelationFieldRow*> fields;
    for (const RelationFieldRow& f : model.RelationFields().Rows()) {
        if (f.relationName == relationName) {
            fields.push_back(&f);
            // The relation id comes from the matching rows, the last one seen if they disagree.
            table.relationId = f.relationId;
        }
    }
    if (fields.empty()) {
        table.problem = msg::SystemTableUndescribed(relationName);
        image.Log().Warning(table.problem);
        return table;
    }
    // Blob ids and other 8-byte values sit where the system relations' own layout puts them in this file.
    FieldLayoutRule rule{static_cast<std::uint32_t>(ChosenSystemLayout(image, kRdbRelations).rule.blobAlign)};
    std::string problem;
    const std::optional<TRDBFormat> format =
        RebuildFormat(table.relationId, 0, fields, DescriptorFormOf(image.Ods()), rule, problem);
    if (!format) {
        table.problem = msg::SystemTableUnreadable(relationName, problem);
        image.Log().Error(table.problem);
        return table;
    }
    FieldDecoding decoding = FieldDecoding::For(image, &model.BlobReader());
    decoding.log = nullptr;  // a value that does not decode is counted below, not logged one by one
    TDataRecordConstructor constructor(image.Ods(), decoding);
    OneFormat lookup(*format);
    std::map<int, std::string> names;
    for (const RelationFieldRow* f : fields) names[f->fieldId] = f->fieldName;
    for (const auto& raw : TRelationRecordExtracter(image).ReadRelation(table.relationId, constructor, kReadNormal)) {
        auto& record = static_cast<TDataRecord&>(*raw);
        // A record that cannot take the format or does not decode is counted and skipped.
        if (!record.SetFormat(table.relationId, lookup, -1, &*format) || !record.DecodeAndUpgrade()) {
            ++table.undecoded;
            continue;
        }
        std::map<std::string, FieldValue> values;
        for (std::size_t i = 0; i < record.FieldCount(); ++i) {
            // Field index i is matched to field id i. Fields with no such row, or deleted (asked
            // with i + 1), are left out, so they read as missing rather than NULL.
            const auto name = names.find(static_cast<int>(i));
            if (name != names.end() && !record.IsFieldDeleted(i + 1)) values[name->second] = record.Field(i).Value();
        }
        table.rows.emplace_back(std::move(values));
    }
    // One warning carries the count instead of one message per record.
    if (table.undecoded > 0) image.Log().Warning(msg::SystemTableRecordsUndecoded(relationName, table.undecoded));
    return table;
}

}  // namespace korvandel
