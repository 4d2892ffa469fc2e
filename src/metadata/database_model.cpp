/*
 * Gives one place for what a database image's system relations say. Readers of each system
 * relation, and tables built from their usable records (record starts), are made on first use and
 * kept. Reading is forgiving: a record that throws is logged and skipped, and only a failure to
 * make a table is passed on. External metadata, once loaded, is asked first for field names, the
 * default character set and the dialect; loading or dropping it clears the per-relation formats
 * and the relations reader's cache. The dialect is decided once, and generator values are read
 * from the generator pages that RDB$PAGES lists.
 */
#include "database_model.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <map>

#include "common/text_utils.h"
#include "common/ui_services.h"
#include "metadata/external_metadata.h"
#include "metadata/messages.h"
#include "metadata/relation_formats.h"
#include "metadata/source_dialect.h"
#include "storage/lowest_db_structure.h"
#include "storage/structural_pages.h"

namespace korvandel {

namespace {

// Lets a long loop show where it is at most every 500 ms.
class StatusThrottle {
public:
    explicit StatusThrottle(UiServices& ui) : ui_(ui) {}
    // text is a callable, so the message is only built when the status line is really updated.
    template <class Text>
    void Maybe(Text text) {
        const auto now = std::chrono::steady_clock::now();
        // A call under 500 ms after the last shown one is dropped without evaluating text.
        if (now - last_ < std::chrono::milliseconds(500)) return;
        last_ = now;
        ui_.SetStatusText(text());
    }

private:
    UiServices& ui_;
    // Starts at the steady clock's epoch, so the first Maybe shows its text unless the clock began
    // less than 500 ms earlier.
    std::chrono::steady_clock::time_point last_{};
};


// Usable: a record start, as every reader keeps them.
bool Usable(const TCustomRecord& r) { return r.Header() && r.Header()->IsRecordStart(); }

// The cast is unchecked: r must be non-null and must hold a TSystemRecord.
const TSystemRecord& AsSystem(const std::unique_ptr<TCustomRecord>& r) { return static_cast<const TSystemRecord&>(*r); }

}  // namespace

// Registers three named sort orders: by name, by value and by id, each comparing one member with
// <.
GeneratorList MakeGeneratorList() {
    GeneratorList list;
    list.AddOrder("idxName", [](const GeneratorListRow& a, const GeneratorListRow& b) { return a.name < b.name; });
    list.AddOrder("idxValue", [](const GeneratorListRow& a, const GeneratorListRow& b) { return a.value < b.value; });
    list.AddOrder("idxID", [](const GeneratorListRow& a, const GeneratorListRow& b) { return a.id < b.id; });
    return list;
}

// Keeps only a reference to the image, which must outlive this object; every reader and table
// below is made on first use.
TVizudizDBStructure::TVizudizDBStructure(TLowestDBStructure& image) : image_(image) {}

TVizudizDBStructure::~TVizudizDBStructure() = default;

OdsVersion TVizudizDBStructure::Ods() const { return image_.Ods(); }

// An OdsMajor below 9 gives 31, and any other major gives 128; DecideDialect passes this to the
// dialect inference.
int TVizudizDBStructure::FirstUserRelationId() const { return OdsMajor(image_.Ods()) < 9 ? 31 : 128; }

// Page 0 is read once with the image's ODS and kept; HeaderReadable and DecideDialect share it.
THeaderPage& TVizudizDBStructure::HeaderPage() {
    if (!header_) header_ = std::make_unique<THeaderPage>(image_, 0, image_.Ods());
    return *header_;
}

// Serves the readers that need only the image; readers that need more (relations, blobs, formats)
// have getters of their own.
template <class Reader>
Reader& TVizudizDBStructure::Lazy(std::unique_ptr<Reader>& slot) {
    if (!slot) slot = std::make_unique<Reader>(image_);
    return *slot;
}

// The reader gets the address of the external metadata slot, so it sees metadata that is loaded or
// dropped later; its cache is cleared at those times.
TRDBRelationsHelper& TVizudizDBStructure::RelationsReader() {
    if (!relations_) relations_ = std::make_unique<TRDBRelationsHelper>(image_, &external_);
    return *relations_;
}
TRDBGeneratorsHelper& TVizudizDBStructure::GeneratorsReader() { return Lazy(generators_); }
TRDBIndicesHelper& TVizudizDBStructure::IndicesReader() { return Lazy(indices_); }
TRDBIndexSegmentsHelper& TVizudizDBStructure::IndexSegmentsReader() { return Lazy(indexSegments_); }
TRDBRelationConstraintsHelper& TVizudizDBStructure::RelationConstraintsReader() { return Lazy(relationConstraints_); }
TRDBRefConstraintsHelper& TVizudizDBStructure::RefConstraintsReader() { return Lazy(refConstraints_); }
TRDBDatabaseHelper& TVizudizDBStructure::DatabaseReader() { return Lazy(database_); }

// RDB$FORMATS is read once, with a system record constructor for the image's ODS, and kept for the
// Formats reader.
const RecordList& TVizudizDBStructure::FormatRecords() {
    if (!formatRecords_) {
        TSystemRecordConstructor constructor(kRdbFormats, image_.Ods(), &image_.Log());
        formatRecords_ = TRelationRecordExtracter(image_).ReadRelation(kRdbFormats, constructor, kReadNormal);
    }
    return *formatRecords_;
}

// Read once; ReadGeneratorValues finds the generator pages among these records.
const RecordList& TVizudizDBStructure::PagesRecords() {
    if (!pagesRecords_) pagesRecords_ = ReadPagesList(image_);
    return *pagesRecords_;
}

// The blob reader asks for a relation's slot limit through this callback, which reaches SlotLimit
// and so may build the relations reader.
TBlobIBXEExtractor& TVizudizDBStructure::BlobReader() {
    if (!blobs_) blobs_ = std::make_unique<TBlobIBXEExtractor>(image_, [this](int id) { return SlotLimit(id); });
    return *blobs_;
}

TRDBFormatsHelper& TVizudizDBStructure::Formats() {
    // Reaching the formats reader first builds the blob reader and reads RDB$FORMATS.
    if (!formats_) formats_ = std::make_unique<TRDBFormatsHelper>(image_, BlobReader(), FormatRecords(), -1, &external_);
    return *formats_;
}

int TVizudizDBStructure::SlotLimit(int relationId) { return RelationsReader().GetRelationInfo(relationId).slotLimit; }

// Collects the id and name of every usable RDB$RELATIONS record; a record that throws is logged
// and drops only itself.
TRDBRelationListHolder TVizudizDBStructure::BuildRelationList() {
    TRDBRelationListHolder holder;
    TRDBRelationsHelper& reader = RelationsReader();
    for (std::size_t i = 0; i < reader.Count(); ++i) {
        try {
            const TSystemRecord& r = reader.At(i);
            if (!Usable(r)) continue;
            holder.Add(TRDBRelationLItem{static_cast<int>(r.Int("RDB$RELATION_ID")), r.Text("RDB$RELATION_NAME")});
        } catch (const std::exception& e) {
            image_.Log().Error(e.what());
        }
    }
    return holder;
}

RelationFieldTable& TVizudizDBStructure::RelationFields() {
    // Built once; if making the table threw, the slot stays empty and the next call tries again.
    if (!relationFields_) BuildRelationFields();
    return *relationFields_;
}

// Works in two passes: first RDB$FIELDS into domains keyed by trimmed name, then each
// RDB$RELATION_FIELDS record joined to its relation id (by name) and to its domain (by
// RDB$FIELD_SOURCE).
void TVizudizDBStructure::BuildRelationFields() {
    TLogger2& log = image_.Log();
    UiServices& ui = image_.Ctx().ui;
    try {
        relationFields_ = MakeRelationFieldTable();
    } catch (const std::exception& e) {
        log.Error(msg::RelationFieldsTableFailed(e.what()));
        // Rethrown after logging; relationFields_ keeps its old value, because the assignment
        // never happened.
        throw;
    }
    const TRDBRelationListHolder holder = BuildRelationList();

    TRDBFieldsRecList fields;
    TRDBFieldsHelper fieldsReader(image_);
    StatusThrottle status(ui);
    for (std::size_t i = 0; i < fieldsReader.Count(); ++i) {
        try {
            const TSystemRecord& r = fieldsReader.At(i);
            if (!Usable(r)) continue;
            const std::string name = TrimControl(r.Text("RDB$FIELD_NAME"));
            // An empty name could never be matched by RDB$FIELD_SOURCE, so the record is logged
            // and dropped.
            if (name.empty()) {
                log.Error(msg::kEmptyFieldName);
                continue;
            }
            TRDBFields domain = DomainOf(r);
            domain.name = name;
            fields.Add(std::move(domain));
        } catch (const std::exception& e) {
            log.Error(msg::FieldsReadError(i, e.what()));
        }
        // Runs after every record, skipped or not, so the status follows the reader's position.
        status.Maybe([&] { return msg::LoadedFields(i, fieldsReader.Count()); });
    }

    TRDBRelationFieldsHelper relationFields(image_);
    // The last relation name looked up and its id: consecutive records of one relation skip the
    // lookup in holder.
    std::string previousRelation;
    int previousId = -1;
    for (std::size_t i = 0; i < relationFields.Count(); ++i) {
        std::string field, source, relation;
        try {
            const TSystemRecord& r = relationFields.At(i);
            if (!Usable(r)) continue;
            const int fieldId = static_cast<int>(r.Int("RDB$FIELD_ID"));
            field = TrimControl(r.Text("RDB$FIELD_NAME"));
            source = TrimControl(r.Text("RDB$FIELD_SOURCE"));
            relation = TrimControl(r.Text("RDB$RELATION_NAME"));
            const int position = static_cast<int>(r.Int("RDB$FIELD_POSITION"));
            // A name with bytes outside ASCII reads differently as UTF-8 text: kept as it is, and said so.
            if (std::any_of(field.begin(), field.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
                log.Warning(msg::kUtf8NameDetected);
            }
            // A record lacking any of the three names can not be joined, so it is logged and
            // dropped.
            if (field.empty() || source.empty() || relation.empty()) {
                log.Error(msg::kRelationFieldsEmpty);
                continue;
            }
            int relationId = -1;
            if (relation == previousRelation) {
                relationId = previousId;
            } else {
                const TRDBRelationLItem* item = holder.FindByName(relation);
                if (!item) {
                    log.Error(msg::RelationIdNotFound(relation, field));
                    continue;
                }
                relationId = item->relationId;
                previousRelation = relation;
                previousId = relationId;
            }
            // The domain supplies the type, length, scale, subtype, character set, dimensions,
            // precision and segment length of the row.
            const TRDBFields* domain = fields.FindByName(source);
            if (!domain) {
                log.Error(msg::FieldSourceNotFound(relationId, relation, field, source));
                continue;
            }
            RelationFieldRow row{relationId, field, fieldId, position, domain->type, domain->length,
                                 domain->scale, domain->subType, source, relation, domain->computed};
            row.charset = domain->charset;
            // The field's own collation wins; when it is NULL, the domain's collation is used.
            row.collation = r.IsNull("RDB$COLLATION_ID") ? domain->collation : static_cast<int>(r.Int("RDB$COLLATION_ID"));
            row.dimensions = domain->dimensions;
            row.precision = domain->precision;
            row.segmentLength = domain->segmentLength;
            relationFields_->Add(std::move(row));
        } catch (const std::exception& e) {
            log.Error(msg::RelationFieldsReadError(e.what()));
        }
        status.Maybe([&] { return msg::LinkedFields(i, relationFields.Count()); });
    }
}

namespace {
// Builds a table once from a reader's usable records: a record whose first name is empty is skipped
// by add, an error is logged with the relation's message, a table that can not be made is logged and
// passed on.
template <class Table, class Reader, class Add>
Table& BuildOnce(std::optional<Table>& slot, Table (*make)(), std::string (*failed)(const std::string&), Reader& reader,
                 TLogger2& log, std::string (*error)(const std::string&), Add add) {
    // A built table is returned without rereading, even if some of its records failed.
    if (slot) return *slot;
    try {
        // If make throws, the optional stays empty, so the error is logged, passed on, and the
        // next call tries again.
        slot = make();
    } catch (const std::exception& e) {
        log.Error(failed(e.what()));
        throw;
    }
    for (std::size_t i = 0; i < reader.Count(); ++i) {
        try {
            const TSystemRecord& r = reader.At(i);
            if (Usable(r)) add(*slot, r);
        } catch (const std::exception& e) {
            // A record that throws is logged with the relation's message and the loop goes on.
            log.Error(error(e.what()));
        }
    }
    return *slot;
}
}  // namespace

GeneratorTable& TVizudizDBStructure::Generators() {
    return BuildOnce(generatorTable_, MakeGeneratorTable, msg::GeneratorTableFailed, GeneratorsReader(), image_.Log(), msg::GeneratorsReadError,
                     [](GeneratorTable& t, const TSystemRecord& r) {
                         // The emptiness test trims the name; the name is stored as read.
                         const std::string name = r.Text("RDB$GENERATOR_NAME");
                         if (TrimControl(name).empty()) return;
                         t.Add({static_cast<int>(r.Int("RDB$GENERATOR_ID")), name, static_cast<int>(r.Int("RDB$SYSTEM_FLAG"))});
                     });
}

IndexTable& TVizudizDBStructure::Indices() {
    return BuildOnce(indexTable_, MakeIndexTable, msg::IndexTableFailed, IndicesReader(), image_.Log(), msg::IndicesReadError,
                     [](IndexTable& t, const TSystemRecord& r) {
                         const std::string name = TrimControl(r.Text("RDB$INDEX_NAME"));
                         if (name.empty()) return;
                         // The index, relation and foreign key names are trimmed; the numeric
                         // columns are narrowed to int.
                         t.Add({name, TrimControl(r.Text("RDB$RELATION_NAME")), static_cast<int>(r.Int("RDB$INDEX_ID")),
                                static_cast<int>(r.Int("RDB$UNIQUE_FLAG")), static_cast<int>(r.Int("RDB$SEGMENT_COUNT")),
                                static_cast<int>(r.Int("RDB$INDEX_INACTIVE")), static_cast<int>(r.Int("RDB$INDEX_TYPE")),
                                TrimControl(r.Text("RDB$FOREIGN_KEY")), static_cast<int>(r.Int("RDB$SYSTEM_FLAG")), true});
                     });
}

IndexSegmentTable& TVizudizDBStructure::IndexSegments() {
    return BuildOnce(indexSegmentTable_, MakeIndexSegmentTable, msg::IndexSegmentTableFailed, IndexSegmentsReader(), image_.Log(), msg::IndexSegmentsReadError,
                     [](IndexSegmentTable& t, const TSystemRecord& r) {
                         const std::string name = TrimControl(r.Text("RDB$INDEX_NAME"));
                         if (name.empty()) return;
                         t.Add({name, TrimControl(r.Text("RDB$FIELD_NAME")), static_cast<int>(r.Int("RDB$FIELD_POSITION"))});
                     });
}

RelationConstraintTable& TVizudizDBStructure::RelationConstraints() {
    return BuildOnce(relationConstraintTable_, MakeRelationConstraintTable, msg::RelationConstraintTableFailed, RelationConstraintsReader(), image_.Log(), msg::RelationConstraintsReadError,
                     [](RelationConstraintTable& t, const TSystemRecord& r) {
                         const std::string name = TrimControl(r.Text("RDB$CONSTRAINT_NAME"));
                         if (name.empty()) return;
                         t.Add({name, TrimControl(r.Text("RDB$CONSTRAINT_TYPE")), TrimControl(r.Text("RDB$RELATION_NAME")),
                                TrimControl(r.Text("RDB$INDEX_NAME"))});
                     });
}

RefConstraintTable& TVizudizDBStructure::RefConstraints() {
    return BuildOnce(refConstraintTable_, MakeRefConstraintTable, msg::RefConstraintTableFailed, RefConstraintsReader(), image_.Log(), msg::RefConstraintsReadError,
                     [](RefConstraintTable& t, const TSystemRecord& r) {
                         const std::string name = TrimControl(r.Text("RDB$CONSTRAINT_NAME"));
                         if (name.empty()) return;
                         t.Add({name, TrimControl(r.Text("RDB$CONST_NAME_UQ")), TrimControl(r.Text("RDB$MATCH_OPTION")),
                                TrimControl(r.Text("RDB$UPDATE_RULE")), TrimControl(r.Text("RDB$DELETE_RULE")), ""});
                     });
}

RelationFormats& TVizudizDBStructure::FormatsOf(int relationId) {
    // operator[] inserts an empty slot for a new id; the map is cleared whenever external metadata
    // is loaded or dropped.
    std::unique_ptr<RelationFormats>& slot = relationFormats_[relationId];
    if (!slot) slot = std::make_unique<RelationFormats>(*this, relationId);
    return *slot;
}

const std::vector<FieldDimensionRow>& TVizudizDBStructure::DimensionsOf(const std::string& domain) {
    static const std::vector<FieldDimensionRow> kNone;
    // Filled once for all domains: a read error ends the loop but keeps the rows read so far, and
    // nothing is read again later.
    if (!dimensions_) {
        dimensions_.emplace();
        try {
            TRDBFieldDimensionsHelper reader(image_);
            for (std::size_t i = 0; i < reader.Count(); ++i) {
                const TSystemRecord& r = reader.At(i);
                const std::string name = TrimControl(r.Text("RDB$FIELD_NAME"));
                if (!Usable(r) || name.empty()) continue;
                (*dimensions_)[name].push_back({static_cast<int>(r.Int("RDB$DIMENSION")),
                                                static_cast<std::int32_t>(r.Int("RDB$LOWER_BOUND")),
                                                static_cast<std::int32_t>(r.Int("RDB$UPPER_BOUND"))});
            }
        } catch (const std::exception& e) {
            image_.Log().Error(msg::FieldDimensionsReadError(e.what()));
        }
        for (auto& [name, rows] : *dimensions_) {
            // Orders each domain's bounds by dimension number, so the first entry is dimension 0
            // or the lowest one present.
            std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.dimension < b.dimension; });
        }
    }
    const auto it = dimensions_->find(domain);
    // A domain with no rows gets the shared empty vector, so the returned reference always stays
    // valid.
    return it == dimensions_->end() ? kNone : it->second;
}

std::string TVizudizDBStructure::IndexSegmentList(const std::string& indexName, bool quote) {
    // Joins the field names of the index's segments with ", ", quoting each one with msg::Quoted
    // when quote is set.
    return JoinSegments(indexName, [quote](const std::string& name) { return quote ? msg::Quoted(name) : name; });
}

std::string TVizudizDBStructure::JoinSegments(const std::string& indexName,
                                              const std::function<std::string(const std::string&)>& write) {
    std::string list;
    auto last = std::chrono::steady_clock::now();
    // Each call scans every segment row in the table's current sorted order and keeps those of
    // indexName, pumping the UI every 600 ms.
    for (const IndexSegmentRow* row : IndexSegments().Sorted()) {
        if (row->indexName != indexName) continue;
        if (!list.empty()) list += ", ";
        list += write(row->fieldName);
        if (std::chrono::steady_clock::now() - last > std::chrono::milliseconds(600)) {
            image_.Ctx().ui.Pump();
            last = std::chrono::steady_clock::now();
        }
    }
    return list;
}

std::size_t TVizudizDBStructure::ReadGeneratorValues(GeneratorList& target) {
    TLogger2& log = image_.Log();
    const std::uint32_t major = OdsMajor(image_.Ods());
    // The generator vector starts at byte 24 for ODS majors 0x800C and 0x800D, and at 32
    // otherwise; each value takes 8 bytes. With 4096-byte pages and a start of 32, a page holds
    // (4096 - 32) / 8 = 508 values.
    const std::size_t vectorStart = (major == 0x800C || major == 0x800D) ? 24 : 32;
    // A page no larger than the vector start gives 0, which skips every generator below.
    const std::size_t perPage = image_.PageSize() > vectorStart ? (image_.PageSize() - vectorStart) / 8 : 0;
    std::map<std::int64_t, std::uint32_t> pages;  // generator page by its sequence
    try {
        for (const auto& r : PagesRecords()) {
            if (!Usable(*r)) continue;
            const TSystemRecord& p = AsSystem(r);
            if (p.Int("RDB$PAGE_TYPE") != 9) continue;
            // emplace keeps the first page listed for a sequence; later duplicates are ignored.
            pages.emplace(p.Int("RDB$PAGE_SEQUENCE"), static_cast<std::uint32_t>(p.Int("RDB$PAGE_NUMBER")));
        }
    } catch (const std::exception& e) {
        log.Error(msg::PagesEnumerationError("exception", e.what()));
    }
    std::size_t count = 0;
    std::unique_ptr<TGeneratorPage> page;
    const bool narrow = image_.Ctx().options.gens32bit;
    for (const GeneratorRow* g : Generators().Sorted()) {
        if (g->systemFlag != 0 || perPage == 0) continue;
        // With 508 values per page, generator id 1000 lies on sequence 1 (1000 / 508) at slot 492
        // (1000 % 508).
        const std::int64_t sequence = g->generatorId / static_cast<std::int64_t>(perPage);
        const std::size_t slot = static_cast<std::size_t>(g->generatorId % static_cast<std::int64_t>(perPage));
        const auto where = pages.find(sequence);
        // A negative id, or a sequence that RDB$PAGES does not list, is logged and skipped.
        if (g->generatorId < 0 || where == pages.end()) {
            log.Error(msg::GeneratorPageNotFound(sequence));
            continue;
        }
        try {
            // The page stays loaded while consecutive generators share it, so runs of ids on one
            // page read it once.
            if (!page || page->PageNumber() != where->second) page = std::make_unique<TGeneratorPage>(image_, where->second);
            // A page of the wrong type is logged, but its slot is still read.
            if (page->Type() != kPageGenerator) log.Error(msg::NotAGeneratorPage(g->generatorId, where->second));
            // With the gens32bit option, each value is read as 32 bits.
            const std::int64_t value = narrow ? page->GeneratorValue32(slot) : page->GeneratorValue64(slot);
            target.Add({g->generatorId, g->generatorName, value});
            ++count;
        } catch (const std::exception& e) {
            log.Error(msg::GeneratorPageError("exception", e.what()));
        }
    }
    log.Info(msg::ReadableGenerators(count));
    return count;
}

const TSystemRecord* TVizudizDBStructure::DatabaseRecord() {
    // Decided once: a missing record is not looked for again, and null is returned from then on.
    if (databaseRecordRead_) return databaseRecord_;
    databaseRecordRead_ = true;
    TRDBDatabaseHelper& reader = DatabaseReader();
    std::size_t usable = 0;
    for (std::size_t i = 0; i < reader.Count(); ++i) {
        try {
            const TSystemRecord& r = reader.At(i);
            if (!Usable(r)) continue;
            // Points into the reader's records, which database_ keeps alive.
            databaseRecord_ = &r;  // the last one wins
            ++usable;
        } catch (const std::exception& e) {
            image_.Log().Error(msg::DatabaseReadError(e.what()));
        }
    }
    if (usable == 0) image_.Log().Error(msg::kNoDatabaseRecord);
    if (usable > 1) image_.Log().Error(msg::kManyDatabaseRecords);
    return databaseRecord_;
}

std::string TVizudizDBStructure::DefaultCharset() {
    // External metadata wins even when its character set is empty, which gives "NONE" without
    // consulting RDB$DATABASE.
    if (external_) {
        const std::string name = TrimControl(external_->CharSet());
        return name.empty() ? "NONE" : name;
    }
    const TSystemRecord* r = DatabaseRecord();
    const std::string name = r ? TrimControl(r->Text("RDB$CHARACTER_SET_NAME")) : std::string();
    return name.empty() ? "NONE" : name;
}

int TVizudizDBStructure::Dialect() {
    if (external_) {
        const std::string text = TrimControl(external_->SQLDialect());
        int dialect = 0;
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), dialect);
        // External metadata is used only when its whole text parses as an integer; anything else
        // falls back to the decided dialect.
        if (!text.empty() && ec == std::errc() && ptr == text.data() + text.size()) return dialect;
    }
    // 0 means not decided yet.
    if (dialectDecided_ == 0) DecideDialect();
    return dialectDecided_;
}

bool TVizudizDBStructure::HeaderReadable() {
    try {
        THeaderPage& header = HeaderPage();
        // Readable means: page type 1, the image's page size, and the image's ODS major once the
        // 0x8000 flag bit is masked off on both sides.
        return header.Type() == 1 && header.PageSize() == image_.PageSize() &&
               (header.OdsMajor() & 0x7FFF) == (OdsMajor(image_.Ods()) & 0x7FFF);
    } catch (const std::exception&) {
        return false;
    }
}

void TVizudizDBStructure::DecideDialect() {
    TLogger2& log = image_.Log();
    const bool readable = HeaderReadable();
    int header = 0;
    if (readable) {
        try {
            header = HeaderPage().Dialect();
        } catch (const std::exception&) {
        }
    }
    const int given = image_.Ctx().options.sourceDialect;
    // An option of 1 or 3 overrides the header; the header's value is still logged next to it.
    if (given == 1 || given == 3) {
        dialectDecided_ = given;
        log.Info(msg::DialectGiven(given, header));
        return;
    }
    if (header != 0) {
        dialectDecided_ = header;
        return;
    }
    DialectGuess guess;
    try {
        guess = InferDialect(Formats().Formats(), RelationFields(), FirstUserRelationId());
    } catch (const std::exception& e) {
        log.Error(e.what());
    }
    dialectDecided_ = guess.dialect;
    dialectEvidence_ = guess.evidence;
    log.Warning(msg::DialectInferred(guess.dialect, guess.evidence));
}

// position counts from 1 among the relation's rows in "primary_idx" order; for example, position 3
// gives the third such row. Zero or a negative position never matches.
std::string TVizudizDBStructure::FieldName(int relationId, int position, bool invent, int& counter) {
    if (external_) {
        if (std::string name = external_->FieldNameByPosition(relationId, position); !name.empty()) return name;
    }
    RelationFieldTable& table = RelationFields();
    // Changes the shared table's current order for every later Sorted call.
    table.SetOrder("primary_idx");
    int seen = 0;
    std::string name;
    for (const RelationFieldRow* row : table.Sorted()) {
        if (row->relationId != relationId) continue;
        if (++seen == position) {
            name = row->fieldName;
            break;
        }
    }
    // counter is incremented first, so the first invented name is UNKFLD_1.
    if (name.empty() && invent) name = "UNKFLD_" + std::to_string(++counter);
    return name;
}

std::string TVizudizDBStructure::FieldNameById(int relationId, int fieldId) {
    if (external_) {
        if (std::string name = external_->FieldNameByNo(relationId, fieldId); !name.empty()) return name;
    }
    // Scans the rows in insertion order and takes the first one with that field id; seen reports
    // how many rows the relation has when none matches.
    std::size_t seen = 0;
    for (const RelationFieldRow& row : RelationFields().Rows()) {
        if (row.relationId != relationId) continue;
        ++seen;
        if (row.fieldId == fieldId) return row.fieldName;
    }
    image_.Log().Error(msg::FieldIdNotFound(relationId, seen, fieldId));
    return {};
}

bool TVizudizDBStructure::LoadExternalMetadata(const std::string& folder, bool noQuestion) {
    TLogger2& log = image_.Log();
    auto loaded = std::make_unique<TExtMetadata>(image_.Ctx().ui, log, DescriptorFormOf(image_.Ods()));
    // A failed load keeps any previous metadata untouched and returns false.
    if (!loaded->Load(folder, noQuestion)) {
        if (external_) log.Warning(msg::kExternalLoadKeptPrevious);
        return false;
    }
    external_ = std::move(loaded);
    // On success, caches built through the old metadata (per-relation formats, the relations
    // reader's cache) are dropped so that they are rebuilt from the new one.
    ++externalGeneration_;
    relationFormats_.clear();
    if (relations_) relations_->ForgetCached();
    return true;
}

void TVizudizDBStructure::DropExternalMetadata() {
    // Without loaded metadata there is nothing to drop, and no cache is cleared.
    if (!external_) return;
    external_.reset();
    ++externalGeneration_;
    relationFormats_.clear();
    if (relations_) relations_->ForgetCached();
}

}  // namespace korvandel
