/*
 * Builds the parts of a metadata folder: path and file-name helpers, the database.txt writer, and
 * an XML writer whose pugixml document sits behind a private struct so the header needs no
 * pugixml. The writer's constructor creates the "metadata" root, RootAttribute and the Add methods
 * append to it in call order, and Save serializes the whole document into memory before one file
 * write.
 */
#include "metadata_folder.h"

#include <pugixml.hpp>
#include <sstream>

#include "common/atomic_file.h"
#include "metadata/external_metadata.h"
#include "metadata/messages.h"

namespace korvandel {


std::string FolderPath(std::string folder) {
    // An empty folder stays empty, so base + name is then a bare relative name; "out" becomes
    // "out/" and "out/" is unchanged.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::string FormatFileName(int relationId, int formatNumber) {
    return std::to_string(relationId) + "-" + std::to_string(formatNumber) + ".blob";
}

void WriteDatabaseName(const std::string& folder, const std::string& name) {
    WriteFileAtomically(FolderPath(folder) + msg::kDatabaseTxt, name);
}

struct MetadataXmlWriter::Document {
    pugi::xml_document xml;
    pugi::xml_node root;
};

MetadataXmlWriter::MetadataXmlWriter() : document_(std::make_unique<Document>()) {
    document_->root = document_->xml.append_child("metadata");
}

MetadataXmlWriter::~MetadataXmlWriter() = default;

void MetadataXmlWriter::RootAttribute(const char* name, const std::string& value) {
    document_->root.append_attribute(name).set_value(value.c_str());
}

namespace {
// Integers are written as decimal text, so 0 and negative values appear as given.
void Set(pugi::xml_node& node, const char* name, std::int64_t value) {
    node.append_attribute(name).set_value(std::to_string(value).c_str());
}
}  // namespace

void MetadataXmlWriter::AddRelation(int relationId, const std::string& name, std::int64_t dataBF, std::int64_t blobBF) {
    pugi::xml_node rel = document_->root.append_child("rel");
    Set(rel, "RelID", relationId);
    rel.append_attribute("RName").set_value(name.c_str());
    if (dataBF != 0) Set(rel, "RDataBF", dataBF);
    if (blobBF != 0) Set(rel, "RBlobBF", blobBF);
}

void MetadataXmlWriter::AddField(const ExtFieldRow& f) {
    pugi::xml_node fld = document_->root.append_child("fld");
    Set(fld, "RelID", f.relationId);
    Set(fld, "No", f.fieldNo);
    fld.append_attribute("FName").set_value(f.fieldName.c_str());
    Set(fld, "Pos", f.pos);
    Set(fld, "Type", f.type);
    Set(fld, "Len", f.len);
    Set(fld, "Scale", f.scale);
    Set(fld, "SType", f.sType);
    if (f.computed) Set(fld, "Computed", 1);
}

void MetadataXmlWriter::AddGenerator(std::int64_t id, const std::string& name) {
    pugi::xml_node gen = document_->root.append_child("gen");
    // A generator uses the same RelID and RName attribute names as a rel, holding its generator id
    // and name.
    Set(gen, "RelID", id);
    gen.append_attribute("RName").set_value(name.c_str());
}

void MetadataXmlWriter::Save(const std::string& file) const {
    std::ostringstream out;
    document_->xml.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    WriteFileAtomically(file, out.str());
}

}  // namespace korvandel
