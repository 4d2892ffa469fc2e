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
#include "extract/page_pipeline.h"
#include "extract/records_extractor.h"
#include "metadata/sql_names.h"
#include "records/field_value.h"
#include "storage/lost_pages.h"

namespace korvandel {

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

std::int64_t RoundHalfEven(double value) { return static_cast<std::int64_t>(std::nearbyint(value)); }

std::optional<int> LastPercentStartPage(std::int64_t pages, int percent) {
    if (percent < 0 || percent > 100) return std::nullopt;
    const std::int64_t start = pages - RoundHalfEven(static_cast<double>(pages) * percent / 100.0) + 1;
    return static_cast<int>(std::clamp<std::int64_t>(start, 1, std::max<std::int64_t>(pages, 1)));
}

namespace {

using Clock = std::chrono::steady_clock;

// The server's own message of a client error: the status text after what was being done.
std::string ServerMessage(const std::exception& e) {
    if (!dynamic_cast<const fb::ClientError*>(&e)) return {};
    const std::string text = e.what();
    const auto colon = text.find(": ");
    return colon == std::string::npos ? text : text.substr(colon + 2);
}

// What a refused record is counted under: the first line of the server's message, without the key value
// the engine appends, so that rows refused for the same reason count together.
std::string RefusalReason(const std::exception& e) {
    std::string text = ServerMessage(e);
    if (text.empty()) text = e.what();
    const auto eol = text.find_first_of("\r\n");
    std::string reason = eol == std::string::npos ? text : text.substr(0, eol);
    if (const auto more = text.find("\n-", eol == std::string::npos ? text.size() : eol); more != std::string::npos) {
        // The engine's second line names the object ("violation of ... constraint "X" on table "T"").
        const auto end = text.find_first_of("\r\n", more + 2);
        const std::string second = text.substr(more + 2, end == std::string::npos ? std::string::npos : end - more - 2);
        if (second.find("Problematic key value") == std::string::npos) reason += " " + second;
    }
    return reason;
}

}  // namespace

// One relation's export from setup to the summary line.
class DataExporter::Run {
public:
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
        r_.result = static_cast<int>(std::min<std::int64_t>(r_.added, std::numeric_limits<int>::max()));
        Summary();
        return r_.result;
    }

    RelationExportResult& Result() { return r_; }

private:
    struct Column {
        std::string name;
        bool computed = false;
    };

    // The destination table's columns in position order, found through the catalogue with the name bound.
    std::vector<Column> DestinationColumns(fb::Transaction& t) {
        const auto read = [&](const std::string& name) {
            std::vector<Column> columns;
            fb::Statement s(t, msg::kDestinationColumnsSql);
            for (const int i : s.ParameterIndexes("RELNAME")) s.SetText(i, name, TextEncoding::Utf8);
            s.Open();
            while (s.Fetch()) columns.push_back({TrimTrailingBlanks(s.Row().at(0).text), s.Row().at(1).text != "0"});
            s.Close();
            return columns;
        };
        const std::string clean = names_.Clean(table_);
        std::vector<Column> columns = read(clean);
        // Created without quotes, the engine keeps the name in upper case.
        if (columns.empty() && !s_.quoteNames) columns = read(ToUpperAscii(clean));
        if (columns.empty()) throw fb::ClientError(msg::TableUnknown(r_.destination));
        return columns;
    }

    void Setup(int startPage) {
        TVizudizDBStructure& model = owner_.session_.Model();
        pageIndex_ = startPage - 1;
        if (pageIndex_ < 0 || pageIndex_ >= pages_) pageIndex_ = 0;
        log_.ExportInfo(msg::StartExtracting(r_.destination, r_.relationId, pageIndex_ + 1));

        extractor_ = std::make_unique<TTableExtractor>(model, r_.relationId, s_.filter);
        const TRDBFormat* format = extractor_->TargetFormat();
        // The source fields by field id, which is their slot in a record of the newest format.
        std::map<int, std::string> named;
        for (const RelationFieldRow& f : model.RelationFields().Rows()) {
            if (f.relationId == r_.relationId && !named.count(f.fieldId)) named[f.fieldId] = f.fieldName;
        }
        std::vector<std::pair<std::size_t, std::string>> fields;  // slot, name (empty: skipped)
        int unnamed = 0;
        for (std::size_t i = 0; format && i < format->DescriptorCount(); ++i) {
            const int code = format->Descriptor(i).DataType();
            if (code == kDtypeDeleted) continue;
            std::string name;
            if (auto it = named.find(static_cast<int>(i)); it != named.end()) name = TrimTrailingBlanks(it->second);
            if (name.empty() && s_.insertUnknownFields) name = "UNKFLD_" + std::to_string(++unnamed);
            fields.emplace_back(i, name);
        }
        f_ = static_cast<int>(fields.size());
        if (f_ < 1) throw KorvandelError(msg::NoSourceFields(r_.name));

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

        transaction_ = std::make_unique<fb::Transaction>(owner_.destination_, fb::Tpb::ReadCommittedWrite);
        const std::vector<Column> columns = DestinationColumns(*transaction_);
        std::set<std::string> computed;
        for (const Column& c : columns) {
            if (c.computed) computed.insert(c.name);
        }
        const int d = static_cast<int>(columns.size());
        if (d != f_) log_.ExportError(msg::FieldCountsDiffer(r_.name, f_, r_.destination, d));

        std::string columnList;
        slotParam_.assign(format ? format->DescriptorCount() : 0, -1);
        for (const auto& [slot, rawName] : fields) {
            if (rawName.empty()) continue;
            const std::string name = names_.Clean(rawName);
            if (computed.count(name)) {
                log_.ExportWarning(msg::FieldCalculated(r_.destination, name));
                continue;
            }
            if (std::find(matched_.begin(), matched_.end(), name) != matched_.end()) {
                log_.ExportWarning(msg::FieldDuplicated(r_.destination, name));
                continue;
            }
            const bool found = std::any_of(columns.begin(), columns.end(), [&](const Column& c) { return c.name == name; });
            if (!found) {
                log_.ExportError(msg::FieldNotFound(r_.destination, name));
                continue;
            }
            slotParam_[slot] = static_cast<int>(matched_.size());
            matched_.push_back(name);
            columnList += (columnList.empty() ? "" : ", ") + names_.Write(name);
        }
        if (matched_.empty()) throw KorvandelError(msg::NoMatchedFields(r_.name));
        if (static_cast<int>(matched_.size()) < d) log_.ExportWarning(msg::OnlySomeMatched(matched_.size(), d));

        std::string sql = "insert into " + r_.destination + " (" + columnList + ") values (";
        for (std::size_t k = 0; k < matched_.size(); ++k) sql += " :f" + std::to_string(k) + (k + 1 < matched_.size() ? ", " : "");
        sql += ");";
        log_.ExportInfo(msg::ExportSql(sql));
        statement_ = std::make_unique<fb::Statement>(*transaction_, sql);
    }

    void Pages() {
        PagePipeline pipeline(*extractor_, static_cast<int>(pageIndex_) + 1, true);
        std::deque<DecodedPages> held;  // runs whose records wait for their group's commit
        while (auto run = pipeline.Next()) {
            const std::int64_t commitsBefore = commits_;
            std::size_t at = 0;
            for (const DecodedPages::Page& page : run->pageList) {
                Report();
                if (ui_.TerminateRequested()) {
                    r_.terminated = true;
                    break;
                }
                pageIndex_ = page.index;
                physical_ = page.number;
                if (!page.error.empty()) {
                    log_.ExportError(msg::NextRecordError(physical_, pageIndex_, r_.relationId, r_.destination, page.error));
                }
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
        pipeline.Finish();
    }

    void Report() {
        const auto now = Clock::now();
        const double seconds = std::chrono::duration<double>(now - lastReport_).count();
        if (seconds * 1000 <= s_.reportEveryMs || seconds <= 0) return;
        ui_.SetProgress(pageIndex_, 0, std::max<std::int64_t>(pages_ - 1, 1));
        const std::int64_t shown = r_.added + pendingCount_;
        const std::string pageRate = fmt::format("{:.2f}", (pageIndex_ - lastPages_) / seconds);
        const std::string recordRate = fmt::format("{:.2f}", (shown - lastAdded_) / seconds);
        std::string line = msg::ProgressLine(r_.destination, r_.relationId, pageIndex_, pages_, shown, pageRate, recordRate);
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

    // Binds every parameter of the record; false when the record could not be bound.
    void Bind(const TDataRecord& record, bool logging) {
        // A record that sets fewer parameters than the statement has must not keep the last record's values.
        for (std::size_t k = 0; k < matched_.size(); ++k) statement_->SetNull(static_cast<int>(k));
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
            if (k >= slotParam_.size() || static_cast<int>(i) >= f_) {
                if (logging) {
                    ++r_.trimmed;
                    log_.ExportError(msg::RecordTrimmed(r_.read, physical_, pageIndex_, r_.name, r_.relationId,
                                                        r_.destination, slots, record.FormatNumber(), i + 1, f_));
                }
                break;
            }
            const int m = slotParam_[k];
            if (m >= 0) {
                record.SetFieldParam(k + 1, *statement_, m);
                if (substitution_ && record.IsFieldNull(k + 1)) {
                    if (const auto& value = substitution_->For(matched_[static_cast<std::size_t>(m)])) {
                        statement_->SetText(m, *value, TextEncoding::Utf8);
                    }
                }
            }
            ++i;
        }
    }

    void Record(const TDataRecord& record) {
        ++r_.read;
        try {
            Bind(record, true);
            statement_->Execute();
            ++pendingCount_;
            if (retryable_) pending_.push_back(&record);
            if (record.FailedFieldCount() > 0) {
                r_.nulledValues += record.FailedFieldCount();
                ++r_.nulledRecords;
                pendingNulled_.push_back(record.FailedFieldCount());
                for (const std::size_t f : record.FailedFields()) {
                    if (record.Field(f).Descriptor().DataType() == kDtypeBlob) ++unreadableBlobs_;
                }
            }
            if (s_.commitGroup > 0 && pendingCount_ >= s_.commitGroup) CommitGroup();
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

    // A hard commit of the pending group, and a new transaction. When the commit fails the group is
    // inserted again a record at a time, so that only the records the destination refuses are lost.
    void CommitGroup() {
        if (!transaction_) return;
        try {
            transaction_->Commit();
            r_.added += pendingCount_;
        } catch (const std::exception& e) {
            log_.ExportError(msg::CommitFailed(pendingCount_, r_.relationId, r_.destination, e.what()));
            try {
                transaction_->Rollback();
            } catch (const std::exception&) {
            }
            for (const int nulled : pendingNulled_) {
                r_.nulledValues -= nulled;
                --r_.nulledRecords;
            }
            if (retryable_) {
                RetryOneByOne();
            } else {
                r_.errors += pendingCount_;
                r_.refused[RefusalReason(e)] += pendingCount_;
            }
        }
        pending_.clear();
        pendingNulled_.clear();
        pendingCount_ = 0;
        retryable_ = true;
        ++commits_;
        transaction_->Start();
    }

    void RetryOneByOne() {
        const std::vector<const TDataRecord*> group = std::move(pending_);
        pending_.clear();
        for (const TDataRecord* record : group) {
            try {
                transaction_->Start();
                Bind(*record, false);
                statement_->Execute();
                transaction_->Commit();
                ++r_.added;
                if (record->FailedFieldCount() > 0) {
                    r_.nulledValues += record->FailedFieldCount();
                    ++r_.nulledRecords;
                }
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
        statement_.reset();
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

    void Losses() {
        RelationLoss& l = r_.loss;
        l.relationId = r_.relationId;
        l.name = r_.name;
        l.rows = r_.added;
        l.damagedRows = r_.nulledRecords;
        l.unreadableBlobs = unreadableBlobs_;
        l.refused = r_.refused;
        l.unreadablePages = static_cast<std::int64_t>(LostDataPages(owner_.session_.Image(), r_.relationId).size());
        if (!extractor_) return;
        l.notDecodable = extractor_->SkippedByReason();
        l.formatRebuilt = extractor_->FormatRebuilt();
        l.unreadablePages += extractor_->UnreadablePages();
    }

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
        if (r_.added != 0 && r_.nulledValues != 0) {
            line += std::to_string(r_.nulledValues) + " NULLed (" +
                    std::to_string(RoundHalfEven(static_cast<double>(r_.nulledRecords) / r_.added * 100)) +
                    "% of inserted records) ";
        }
        r_.summary = line;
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
    std::int64_t pageIndex_ = 0;
    std::int64_t physical_ = -1;
    int f_ = 0;
    std::vector<int> slotParam_;
    std::vector<std::string> matched_;
    std::unique_ptr<TTableExtractor> extractor_;
    std::unique_ptr<TRelationDevValues> defaults_;
    std::unique_ptr<DefaultSubstitution> substitution_;
    std::unique_ptr<fb::Transaction> transaction_;
    std::unique_ptr<fb::Statement> statement_;
    static constexpr std::size_t kMostKeptForRetry = 20000;
    std::int64_t pendingCount_ = 0;         // inserted, not yet committed
    std::int64_t commits_ = 0;
    bool retryable_ = true;                 // pending_ holds every one of them
    std::vector<const TDataRecord*> pending_;
    std::vector<int> pendingNulled_;        // the NULLed values of each pending record that has any
    Clock::time_point start_, lastReport_;
    std::int64_t lastPages_ = 0;
    std::int64_t lastAdded_ = 0;
    std::int64_t unreadableBlobs_ = 0;
};

DataExporter::DataExporter(DatabaseSession& session, fb::Connection& destination, ExportSettings settings,
                           const TSubstValues* subst)
    : session_(session), destination_(destination), settings_(settings), subst_(subst) {}

DataExporter::~DataExporter() = default;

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
