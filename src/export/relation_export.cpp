/*
 * Moves the records of one relation, read from the damaged image, into a destination table.
 * ExportRelation makes a Run per relation, and Go drives Setup, Pages, Finish, Losses and Summary
 * in that order. Setup matches the relation's column plan against the destination's catalogue and
 * prepares one INSERT. Pages takes decoded runs from a PagePipeline and passes each record to
 * Record. Whole records go to that INSERT, and damaged ones go to a side table made at the first
 * such record. Inserts are committed in groups, and the records of an uncommitted group are kept
 * so that a failed commit can be replayed one record at a time.
 */
#include "relation_export.h"

#include <chrono>
#include <cmath>
#include <deque>
#include <fmt/format.h>
#include <limits>
#include <memory>
#include <set>

#include "common/errors.h"
#include "common/logger.h"
#include "common/text_utils.h"
#include "export/def_values.h"
#include "export/messages.h"
#include "export/table_creation.h"
#include "export/value_guard.h"
#include "extract/row_damage.h"
#include "metadata/ddl.h"
#include "extract/page_pipeline.h"
#include "extract/records_extractor.h"
#include "metadata/sql_names.h"
#include "records/field_value.h"
#include "storage/lost_pages.h"

namespace korvandel {

// A negative commit count means groups of 1000. Zero stays zero, and Record then never commits a
// group itself, so everything is committed once, by the CommitGroup at the end of Pages.
ExportSettings ExportSettings::FromOptions(const Options& o) {
    ExportSettings s;
    s.commitGroup = o.commitCnt < 0 ? 1000 : o.commitCnt;
    s.quoteNames = o.quoteNames;
    s.insertUnknownFields = o.insertUnknownFields;
    s.logDeletedFields = o.logDeletedFlds;
    s.filter = o.RecordVersionFlags();
    s.substitute = o.substituteDefaultValuesForNullFields;
    s.onlyNotNull = o.substOnlyNotNullDefaults;
    return s;
}

// Under the default rounding mode, nearbyint rounds halves to even: 2.5 gives 2 and 3.5 gives 4.
std::int64_t RoundHalfEven(double value) { return static_cast<std::int64_t>(std::nearbyint(value)); }

// The 1-based first page of the last percent of pages. With 200 pages and 10 percent, the start is
// 200 - 20 + 1 = 181. With 0 percent it is 201, clamped to 200, and with 100 percent it is 1. With
// 0 pages the clamp range is 1..1, so it gives 1. A percent outside 0..100 gives no page.
std::optional<int> LastPercentStartPage(std::int64_t pages, int percent) {
    if (percent < 0 || percent > 100) return std::nullopt;
    const std::int64_t start = pages - RoundHalfEven(static_cast<double>(pages) * percent / 100.0) + 1;
    return static_cast<int>(std::clamp<std::int64_t>(start, 1, std::max<std::int64_t>(pages, 1)));
}

namespace {

using Clock = std::chrono::steady_clock;

// The server's own message of a client error: the status text after what was being done.
std::string ServerMessage(const std::exception& e) {
    // Only client errors carry a server status. For any other exception the result is empty, and
    // callers fall back on what(). The text after the first ": " is kept, or the whole text when
    // there is no such separator.
    if (!dynamic_cast<const fb::ClientError*>(&e)) return {};
    const std::string text = e.what();
    const auto colon = text.find(": ");
    return colon == std::string::npos ? text : text.substr(colon + 2);
}

// What a refused record is counted under: the first line of the server's message, without the key value
// the engine appends, so that rows refused for the same reason count together.
std::string RefusalReason(const std::exception& e) {
    // For example, "A\n-B\n-Problematic key value is ..." gives "A B". With "A\n-Problematic key
    // value ..." the result is only "A". Only the first "\n-" line after the first line is looked
    // at.
    std::string text = ServerMessage(e);
    if (text.empty()) text = e.what();
    const auto eol = text.find_first_of("\r\n");
    std::string reason = eol == std::string::npos ? text : text.substr(0, eol);
    // The search starts at the first line end, so a "-" inside the first line can not be taken for
    // a second line.
    if (const auto more = text.find("\n-", eol == std::string::npos ? text.size() : eol); more != std::string::npos) {
        // The engine's second line names the object ("violation of ... constraint "X" on table "T"").
        const auto end = text.find_first_of("\r\n", more + 2);
        // The second line runs from just after "\n-" to the next line end, or to the end of the
        // text.
        const std::string second = text.substr(more + 2, end == std::string::npos ? std::string::npos : end - more - 2);
        if (second.find("Problematic key value") == std::string::npos) reason += " " + second;
    }
    return reason;
}

// RDB$FIELDS.RDB$FIELD_TYPE of a blob.
constexpr int kDestinationBlob = 261;

// A value the destination column would not hold as it is.
class ValueRefused : public KorvandelError {
public:
    using KorvandelError::KorvandelError;
};

}  // namespace

// One relation's export from setup to the summary line.
class DataExporter::Run {
public:
    // r_.destination is the name as written into SQL and messages, quoted or not as the settings
    // say. r_.table keeps the table name as given.
    Run(DataExporter& owner, const RelationListRow& row, const std::string& table)
        : owner_(owner),
          s_(owner.settings_),
          context_(owner.session_.Ctx()),
          log_(context_.log),
          ui_(context_.ui),
          names_(owner.session_.NameRules(s_.quoteNames)),
          table_(table) {
        r_.relationId = row.relationId;
        r_.name = row.name;
        r_.destination = names_.Write(table);
        r_.table = table;
        pages_ = row.pageCount;
    }

    // Returns the rows added to the relation's table, or -1. It gives -1 when the relation has no
    // data pages, when setup fails having added nothing, or when the user stops the export; in
    // that last case no summary line is made, although committed rows stay. Losses runs on every
    // path, so lost pages are reported even for a relation with no pages.
    int Go(int startPage) {
        start_ = lastReport_ = Clock::now();
        ui_.SetStatusText(msg::SavingTo(r_.destination));
        if (pages_ <= 0) {
            log_.ExportWarning(msg::NoDataPages(r_.name, r_.relationId));
            ui_.SetStatusText("");
            Losses();  // its pages may be there, unreadable
            r_.result = -1;
            return -1;
        }
        try {
            Setup(startPage);
        } catch (const SilentAbort&) {
            throw;
        } catch (const std::exception& e) {
            r_.setupError = e.what();
            // Finish comes before Losses here too, so that the transaction is closed and the
            // defaults are released before the loss entry is filled.
            Finish();
            Losses();
            r_.loss.error = e.what();
            r_.result = r_.added > 0 ? static_cast<int>(r_.added) : -1;
            log_.ExportError(msg::SetupFailed(r_.name, r_.relationId, e.what()));
            Summary();
            return r_.result;
        }
        Pages();
        Finish();
        Losses();
        if (r_.terminated) {
            r_.result = -1;
            return -1;
        }
        // The count of added rows is 64-bit, but the return is an int, so it is capped at INT_MAX.
        r_.result = static_cast<int>(std::min<std::int64_t>(r_.added, std::numeric_limits<int>::max()));
        Summary();
        return r_.result;
    }

    RelationExportResult& Result() { return r_; }

private:
    // One destination column as the catalogue query gives it: the name without trailing blanks,
    // whether the column is computed, and three numbers describing its type.
    struct Column {
        std::string name;
        bool computed = false;
        DestinationColumnType type;
    };

    // One INSERT into one table: the relation's own, or the one beside it for the rows that are not whole.
    struct Insert {
        std::unique_ptr<fb::Statement> statement;
        std::vector<int> slotParam;                // by record slot: the parameter, -1 when not written
        std::vector<std::string> names;            // by parameter
        std::vector<DestinationColumnType> types;  // by parameter
        // 3 for the side table, whose first three parameters are page, slot and reason. Bind fills
        // those when leading is 3, and substitutes defaults only when leading is 0.
        int leading = 0;                           // parameters before the relation's columns
    };

    // A record inserted and not yet committed, kept for a retry of its group.
    struct Pending {
        // Points into a decoded run that Pages keeps in its held queue until the group is
        // committed, so the pointer stays valid for RetryOneByOne.
        const TDataRecord* record;
        bool whole;
        int nulled;
        int corrected;
    };

    // The destination table's columns in position order, found through the catalogue with the name bound.
    std::vector<Column> DestinationColumns(fb::Transaction& t, const std::string& table, bool required) {
        // The table name is bound to every RELNAME parameter as UTF-8. A null in any of the three
        // type columns reads as 0.
        const auto read = [&](const std::string& name) {
            std::vector<Column> columns;
            fb::Statement s(t, msg::kDestinationColumnsSql);
            for (const int i : s.ParameterIndexes("RELNAME")) s.SetText(i, name, TextEncoding::Utf8);
            s.Open();
            const auto number = [](const fb::ColumnValue& v) { return v.null ? 0 : std::atoi(v.text.c_str()); };
            while (s.Fetch()) {
                const auto& row = s.Row();
                columns.push_back({TrimTrailingBlanks(row.at(0).text), row.at(1).text != "0",
                                   {number(row.at(2)), number(row.at(3)), number(row.at(4))}});
            }
            s.Close();
            return columns;
        };
        const std::string clean = names_.Clean(table);
        std::vector<Column> columns = read(clean);
        // Created without quotes, the engine keeps the name in upper case.
        if (columns.empty() && !s_.quoteNames) columns = read(ToUpperAscii(clean));
        // When the table is required, finding no column at all is an error. The side table's first
        // look passes false, so that an empty result means the table has to be made.
        if (columns.empty() && required) throw fb::ClientError(msg::TableUnknown(names_.Write(table)));
        return columns;
    }

    // The relation's columns the table has, each bound to its record slot; the column list of the INSERT.
    std::string Match(Insert& insert, const std::vector<Column>& columns, bool logged) {
        // Binds each planned column to the next parameter number, so for the side table the
        // relation's columns get numbers 3 and up after the leading three. Computed columns, names
        // already bound and names the table lacks are skipped; only the first call logs them. The
        // result is the comma-separated column list in parameter order.
        std::set<std::string> computed;
        for (const Column& c : columns) {
            if (c.computed) computed.insert(c.name);
        }
        std::string columnList;
        // Every descriptor slot starts as not written, and only matched columns overwrite their
        // slot.
        insert.slotParam.assign(plan_.descriptorCount, -1);
        for (const PlannedColumn& planned : plan_.columns) {
            // Columns whose names are lost are left out unless the settings ask for unknown fields
            // to be inserted.
            if (!planned.named && !s_.insertUnknownFields) continue;
            const std::string name = names_.Clean(planned.name);
            if (computed.count(name)) {
                if (logged) log_.ExportWarning(msg::FieldCalculated(r_.destination, name));
                continue;
            }
            // Duplicates are compared by cleaned name, so two planned names that clean to the same
            // text keep only the first.
            if (std::find(insert.names.begin(), insert.names.end(), name) != insert.names.end()) {
                if (logged) log_.ExportWarning(msg::FieldDuplicated(r_.destination, name));
                continue;
            }
            const auto found = std::find_if(columns.begin(), columns.end(), [&](const Column& c) { return c.name == name; });
            if (found == columns.end()) {
                if (logged) log_.ExportError(msg::FieldNotFound(r_.destination, name));
                continue;
            }
            // A field id past the descriptor count still gets a column and a parameter, but no
            // slot binds it. Bind's NULL prefill then leaves it NULL in every row.
            if (static_cast<std::size_t>(planned.fieldId) < insert.slotParam.size()) {
                insert.slotParam[static_cast<std::size_t>(planned.fieldId)] = static_cast<int>(insert.names.size());
            }
            insert.names.push_back(name);
            insert.types.push_back(found->type);
            columnList += (columnList.empty() ? "" : ", ") + names_.Write(name);
        }
        return columnList;
    }

    // Parameters are named :f0 to :f(count-1), in the same order as the column list, so parameter
    // k is insert.names[k]. For example, count 2 gives "values ( :f0,  :f1);".
    static std::string InsertSql(const std::string& table, const std::string& columnList, std::size_t count) {
        std::string sql = "insert into " + table + " (" + columnList + ") values (";
        for (std::size_t k = 0; k < count; ++k) sql += " :f" + std::to_string(k) + (k + 1 < count ? ", " : "");
        return sql + ");";
    }

    // startPage is 1-based and pageIndex_ is 0-based. A start of 0, a negative start, or one past
    // the last page falls back to the first page.
    void Setup(int startPage) {
        TVizudizDBStructure& model = owner_.session_.Model();
        pageIndex_ = startPage - 1;
        if (pageIndex_ < 0 || pageIndex_ >= pages_) pageIndex_ = 0;
        log_.ExportInfo(msg::StartExtracting(r_.destination, r_.relationId, pageIndex_ + 1));

        extractor_ = std::make_unique<TTableExtractor>(model, r_.relationId, s_.filter);
        // The columns as the relation's plan has them: the same names, types and order the structure made.
        if (std::optional<ColumnPlan> plan = owner_.session_.Plan(r_.relationId)) plan_ = std::move(*plan);
        for (const PlannedColumn& c : plan_.columns) {
            if (!c.converted.empty()) r_.loss.converted.push_back(c.name + ": " + c.converted);
        }
        f_ = static_cast<int>(plan_.columns.size());
        if (f_ < 1) throw KorvandelError(msg::NoSourceFields(r_.name));

        // A failure while reading defaults only logs the error. substitution_ is then never made,
        // so the rows go in without substitution rather than the relation failing.
        if (s_.substitute) {
            try {
                defaults_ = std::make_unique<TRelationDevValues>();
                defaults_->ReadDefvalues(owner_.destination_, table_, context_);
                substitution_ = std::make_unique<DefaultSubstitution>(*defaults_, owner_.subst_, s_.onlyNotNull, owner_.destination_);
            } catch (const std::exception& e) {
                log_.ExportError(msg::DefaultManagementError(table_, e.what()));
                defaults_.reset();
            }
        }

        // One transaction carries both the main and the side INSERT. CommitGroup commits it and
        // starts it again, so the statements prepared on it stay usable.
        transaction_ = std::make_unique<fb::Transaction>(owner_.destination_, fb::Tpb::ReadCommittedWrite);
        const std::vector<Column> columns = DestinationColumns(*transaction_, table_, true);
        const int d = static_cast<int>(columns.size());
        // A difference in column counts is only logged. The matching below decides what is
        // written.
        if (d != f_) log_.ExportError(msg::FieldCountsDiffer(r_.name, f_, r_.destination, d));
        const std::string columnList = Match(main_, columns, true);
        // A table that shares no column with the relation fails setup, and Go reports it as the
        // relation's setup error.
        if (main_.names.empty()) throw KorvandelError(msg::NoMatchedFields(r_.name));
        if (static_cast<int>(main_.names.size()) < d) log_.ExportWarning(msg::OnlySomeMatched(main_.names.size(), d));
        const std::string sql = InsertSql(r_.destination, columnList, main_.names.size());
        log_.ExportInfo(msg::ExportSql(sql));
        main_.statement = std::make_unique<fb::Statement>(*transaction_, sql);
    }

    // The table beside the relation's for its rows that are not whole, made at the first such row: the
    // page, the slot and why, then the relation's columns as its plan declares them (the same types, so
    // that every value that was read arrives as it is).
    bool SideReady() {
        // Made at most once. After one failure, sideFailed_ keeps every later damaged record from
        // trying again, and each such record is refused with the stored error.
        if (side_.statement) return true;
        if (sideFailed_) return false;
        const std::size_t limit = names_.Rules().maxLength;
        const std::string suffix = msg::kSideTableSuffix;
        std::string base = names_.Clean(table_);
        // The base is cut so that base plus suffix fits the name limit. For example, with a limit
        // of 63 and a 10-character suffix, a 60-character base is cut to 53 and cleaned again.
        if (base.size() + suffix.size() > limit) base = names_.Clean(base.substr(0, limit > suffix.size() ? limit - suffix.size() : 0));
        sideTable_ = base + suffix;
        const std::string written = names_.Write(sideTable_);
        try {
            // A side table left in the destination from an earlier run is used as it stands, if it
            // has the three leading columns.
            std::vector<Column> columns = DestinationColumns(*transaction_, sideTable_, false);
            if (columns.empty()) {
                std::vector<std::pair<std::string, std::string>> definitions = {
                    {msg::kSidePageColumn, names_.Write(msg::kSidePageColumn) + " INTEGER"},
                    {msg::kSideSlotColumn, names_.Write(msg::kSideSlotColumn) + " INTEGER"},
                    {msg::kSideReasonColumn, names_.Write(msg::kSideReasonColumn) + " VARCHAR(4000) CHARACTER SET UTF8"}};
                for (const PlannedColumn& c : plan_.columns) definitions.emplace_back(c.name, ColumnDefinition(c, names_));
                std::string statement = "CREATE TABLE " + written + " (";
                for (std::size_t i = 0; i < definitions.size(); ++i) statement += (i ? ", " : "") + definitions[i].second;
                statement += ");";
                // A refusal of the single CREATE TABLE does not end the attempt: the definitions
                // and the refusal text go to CreateTableByColumns. The table is then required to
                // exist when it is read back.
                if (const std::string refused = RunOwnTransaction(owner_.destination_, statement); !refused.empty()) {
                    CreateTableByColumns(owner_.destination_, context_, written, definitions, refused);
                }
                columns = DestinationColumns(*transaction_, sideTable_, true);
            }
            const auto has = [&](const char* name) {
                return std::any_of(columns.begin(), columns.end(), [&](const Column& c) { return c.name == name; });
            };
            // The INSERT names these three columns directly, so a table without them can not be
            // used.
            if (!has(msg::kSidePageColumn) || !has(msg::kSideSlotColumn) || !has(msg::kSideReasonColumn)) {
                throw KorvandelError(msg::TableUnknown(written));
            }
            side_.leading = 3;
            side_.names = {msg::kSidePageColumn, msg::kSideSlotColumn, msg::kSideReasonColumn};
            // The leading parameters never pass through BindValue, because Bind sets them itself,
            // so their types are left empty.
            side_.types.assign(3, DestinationColumnType{});
            std::string columnList = names_.Write(msg::kSidePageColumn) + ", " + names_.Write(msg::kSideSlotColumn) + ", " +
                                     names_.Write(msg::kSideReasonColumn);
            // The relation's columns take the parameters after those three.
            const std::string rest = Match(side_, columns, false);
            if (!rest.empty()) columnList += ", " + rest;
            side_.statement = std::make_unique<fb::Statement>(*transaction_, InsertSql(written, columnList, side_.names.size()));
            log_.ExportWarning(msg::SideTableMade(sideTable_, r_.name));
            return true;
        } catch (const SilentAbort&) {
            throw;
        } catch (const std::exception& e) {
            sideFailed_ = true;
            sideError_ = e.what();
            log_.ExportError(msg::SideTableFailed(sideTable_, e.what()));
            return false;
        }
    }

    // A run is given back to the pipeline only once none of its records can be needed for a retry.
    // Until then it waits in held, because pending_ keeps pointers into its records.
    void Pages() {
        PagePipeline pipeline(*extractor_, static_cast<int>(pageIndex_) + 1, true);
        std::deque<DecodedPages> held;  // runs whose records wait for their group's commit
        while (auto run = pipeline.Next()) {
            const std::int64_t commitsBefore = commits_;
            std::size_t at = 0;
            for (const DecodedPages::Page& page : run->pageList) {
                // Progress and the stop request are checked once per page. On a stop, the records
                // of the remaining pages in this run are not inserted.
                Report();
                if (ui_.TerminateRequested()) {
                    r_.terminated = true;
                    break;
                }
                pageIndex_ = page.index;
                physical_ = page.number;
                // A page error is logged, but whatever records the page did yield are still
                // inserted.
                if (!page.error.empty()) {
                    log_.ExportError(msg::NextRecordError(physical_, pageIndex_, r_.relationId, r_.destination, page.error));
                }
                // at runs across the whole run: each page's records end at page.end. Empty entries
                // are records that could not be decoded, and they are passed over.
                for (; at < page.end && at < run->records.size(); ++at) {
                    if (run->records[at]) Record(static_cast<const TDataRecord&>(*run->records[at]));
                }
            }
            // A commit during this run took every record the earlier runs still held; a group too large
            // to be kept holds none.
            if (commits_ != commitsBefore || !retryable_) {
                while (!held.empty()) {
                    pipeline.GiveBack(std::move(held.front()));
                    held.pop_front();
                }
            }
            if (!pending_.empty()) {
                held.push_back(std::move(*run));  // kept for a retry of its group
            } else {
                pipeline.GiveBack(std::move(*run));
            }
            if (r_.terminated) {
                pipeline.Stop();
                break;
            }
        }
        // The rows inserted so far stay: they are committed also when the user stopped the export.
        CommitGroup();
        // Finish is called only after the final CommitGroup, so every run still held can be let
        // go.
        pipeline.Finish();
    }

    // Throttled to one status line per reportEveryMs. The counts shown include whole rows inserted
    // but not yet committed, so the number moves between commits.
    void Report() {
        const auto now = Clock::now();
        const double seconds = std::chrono::duration<double>(now - lastReport_).count();
        if (seconds * 1000 <= s_.reportEveryMs || seconds <= 0) return;
        // The upper end is at least 1, so a one-page relation still gives a valid range.
        ui_.SetProgress(pageIndex_, 0, std::max<std::int64_t>(pages_ - 1, 1));
        const std::int64_t shown = r_.added + pendingWhole_;
        const std::string pageRate = fmt::format("{:.2f}", (pageIndex_ - lastPages_) / seconds);
        const std::string recordRate = fmt::format("{:.2f}", (shown - lastAdded_) / seconds);
        std::string line = msg::ProgressLine(r_.destination, r_.relationId, pageIndex_, pages_, shown, pageRate, recordRate);
        // For example, 1000 read and 900 shown gives "; 100 (10%) skipped".
        if (r_.read != 0 && r_.read != shown) {
            line += "; " + std::to_string(r_.read - shown) + " (" +
                    std::to_string(RoundHalfEven((r_.read - shown) * 100.0 / r_.read)) + "%) skipped";
        }
        if (r_.nulledValues != 0 && shown != 0) {
            line += "; NULLed:" + std::to_string(r_.nulledValues) + " (" +
                    std::to_string(RoundHalfEven(r_.nulledRecords * 100.0 / shown)) + "%)";
        }
        ui_.SetStatusText(line);
        ui_.Pump();
        lastReport_ = now;
        lastPages_ = pageIndex_;
        lastAdded_ = shown;
    }

    // What a value of the record writes into its parameter: the value as it is, unless the column would
    // not hold it exactly (then the row is refused) or the column is of another kind than the value (an
    // array the column can not take as one goes as its bytes or its text).
    void BindValue(const TDataRecord& record, std::size_t k, Insert& insert, int m) {
        // Field index k is 0-based here, while SetFieldParam is given k + 1.
        const TAbstractDataField& field = record.Field(k);
        const DestinationColumnType& type = insert.types[static_cast<std::size_t>(m)];
        if (field.IsNull()) {
            insert.statement->SetNull(m);
            return;
        }
        const FieldValue& value = field.Value();
        if (const auto* array = std::get_if<ArrayValue>(&value)) {
            if (type.dimensions > 0) {
                record.SetFieldParam(k + 1, *insert.statement, m);
            } else if (type.fieldType == kDestinationBlob || type.fieldType == 0) {
                insert.statement->SetBytes(m, array->stored);
            } else {
                insert.statement->SetText(m, array->text, TextEncoding::Utf8);
            }
            return;
        }
        // A value the column would alter is refused rather than written altered. Record catches
        // the ValueRefused, and Failed counts the row under that reason.
        if (const std::string change = ValueChange(value, type); !change.empty()) {
            throw ValueRefused(msg::ValueWouldChange(insert.names[static_cast<std::size_t>(m)], change));
        }
        record.SetFieldParam(k + 1, *insert.statement, m);
    }

    // Binds every parameter of the record into one of the inserts; the dates the correction moved.
    int Bind(const TDataRecord& record, Insert& insert, bool logging, const std::string& damage) {
        // A record that sets fewer parameters than the statement has must not keep the last record's values.
        for (std::size_t k = 0; k < insert.names.size(); ++k) insert.statement->SetNull(static_cast<int>(k));
        // The side table's leading values are the page number, the slot, and the damage text cut
        // to 4000 bytes for the VARCHAR(4000) reason column.
        if (insert.leading == 3) {
            insert.statement->SetInt64(0, record.PageNumber());
            insert.statement->SetInt32(1, record.SlotIndex());
            insert.statement->SetText(2, damage.substr(0, 4000), TextEncoding::Utf8);
        }
        const TimestampCorrection& correction = owner_.session_.Image().Correction();
        int corrected = 0;
        // i counts the live slots: deleted slots are skipped without advancing it, so it is
        // compared against the plan's column count f_.
        const std::size_t slots = record.FieldCount();
        std::size_t i = 0;
        for (std::size_t k = 0; k < slots; ++k) {
            if (record.IsFieldDeleted(k + 1)) {
                if (logging && s_.logDeletedFields) {
                    log_.ExportInfo(msg::DeletedFieldFound(r_.read, physical_, pageIndex_, r_.name, r_.relationId,
                                                           record.FormatNumber()));
                }
                continue;
            }
            // A record with more live slots than the plan has columns, or than the descriptor
            // count, is cut there. For example, with f_ = 5, a record with 7 live slots keeps 5
            // and counts one trimmed row. On a retry, logging is off, so the row is not counted
            // twice.
            if (k >= insert.slotParam.size() || static_cast<int>(i) >= f_) {
                if (logging) {
                    ++r_.trimmed;
                    log_.ExportError(msg::RecordTrimmed(r_.read, physical_, pageIndex_, r_.name, r_.relationId,
                                                        r_.destination, slots, record.FormatNumber(), i + 1, f_));
                }
                break;
            }
            const int m = insert.slotParam[k];
            if (m >= 0) {
                BindValue(record, k, insert, m);
                const FieldValue& value = record.Field(k).Value();
                const auto* date = std::get_if<DateValue>(&value);
                const auto* stamp = std::get_if<TimestampValue>(&value);
                // Counts date and timestamp values that the image's timestamp correction would
                // move, so that the loss report can tell how many values were corrected.
                if ((date && CorrectsDate(correction, date->days)) || (stamp && CorrectsDate(correction, stamp->days))) ++corrected;
                // Only for the relation's own table. A NULL field gets the column's default text
                // in place of the NULL just bound, when the substitution has one for that column.
                if (substitution_ && insert.leading == 0 && record.IsFieldNull(k + 1)) {
                    if (const auto& text = substitution_->For(insert.names[static_cast<std::size_t>(m)])) {
                        insert.statement->SetText(m, *text, TextEncoding::Utf8);
                    }
                }
            }
            ++i;
        }
        return corrected;
    }

    // Empty for a whole record. Otherwise the text names each damaged slot by its planned column
    // name, or as "field n" when the plan has no column for it.
    std::string Damage(const TDataRecord& record) {
        return RowDamage(record, [this](std::size_t index) {
            const PlannedColumn* c = plan_.BySlot(index);
            return c ? c->name : "field " + std::to_string(index);
        });
    }

    // The counts of an inserted record stay pending until its group commits. A record refused
    // here, whether by a bind, a value change, a missing side table or the INSERT itself, is
    // counted once by Failed.
    void Record(const TDataRecord& record) {
        ++r_.read;
        const std::string damage = Damage(record);
        const bool whole = damage.empty();
        try {
            // A damaged record with no side table to take it is refused, not written into the
            // relation's table.
            if (!whole && !SideReady()) throw KorvandelError(msg::SideTableFailed(sideTable_, sideError_));
            Insert& insert = whole ? main_ : side_;
            const int corrected = Bind(record, insert, true, damage);
            insert.statement->Execute();
            (whole ? pendingWhole_ : pendingSide_) += 1;
            if (retryable_) pending_.push_back({&record, whole, record.FailedFieldCount(), corrected});
            pendingNulled_ += record.FailedFieldCount() > 0 ? 1 : 0;
            pendingNulledValues_ += record.FailedFieldCount();
            pendingCorrected_ += corrected;
            // Unreadable blobs are counted when the record is inserted, not when its group
            // commits, so they are not taken back when a commit fails.
            for (const std::size_t f : record.FailedFields()) {
                if (record.Field(f).Descriptor().DataType() == kDtypeBlob) ++unreadableBlobs_;
            }
            if (s_.commitGroup > 0 && pendingWhole_ + pendingSide_ >= s_.commitGroup) CommitGroup();
            // Reaching this needs a group larger than 20000, which happens when the commit group
            // is 0 or above that number. CommitGroup sets retryable_ back to true for the next
            // group.
            if (retryable_ && pending_.size() >= kMostKeptForRetry) {
                // A group this large (one commit at the end) is not kept in memory: should its commit fail,
                // its records are counted as lost rather than inserted again.
                retryable_ = false;
                pending_.clear();
            }
        } catch (const SilentAbort&) {
            throw;
        } catch (const std::exception& e) {
            Failed(e);
        }
    }

    // Errors 1 to kMaxLoggedErrors - 1 are logged in full. The error at the limit logs one line
    // saying there are too many, and Finish logs the total.
    void Failed(const std::exception& e) {
        ++r_.errors;
        ++r_.refused[RefusalReason(e)];
        const std::string server = ServerMessage(e);
        if (r_.errors < msg::kMaxLoggedErrors) {
            log_.ExportError(msg::RecordFailed(r_.read, physical_, pageIndex_, r_.relationId, r_.destination,
                                               (server.empty() ? "" : server + "\r\n") + e.what()));
        } else if (r_.errors == msg::kMaxLoggedErrors) {
            log_.ExportError(msg::TooManyErrors(r_.relationId, r_.destination));
        }
    }

    // Used by RetryOneByOne, where each record is committed alone, so its counts go straight into
    // the result.
    void Counted(bool whole, int nulled, int corrected) {
        (whole ? r_.added : r_.sideRows) += 1;
        if (nulled > 0) {
            r_.nulledValues += nulled;
            ++r_.nulledRecords;
        }
        r_.corrected += corrected;
    }

    // A hard commit of the pending group, and a new transaction. When the commit fails the group is
    // inserted again a record at a time, so that only the records the destination refuses are lost.
    void CommitGroup() {
        // Null only before Setup has made the transaction, for example after a setup failure. Then
        // there is nothing to commit.
        if (!transaction_) return;
        try {
            transaction_->Commit();
            r_.added += pendingWhole_;
            r_.sideRows += pendingSide_;
            r_.nulledValues += pendingNulledValues_;
            r_.nulledRecords += pendingNulled_;
            r_.corrected += pendingCorrected_;
        } catch (const std::exception& e) {
            log_.ExportError(msg::CommitFailed(pendingWhole_ + pendingSide_, r_.relationId, r_.destination, e.what()));
            try {
                transaction_->Rollback();
            } catch (const std::exception&) {
            }
            // Without kept records, the whole group is counted as refused under the commit's own
            // error.
            if (retryable_) {
                RetryOneByOne();
            } else {
                r_.errors += pendingWhole_ + pendingSide_;
                r_.refused[RefusalReason(e)] += pendingWhole_ + pendingSide_;
            }
        }
        pending_.clear();
        pendingWhole_ = pendingSide_ = pendingNulled_ = pendingNulledValues_ = pendingCorrected_ = 0;
        retryable_ = true;
        // commits_ grows on a failed commit too. Pages only needs to know that the group's records
        // were dealt with, either committed or retried.
        ++commits_;
        // The same transaction object is started again, so the prepared INSERTs remain bound to
        // it.
        transaction_->Start();
    }

    // Each kept record is replayed in its own transaction, so one refusal loses only that row. The
    // damage text is computed again for side rows. Bind runs without logging, so deleted or
    // trimmed fields are not logged or counted a second time. The transaction is left finished,
    // and CommitGroup starts it afterwards.
    void RetryOneByOne() {
        const std::vector<Pending> group = std::move(pending_);
        pending_.clear();
        for (const Pending& p : group) {
            try {
                transaction_->Start();
                Insert& insert = p.whole ? main_ : side_;
                Bind(*p.record, insert, false, p.whole ? std::string() : Damage(*p.record));
                insert.statement->Execute();
                transaction_->Commit();
                Counted(p.whole, p.nulled, p.corrected);
            } catch (const SilentAbort&) {
                throw;
            } catch (const std::exception& e) {
                try {
                    transaction_->Rollback();
                } catch (const std::exception&) {
                }
                Failed(e);
            }
        }
    }

    // The last group was committed by the page loop; what is left is an empty transaction.
    void Finish() {
        // The statements are released before their transaction is committed and destroyed.
        main_.statement.reset();
        side_.statement.reset();
        // Any error of this last commit is ignored, since no rows are pending by this point.
        if (transaction_) {
            try {
                transaction_->Commit();
            } catch (const std::exception&) {
            }
        }
        transaction_.reset();
        if (r_.errors >= msg::kMaxLoggedErrors) log_.ExportError(msg::ErrorsTotal(r_.errors, r_.relationId, r_.destination));
        defaults_.reset();
        substitution_.reset();
        ui_.ResetProgress();
    }

    // Copies the run's counters into the loss entry. Unreadable pages are the image's lost data
    // pages for the relation plus the pages the extractor could not read. When there is no
    // extractor, as for a relation without pages, only the lost pages count.
    void Losses() {
        RelationLoss& l = r_.loss;
        l.relationId = r_.relationId;
        l.name = r_.name;
        l.rows = r_.added;
        l.damagedRows = r_.sideRows;
        if (r_.sideRows > 0) l.sideTable = sideTable_;
        l.unreadableBlobs = unreadableBlobs_;
        l.refused = r_.refused;
        l.correctedValues = r_.corrected;
        l.unreadablePages = static_cast<std::int64_t>(LostDataPages(owner_.session_.Image(), r_.relationId).size());
        if (!extractor_) return;
        l.notDecodable = extractor_->SkippedByReason();
        l.formatRebuilt = extractor_->FormatRebuilt();
        l.unreadablePages += extractor_->UnreadablePages();
    }

    // For example, 1000 read and 950 added gives "T (12): 950 of 1000 records added; 50 (5%)
    // skipped; ". The NULLed share is taken over the side-table rows.
    void Summary() {
        std::string line = r_.destination + " (" + std::to_string(r_.relationId) + "): " + std::to_string(r_.added) + " of " +
                           std::to_string(r_.read) + " records added; ";
        if (r_.read != 0) {
            line += std::to_string(r_.read - r_.added) + " (" +
                    std::to_string(RoundHalfEven((r_.read - r_.added) * 100.0 / r_.read)) + "%) skipped; ";
            if (r_.trimmed != 0) {
                line += std::to_string(r_.trimmed) + " rows trimmed to match src fields count (" +
                        std::to_string(RoundHalfEven(static_cast<double>(r_.trimmed) / r_.read * 100)) + "% of all rows) ";
            }
        }
        if (r_.sideRows != 0) line += msg::SideRowsSummary(r_.sideRows, names_.Write(sideTable_));
        if (r_.sideRows != 0 && r_.nulledValues != 0) {
            line += std::to_string(r_.nulledValues) + " NULLed (" +
                    std::to_string(RoundHalfEven(static_cast<double>(r_.nulledRecords) / r_.sideRows * 100)) +
                    "% of inserted records) ";
        }
        r_.summary = line;
        // Also kept in the exporter's own list of summaries, beside the copy in the result.
        owner_.summary_.push_back(line);
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
        const std::string shown = line + " (" + TrimControl(FormatDuration(elapsed)) + ")";
        log_.ExportInfo(shown);
        ui_.SetStatusText(shown);
    }

    DataExporter& owner_;
    const ExportSettings& s_;
    Context& context_;
    TLogger2& log_;
    UiServices& ui_;
    SqlNames names_;
    std::string table_;
    RelationExportResult r_;
    std::int64_t pages_ = 0;
    // 0-based index of the page being exported. It is also where Setup decides the pipeline
    // starts.
    std::int64_t pageIndex_ = 0;
    // The physical number of the current page, used in messages, and -1 before the first page.
    std::int64_t physical_ = -1;
    // The number of columns in the relation's plan, and the most live slots a record may bind.
    int f_ = 0;
    ColumnPlan plan_;
    Insert main_, side_;
    std::string sideTable_;
    // Set at the first failure to make the side table. sideError_ keeps the reason given for every
    // damaged record refused afterwards.
    bool sideFailed_ = false;
    std::string sideError_;
    std::unique_ptr<TTableExtractor> extractor_;
    std::unique_ptr<TRelationDevValues> defaults_;
    std::unique_ptr<DefaultSubstitution> substitution_;
    std::unique_ptr<fb::Transaction> transaction_;
    // The most records a group keeps for a replay. Beyond this, a failed commit counts the group
    // as lost.
    static constexpr std::size_t kMostKeptForRetry = 20000;
    std::int64_t pendingWhole_ = 0;        // inserted into the relation's table, not yet committed
    std::int64_t pendingSide_ = 0;         // inserted into the table beside it, not yet committed
    std::int64_t pendingNulled_ = 0;       // of them, records with values that could not be read
    std::int64_t pendingNulledValues_ = 0;
    std::int64_t pendingCorrected_ = 0;
    // Counts CommitGroup calls, including failed ones. Pages compares it before and after a run to
    // know when held runs can be given back.
    std::int64_t commits_ = 0;
    bool retryable_ = true;                 // pending_ holds every one of them
    std::vector<Pending> pending_;
    Clock::time_point start_, lastReport_;
    // Page index and shown row count at the last status line, from which Report works out the
    // rates.
    std::int64_t lastPages_ = 0;
    std::int64_t lastAdded_ = 0;
    std::int64_t unreadableBlobs_ = 0;
};

DataExporter::DataExporter(DatabaseSession& session, fb::Connection& destination, ExportSettings settings,
                           const TSubstValues* subst)
    : session_(session), destination_(destination), settings_(settings), subst_(subst) {}

DataExporter::~DataExporter() = default;

// Returns -1 without exporting when the session is closed, the relation list is empty, or a stop
// was requested. Otherwise the run's result is stored in the exporter's results, copied to out
// when one is given, and its return value is passed on.
int DataExporter::ExportRelation(const RelationListRow& row, const std::string& table, int startPage,
                                 RelationExportResult* out) {
    Context& context = session_.Ctx();
    if (!session_.IsOpen() || session_.Relations().Rows().empty() || context.ui.TerminateRequested()) return -1;
    Run run(*this, row, table);
    const int result = run.Go(startPage);
    results_.push_back(run.Result());
    if (out) *out = run.Result();
    return result;
}

}  // namespace korvandel
