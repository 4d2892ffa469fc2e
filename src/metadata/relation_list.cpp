/*
 * Fills the relation list and decides how its rows are drawn. FillRelationList runs in steps over
 * one shared list: names from attached external metadata or from RDB$RELATIONS, then page counts
 * from the data-page census, which also adds rows for relations only the pages reveal, then field
 * and format counts from the newest format each relation is read with. FillRelationDdl must come
 * after it: it stores one DDL text per row in a side vector and points each row's ddl at its
 * place, which DdlTextOf reads back. LookOf turns a row's disagreements into colours and styles.
 */
#include "relation_list.h"

#include <algorithm>
#include <tuple>

#include "common/text_utils.h"
#include "metadata/database_model.h"
#include "metadata/relation_formats.h"
#include "metadata/external_metadata.h"
#include "metadata/messages.h"
#include "storage/lowest_db_structure.h"

namespace korvandel {

namespace {
// Linear scan by relation id in the list's current row order; the first match is returned, nullptr
// when there is none.
RelationListRow* FindRow(RelationList& list, int relationId) {
    for (auto& row : list.MutableRows()) {
        if (row.relationId == relationId) return &row;
    }
    return nullptr;
}
}  // namespace

RelationList MakeRelationList() {
    using R = RelationListRow;
    RelationList list;
    list.AddOrder("idxRelationID", [](const R& a, const R& b) { return a.relationId < b.relationId; });
    list.AddOrder("idxName", [](const R& a, const R& b) { return a.name < b.name; });
    list.AddOrder("idxFieldsCount", [](const R& a, const R& b) { return a.fieldsCount < b.fieldsCount; });
    // This order and the formats order below compare with >, so they list the largest first;
    // formats are compared as text, not as numbers.
    list.AddOrder("idxPageCount", [](const R& a, const R& b) { return a.pageCount > b.pageCount; });
    list.AddOrder("idxDDL", [](const R& a, const R& b) { return a.ddl < b.ddl; });
    list.AddOrder("idxRelType", [](const R& a, const R& b) { return a.relType < b.relType; });
    list.AddOrder("idxFormats", [](const R& a, const R& b) { return a.formats > b.formats; });
    list.AddOrder("idxDetectedFCount", [](const R& a, const R& b) { return a.detectedFCount < b.detectedFCount; });
    list.AddOrder("idxDetectedName", [](const R& a, const R& b) { return a.detectedName < b.detectedName; });
    return list;
}

const char* RelationTypeText(int relType) {
    switch (relType) {
        case 0: return "Persistent";
        case 1: return "View";
        case 2: return "External";
        case 3: return "Virtual";
        case 4: return "GLOBAL TEMPORARY PRESERVE";
        case 5: return "GLOBAL TEMPORARY DELETE";
        default: return "Unknown";
    }
}

RowLook LookOf(const RelationListRow& row) {
    RowLook look;
    // FillRelationList writes a '/' into formats only when RDB$FORMATS's count differs from the
    // text already there, so red means that or a field count that disagrees with the detected one.
    look.redBackground = row.formats.find('/') != std::string::npos || row.fieldsCount != row.detectedFCount;
    // Only the first case that holds sets the style: exclusion wins over a name that differs from
    // the detected one, and that wins over a relation with no data pages.
    if (row.excludeFromExport) {
        look.text = RowText::Grey;
        look.bold = look.struckOut = true;
    } else if (!EqualsIgnoringCase(row.name, row.detectedName)) {
        look.text = RowText::Maroon;
        look.bold = look.struckOut = true;
    } else if (row.pageCount <= 0) {
        look.text = RowText::Maroon;
    }
    return look;
}

RelationListSummary FillRelationList(TVizudizDBStructure& model, RelationList& list, bool showAll) {
    TLowestDBStructure& image = model.Image();
    TLogger2& log = image.Log();
    UiServices& ui = image.Ctx().ui;
    const int firstUser = model.FirstUserRelationId();
    const bool external = model.HasExternalMetadata();
    // With external metadata the list is kept, so rows that are already there keep their detected
    // names and counts and only get the external names written over them.
    if (!external) list.Clear();
    list.SetOrder("idxRelationID");

    // Attached external metadata names the relations; the rows keep what the damaged database detected.
    if (const TExtMetadata* ext = model.External()) {
        ui.SetStatusText(msg::kStatusReadRelations);
        for (const auto& [id, rel] : ext->Relations()) {
            // Relations below the first user id are skipped unless showAll is set; an empty
            // external name is replaced by the placeholder name.
            if (!showAll && id < firstUser) continue;
            const std::string name = rel.name.empty() ? msg::UnknownRelationName(id) : rel.name;
            try {
                if (RelationListRow* row = FindRow(list, id)) {
                    row->name = name;
                    // Field count, type and formats are reset for the later passes to fill, while
                    // detectedName and detectedFCount keep what the damaged database showed.
                    row->fieldsCount = 0;
                    row->relType = 0;
                    row->formats.clear();
                } else {
                    // A new row has an empty detectedName, so LookOf draws it maroon, bold and
                    // struck out unless the row is excluded.
                    list.Add({id, name, 0, 0, -1, 0, "", 0, "", false});
                }
            } catch (const std::exception& e) {
                log.Error(msg::CantUpdateRelationList(e.what()));
            }
        }
    }
    if (!external) ui.SetStatusText(msg::kStatusBuildRelations);
    TRDBRelationsHelper& relations = model.RelationsReader();
    // The external check sits in the loop condition, so with external metadata attached
    // RDB$RELATIONS is not read at all.
    for (std::size_t i = 0; !external && i < relations.Count(); ++i) {
        const TSystemRecord& r = relations.At(i);
        const int id = static_cast<int>(r.Int("RDB$RELATION_ID"));
        const int type = r.RelationType();
        // The engine's own relations carry a system flag: a version whose first user id is guessed too low
        // (an ODS outside the table) would otherwise list RDB$ROLES and the like as tables.
        const bool system = !r.IsNull("RDB$SYSTEM_FLAG") && r.Int("RDB$SYSTEM_FLAG") != 0;
        // Without showAll only relations of type 0 (Persistent) with a user id and no system flag
        // are listed; a view of type 1 is skipped whatever its id.
        if (!showAll && (id < firstUser || type >= 1 || system)) continue;
        // When RDB$RELATIONS holds an id twice, its first row is kept and each later one is only
        // logged.
        if (FindRow(list, id)) {
            log.Error(msg::DuplicateRelation(id));
            continue;
        }
        std::string name = r.Text("RDB$RELATION_NAME");
        if (name.empty()) name = msg::UnknownRelationName(id);
        // The detected name is the same name here, and formats starts out as the RDB$FORMAT number
        // written as text, for the format pass to compare with.
        list.Add({id, name, 0, 0, -1, type, std::to_string(r.Int("RDB$FORMAT")), 0, name, false});
    }

    ui.SetStatusText(msg::kStatusRelationsByPages);
    RelationListSummary summary;
    const TDatapagesLists& pages = image.DataPageLists();
    for (std::size_t i = 0; i < pages.Count(); ++i) {
        const TRelDataPages* rel = pages.ByIndex(i);
        // Null census entries are skipped, and so are system relations unless showAll is set.
        if (!rel || (!showAll && rel->relationId < firstUser)) continue;
        const auto count = static_cast<std::int64_t>(rel->pages.size());
        // The total counts the pages of every relation that passes the filter, including those
        // that had no row before.
        summary.dataPages += count;
        try {
            if (RelationListRow* row = FindRow(list, rel->relationId)) {
                row->pageCount = count;
            } else {
                // relType -1 marks a relation known only from its data pages; its name is the
                // placeholder and its detected name is empty.
                list.Add({rel->relationId, msg::UnknownRelationName(rel->relationId), 0, count, -1, -1, "", 0, "", false});
            }
        } catch (const std::exception& e) {
            log.Error(msg::CantUpdatePageCount(e.what()));
        }
    }
    summary.relations = list.Count();
    summary.panel = DescribeDatabaseSummary(static_cast<std::int64_t>(summary.relations), summary.dataPages, image.TotalPages());
    log.Info(msg::FoundRelations(summary.relations, summary.dataPages));

    ui.SetStatusText(external ? msg::kStatusRebuildFormats : msg::kStatusBuildFormats);
    TRDBFormatsHelper& formats = model.Formats();
    for (RelationListRow& row : list.MutableRows()) {
        log.Info(msg::RelationInfo(row.relationId));
        // The newest format the records are read with: the stored one, or the current one rebuilt.
        const TRDBFormat* latest = nullptr;
        // A lookup that throws is logged and leaves latest null, so the row keeps the field count
        // it had.
        try {
            latest = model.FormatsOf(row.relationId).Latest(row.relationId);
        } catch (const std::exception& e) {
            log.Error(e.what());
        }
        if (latest) {
            row.fieldsCount = latest->ActualFieldCount(image.Ods(), &log);
            // With external metadata, detectedFCount keeps the count from the damaged database, so
            // a different count from the rebuilt format turns the row red.
            if (!external) row.detectedFCount = row.fieldsCount;
        }
        const std::string count = formats.FormatCount(row.relationId);
        // Example: RDB$FORMAT 3 was written as "3"; if FormatCount gives "2", formats becomes
        // "2/3". A row from the pages alone has "", so a count of "2" gives "2/".
        if (count != row.formats) row.formats = count + "/" + row.formats;
    }
    if (!image.Ctx().options.doNotCreateDDL) {
        ui.SetStatusText(msg::kStatusLinkFields);
        // The table returned is not used here; the call is made only when DDL is to be created,
        // under its own status text.
        model.RelationFields();
    }
    return summary;
}

void FillRelationDdl(TVizudizDBStructure& model, RelationList& list, const SqlNames& names, std::vector<std::string>& texts,
                     const DestinationTraits& destination) {
    TLowestDBStructure& image = model.Image();
    UiServices& ui = image.Ctx().ui;
    texts.clear();
    // Every ddl is reset first, so with DDL turned off or an allocation failure each row has none
    // and DdlTextOf gives the not-available text.
    for (RelationListRow& row : list.MutableRows()) row.ddl = -1;
    if (image.Ctx().options.doNotCreateDDL) return;
    try {
        // One slot more than there are rows; only the first Count() slots are filled below.
        texts.resize(list.Count() + 1);
    } catch (const std::exception& e) {
        ui.SetStatusText(msg::CantCreateDdlArray(e.what()));
        // With texts empty, the bound check below stores no text and leaves every row's ddl at -1,
        // while the texts are still made and thrown away.
        texts.clear();
    }
    ui.SetStatusText(msg::kStatusCreateDdl);
    int position = 0;
    for (RelationListRow& row : list.MutableRows()) {
        ui.SetStatusText(msg::StatusCreateDdlFor(row.relationId));
        std::string text;
        try {
            text = model.ExtractSQLForRelation(row.relationId, row.name, names, row.relType, destination);
        } catch (const std::exception& e) {
            // The error itself becomes the row's DDL text, so the row still shows why it has none.
            text = msg::CantCreateDdl(row.relationId, e.what());
            image.Log().Error(text);
        }
        // position advances for every row, so each row's ddl is its place in the list's order at
        // the time of the call.
        if (static_cast<std::size_t>(position) < texts.size()) {
            texts[static_cast<std::size_t>(position)] = std::move(text);
            row.ddl = position;
        }
        ++position;
    }
}

std::string DdlTextOf(const RelationListRow& row, const std::vector<std::string>& texts) {
    // The same bound check covers a stale ddl left after texts was cleared or refilled with fewer
    // entries.
    if (row.ddl < 0 || static_cast<std::size_t>(row.ddl) >= texts.size()) return msg::kDdlNotAvailable;
    return texts[static_cast<std::size_t>(row.ddl)];
}

}  // namespace korvandel
