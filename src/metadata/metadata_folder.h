#pragma once
// Writing a metadata folder: "database.txt", the format files and "metadata.xml". The damaged database
// and a live one write the same folder through these pieces.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace korvandel {

struct ExtFieldRow;

// The folder with a trailing separator.
std::string FolderPath(std::string folder);
// "12-3.blob".
std::string FormatFileName(int relationId, int formatNumber);
// "database.txt" holding the name without a line end.
void WriteDatabaseName(const std::string& folder, const std::string& name);

// "metadata.xml": a root "metadata" whose attributes are set first, then every "rel", every "fld" and
// every "gen", in the order they are added.
class MetadataXmlWriter {
public:
    MetadataXmlWriter();
    ~MetadataXmlWriter();
    MetadataXmlWriter(const MetadataXmlWriter&) = delete;
    MetadataXmlWriter& operator=(const MetadataXmlWriter&) = delete;

    void RootAttribute(const char* name, const std::string& value);
    // Blocking factors of 0 are not written.
    void AddRelation(int relationId, const std::string& name, std::int64_t dataBF = 0, std::int64_t blobBF = 0);
    void AddField(const ExtFieldRow& field);
    void AddGenerator(std::int64_t id, const std::string& name);
    // Written in UTF-8 with a declaration, complete or not at all. Throws KorvandelError.
    void Save(const std::string& file) const;

private:
    struct Document;
    std::unique_ptr<Document> document_;
};

}  // namespace korvandel
