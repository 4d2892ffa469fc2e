// The damaged database's own metadata written as a metadata folder, from whatever its system relations
// still give: a snapshot to keep, to edit, or to attach to a sibling copy whose system relations are lost.
#include <filesystem>

#include "common/atomic_file.h"
#include "common/logger.h"
#include "common/messages.h"
#include "common/text_utils.h"
#include "common/ui_services.h"
#include "metadata/database_model.h"
#include "metadata/external_metadata.h"
#include "metadata/messages.h"
#include "metadata/metadata_folder.h"
#include "records/record_header.h"
#include "storage/byte_reader.h"
#include "storage/lowest_db_structure.h"

namespace korvandel {

namespace fs = std::filesystem;

// Writes each format record's descriptor blob to its own file in folder and returns how many were
// written; failed records are logged and skipped.
std::size_t TVizudizDBStructure::ExtractFormatsTo(const std::string& folder, bool terminated) {
    UiServices& ui = image_.Ctx().ui;
    // With external_ set, an error box is shown and 0 returned before anything is created on disk.
    if (external_) {
        ui.ErrorBox(msg::kCantExtractFormatsWithExternal, msg::kAppTitle);
        return 0;
    }
    if (terminated) return 0;
    fs::create_directories(folder);
    const std::string base = FolderPath(folder);
    TLogger2& log = image_.Log();
    std::size_t written = 0;
    for (const auto& r : FormatRecords()) {
        const auto& record = static_cast<const TSystemRecord&>(*r);
        try {
            // A record whose header reports a blob is skipped; a record with no header is still
            // read.
            if (record.Header() && record.Header()->IsBlob()) continue;
            const int relationId = static_cast<int>(record.Int("RDB$RELATION_ID"));
            const int format = static_cast<int>(record.Int("RDB$FORMAT"));
            const auto raw = record.BlobIdBytes("RDB$DESCRIPTOR");
            std::vector<std::uint8_t> blob;
            if (!BlobReader().ReadBlob(BlobId::FromRaw(raw), blob)) {
                ByteReader id(raw);
                // The raw id is logged as two 32-bit words at offsets 0 and 4, each 0 when the
                // bytes are too short.
                log.Error(msg::CantFindFormatBlob(relationId, id.At<std::uint32_t>(0).value_or(0), id.At<std::uint32_t>(4).value_or(0)));
                continue;
            }
            // Relation 12, format 3 is written to base + "12-3.blob".
            WriteFileAtomically(base + FormatFileName(relationId, format),
                                std::string_view(reinterpret_cast<const char*>(blob.data()), blob.size()));
            ++written;
        } catch (const std::exception& e) {
            log.Error(msg::FormatsExtractError("exception", e.what()));
        }
    }
    return written;
}

// Writes database.txt, the format files, the generator values file and metadata.xml into folder;
// counts.written is set only once the XML is saved.
TVizudizDBStructure::MetadataFolderCounts TVizudizDBStructure::ExtractMetadataTo(const std::string& folder, bool terminated) {
    UiServices& ui = image_.Ctx().ui;
    MetadataFolderCounts counts;
    if (external_) {
        ui.ErrorBox(msg::kCantExtractWithExternal, msg::kAppTitle);
        return counts;
    }
    if (terminated) return counts;
    TLogger2& log = image_.Log();
    fs::create_directories(folder);
    const std::string base = FolderPath(folder);
    WriteDatabaseName(base, image_.FirstFileName());
    // Format files are written before the XML is built, so they remain even if later steps fail.
    counts.formats = ExtractFormatsTo(base + msg::kFormatsFolder, terminated);
    log.Info(msg::ExtractedFormats(counts.formats));

    log.DebugInfo(msg::kCreateXmlForMetadata);
    MetadataXmlWriter xml;
    log.DebugInfo(msg::kStoreXmlData);
    THeaderPage& header = HeaderPage();
    xml.RootAttribute("Ver", msg::kMetadataVersion);
    xml.RootAttribute("Path", image_.FirstFileName());
    xml.RootAttribute("PageSize", std::to_string(image_.PageSize()));
    xml.RootAttribute("ODSMajor", std::to_string(header.OdsMajor()));
    xml.RootAttribute("ODSMinor", std::to_string(header.OdsMinor()));
    // What could be written is saved even when a later step fails.
    try {
        TRDBRelationsHelper& relations = RelationsReader();
        for (std::size_t i = 0; i < relations.Count(); ++i) {
            try {
                const TSystemRecord& r = relations.At(i);
                // Only record-start rows with a non-empty trimmed name become rel entries and are
                // counted.
                if (!r.Header() || !r.Header()->IsRecordStart()) continue;
                const std::string name = TrimControl(r.Text("RDB$RELATION_NAME"));
                if (name.empty()) continue;
                // Blocking factors are read only for the TRelationsRecordIBXE layout; otherwise 0
                // is passed, which AddRelation leaves out.
                const bool blocking = r.Layout().className == "TRelationsRecordIBXE";
                xml.AddRelation(static_cast<int>(r.Int("RDB$RELATION_ID")), name,
                                blocking ? r.Int("RDB$DATA_BLOCKING_FACTOR") : 0, blocking ? r.Int("RDB$BLOB_BLOCKING_FACTOR") : 0);
                ++counts.relations;
            } catch (const std::exception& e) {
                log.Error(e.what());
            }
        }
        RelationFieldTable& fields = RelationFields();
        // Fields are added in the order Sorted returns once primary_idx is set.
        fields.SetOrder("primary_idx");
        for (const RelationFieldRow* f : fields.Sorted()) {
            const std::string name = TrimControl(f->fieldName);
            if (name.empty()) continue;
            xml.AddField({f->relationId, f->fieldId, name, f->fieldPosition, f->fieldType, f->fieldLength, f->fieldScale,
                          f->fieldSubType, f->computed});
            ++counts.fields;
        }
        for (const GeneratorRow* g : Generators().Sorted()) {
            const std::string name = TrimControl(g->generatorName);
            if (name.empty()) continue;
            xml.AddGenerator(g->generatorId, name);
            ++counts.generators;
        }
        // Generator names in the SQL file follow the quoting rules for this database's ODS;
        // generatorValues counts that file, separately from the gen entries.
        const SqlNames quoted(NameRulesFor(image_.Ods(), true), &log);
        counts.generatorValues = ExtractGeneratorsSQL(base + msg::kGeneratorsFileName, terminated, quoted);
        log.Info(msg::ExtractedGenerators(counts.generatorValues));
    } catch (const std::exception& e) {
        log.Error(e.what());
    }
    const std::string file = base + msg::kMetadataXml;
    log.DebugInfo(msg::SavingMetadataXml(file));
    // If Save throws, the exception propagates and written is never set.
    xml.Save(file);
    counts.written = true;
    return counts;
}

}  // namespace korvandel
