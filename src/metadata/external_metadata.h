#pragma once
// Metadata read back from a metadata folder written earlier (from this database when it was healthy,
// or from a sibling): it stands in for system relations that are damaged. The model keeps it in one slot
// that the readers consult.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "records/record_format.h"

namespace korvandel {

class TLogger2;
class UiServices;

struct ExtRelationRow {
    int relationId = 0;
    std::string name;
    int blobBF = 0;
    int dataBF = 0;
};

struct ExtFieldRow {
    int relationId = 0;
    int fieldNo = 0;
    std::string fieldName;
    int pos = 0;
    int type = 0;
    int len = 0;
    int scale = 0;
    int sType = 0;
    // COMPUTED BY: its format keeps a place, but no value is ever stored. Our own attribute "Computed";
    // folders without it read as stored fields.
    bool computed = false;
};

// The header values a folder carries; shown before it is attached.
struct ExtHeader {
    std::string ver;
    std::string path;
    std::string charSet;
    std::string sqlDialect;
    std::int64_t pageSize = 0;
    std::int64_t odsMajor = 0;
    std::int64_t odsMinor = 0;
};

class TExtMetadata {
public:
    // form: how the opened database lays out its format descriptors, for format files without a count.
    TExtMetadata(UiServices& ui, TLogger2& log, DescriptorForm form);

    // Reads "metadata.json" (preferred) or "metadata.xml", then the format files. True when the metadata
    // file was read; noQuestion skips the confirmation.
    bool Load(const std::string& folder, bool noQuestion);
    void Reset();

    struct RelInfo {
        std::string name;
        int blobBF = 0;
    };
    RelInfo RelationInfo(int relationId) const;
    // The field name of the n-th field (from 1) of the relation in field-number order; empty when none.
    std::string FieldNameByPosition(int relationId, int n) const;
    std::string FieldNameByNo(int relationId, int fieldNo) const;
    const std::string& CharSet() const { return header_.charSet; }
    const std::string& SQLDialect() const { return header_.sqlDialect; }
    const ExtHeader& Header() const { return header_; }
    const TRDBFormat* LatestFormat(int relationId) const;
    const TRDBFormat* FindFormat(int relationId, int formatNumber) const;
    std::size_t FormatCount(int relationId) const;

    const std::map<int, ExtRelationRow>& Relations() const { return relations_; }
    const std::map<std::pair<int, int>, ExtFieldRow>& Fields() const { return fields_; }
    const std::vector<TRDBFormat>& Formats() const { return formats_; }
    const std::string& Folder() const { return folder_; }

    // Adding a row whose key is present throws KorvandelError; the readers decide what that means.
    void AddRelation(ExtRelationRow row);
    void AddField(ExtFieldRow row);

private:
    bool ReadXml(const std::string& file, bool noQuestion);
    bool ReadJson(const std::string& file, bool noQuestion);
    bool Confirm() const;
    void ReadFormats(const std::string& folder);

    UiServices& ui_;
    TLogger2& log_;
    DescriptorForm form_;
    std::string folder_;
    ExtHeader header_;
    std::map<int, ExtRelationRow> relations_;
    std::map<std::pair<int, int>, ExtFieldRow> fields_;
    std::vector<TRDBFormat> formats_;
};

// The model's slot keeps it under this name.
using ExternalMetadata = TExtMetadata;

}  // namespace korvandel
