#pragma once
// The metadata model of an open damaged database: everything known about its relations, fields,
// indices, constraints, generators, character set and dialect, built from the system relations and the
// page census. Every content is built on first use and kept until the model is destroyed.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "metadata/column_plan.h"
#include "metadata/formats_helper.h"
#include "common/keyed_table.h"
#include "metadata/metadata_tables.h"
#include "metadata/sql_names.h"
#include "metadata/system_readers.h"
#include "records/blob_reader.h"
#include "storage/header_page.h"

namespace korvandel {

class TLowestDBStructure;
class RelationFormats;

// One row of the generator list the window shows.
struct GeneratorListRow {
    std::int64_t id = 0;
    std::string name;
    std::int64_t value = 0;
};
using GeneratorList = KeyedTable<GeneratorListRow>;
// With the orders "idxName", "idxValue", "idxID".
GeneratorList MakeGeneratorList();

class TVizudizDBStructure {
public:
    explicit TVizudizDBStructure(TLowestDBStructure& image);
    ~TVizudizDBStructure();
    TVizudizDBStructure(const TVizudizDBStructure&) = delete;
    TVizudizDBStructure& operator=(const TVizudizDBStructure&) = delete;

    TLowestDBStructure& Image() { return image_; }
    THeaderPage& HeaderPage();
    OdsVersion Ods() const;
    // The first id of a user relation: 31 below ODS 9, 128 from then on.
    int FirstUserRelationId() const;

    TRDBRelationsHelper& RelationsReader();
    TRDBGeneratorsHelper& GeneratorsReader();
    TRDBIndicesHelper& IndicesReader();
    TRDBIndexSegmentsHelper& IndexSegmentsReader();
    TRDBRelationConstraintsHelper& RelationConstraintsReader();
    TRDBRefConstraintsHelper& RefConstraintsReader();
    TRDBDatabaseHelper& DatabaseReader();
    const RecordList& FormatRecords();
    const RecordList& PagesRecords();
    // The formats of every relation, from FormatRecords.
    TRDBFormatsHelper& Formats();
    TBlobIBXEExtractor& BlobReader();

    // One entry per usable RDB$RELATIONS record.
    TRDBRelationListHolder BuildRelationList();
    RelationFieldTable& RelationFields();
    GeneratorTable& Generators();
    IndexTable& Indices();
    IndexSegmentTable& IndexSegments();
    RelationConstraintTable& RelationConstraints();
    RefConstraintTable& RefConstraints();
    // The dimensions of every array domain (RDB$FIELD_DIMENSIONS), by domain name, in dimension order.
    // Empty for a domain whose dimensions are lost.
    const std::vector<FieldDimensionRow>& DimensionsOf(const std::string& domain);

    // The index's field names in segment order, joined by ", ", each quoted when quote is set.
    std::string IndexSegmentList(const std::string& indexName, bool quote);
    // The same, each name written as generated SQL writes it.
    std::string IndexSegmentList(const std::string& indexName, const SqlNames& names);

    // The relation's DDL text: a fixed comment for views, external, system and temporary relations, else
    // the CREATE TABLE text of its newest format (empty, logged, when it has none).
    std::string ExtractSQLForRelation(int relationId, const std::string& relationName, const SqlNames& names, int relType,
                                      const DestinationTraits& destination = {});
    // The formats a relation's records are read with (stored, or its current one rebuilt), kept until
    // external metadata is attached or dropped.
    RelationFormats& FormatsOf(int relationId);
    // Where the fields of the relation's newest format (stored or rebuilt) go in a table of the destination;
    // nothing when the relation has no format at all.
    std::optional<ColumnPlan> PlanRelation(int relationId, const DestinationTraits& destination);
    // Appends the keys and indices script, one statement per line.
    void ExtractIndicesSQL(std::vector<std::string>& lines, const SqlNames& names);
    // Writes "SET GENERATOR" lines for the user generators whose values can be read; the count written,
    // 0 without a file when terminated is set. Throws when the file can not be written.
    std::size_t ExtractGeneratorsSQL(const std::string& fileName, bool terminated, const SqlNames& names);
    // The same lines as text, "\n" after each; count takes the number of generators in it.
    std::string GeneratorsScript(const SqlNames& names, std::size_t& count);
    // Fills target with the user generators and their values from the generator pages; the count read.
    std::size_t ReadGeneratorValues(GeneratorList& target);
    const TSystemRecord* DatabaseRecord();
    std::string DefaultCharset();
    // The source's SQL dialect: attached metadata's, the user's (the --dialect option), the header page's
    // where that page reads as a header, else what the file's fields show (logged with the evidence).
    int Dialect();
    // The page the model reads as the header is one: its type, page size and ODS are the database's.
    bool HeaderReadable();
    // What decided the dialect where the header could not: empty when the header or the user did.
    const std::string& DialectEvidence() const { return dialectEvidence_; }
    // The name of the field at a 1-based place among the relation's fields in field-id order; when none is
    // known and invent is set, "UNKFLD_" + the next counter value.
    std::string FieldName(int relationId, int position, bool invent, int& counter);
    // Empty (and logged) when the relation has no field with that id.
    std::string FieldNameById(int relationId, int fieldId);
    int SlotLimit(int relationId);

    // External metadata, loaded from a metadata folder, stands in for damaged system relations: names,
    // blob blocking factors, field names, character set, dialect and formats answer from it first.
    bool HasExternalMetadata() const { return external_ != nullptr; }
    const TExtMetadata* External() const { return external_.get(); }
    const std::unique_ptr<ExternalMetadata>* ExternalSlot() const { return &external_; }
    // Changes with every attach and drop: whatever was built with the metadata before is stale.
    std::uint64_t ExternalGeneration() const { return externalGeneration_; }
    // Reads the folder into new external metadata and attaches it. A folder that can not be loaded
    // leaves the metadata in use before (none, or the earlier folder) in place.
    bool LoadExternalMetadata(const std::string& folder, bool noQuestion);
    void DropExternalMetadata();

    // The metadata folder of this database, from what its system relations still give. Refused (an
    // error box) while external metadata is attached; nothing when terminated. What it holds, counted.
    struct MetadataFolderCounts {
        std::size_t formats = 0, relations = 0, fields = 0, generators = 0, generatorValues = 0;
        bool written = false;
    };
    MetadataFolderCounts ExtractMetadataTo(const std::string& folder, bool terminated);
    // One file per RDB$FORMATS record, its descriptor blob as stored; the number of files written.
    std::size_t ExtractFormatsTo(const std::string& folder, bool terminated);

private:
    template <class Reader>
    Reader& Lazy(std::unique_ptr<Reader>& slot);
    void BuildRelationFields();
    // The index's field names in segment order, each as write gives it, joined by ", ".
    std::string JoinSegments(const std::string& indexName, const std::function<std::string(const std::string&)>& write);

    TLowestDBStructure& image_;
    std::unique_ptr<ExternalMetadata> external_;
    std::uint64_t externalGeneration_ = 0;
    std::unique_ptr<THeaderPage> header_;
    std::unique_ptr<TRDBRelationsHelper> relations_;
    std::unique_ptr<TRDBGeneratorsHelper> generators_;
    std::unique_ptr<TRDBIndicesHelper> indices_;
    std::unique_ptr<TRDBIndexSegmentsHelper> indexSegments_;
    std::unique_ptr<TRDBRelationConstraintsHelper> relationConstraints_;
    std::unique_ptr<TRDBRefConstraintsHelper> refConstraints_;
    std::unique_ptr<TRDBDatabaseHelper> database_;
    std::optional<RecordList> formatRecords_;
    std::optional<RecordList> pagesRecords_;
    std::unique_ptr<TRDBFormatsHelper> formats_;
    std::unique_ptr<TBlobIBXEExtractor> blobs_;
    std::optional<RelationFieldTable> relationFields_;
    std::optional<GeneratorTable> generatorTable_;
    std::optional<IndexTable> indexTable_;
    std::optional<IndexSegmentTable> indexSegmentTable_;
    std::optional<RelationConstraintTable> relationConstraintTable_;
    std::optional<RefConstraintTable> refConstraintTable_;
    std::optional<std::map<std::string, std::vector<FieldDimensionRow>>> dimensions_;
    std::map<int, std::unique_ptr<RelationFormats>> relationFormats_;
    void DecideDialect();
    int dialectDecided_ = 0;
    std::string dialectEvidence_;
    bool databaseRecordRead_ = false;
    const TSystemRecord* databaseRecord_ = nullptr;
};

}  // namespace korvandel
