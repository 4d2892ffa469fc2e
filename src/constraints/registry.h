#pragma once
// The registry of the destination's constraints: the status table TARNWIDGE$SC$001 inside the destination,
// the scans that fill it from the system relations, the views per kind, and the actions that switch the
// registered objects off and on and clean the rows that break them.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/context.h"
#include "constraints/constraint_item.h"
#include "destination/dm_data.h"
#include "destination/fb_client.h"

namespace korvandel {

// What the messages of the constraint operations report of a caught error.
std::string ErrorDescription(const std::exception& e);

class DBConstrainter : public fb::DestinationConstraints {
public:
    // Makes what is missing of the status table (asking first unless silent); when that succeeds the
    // manager is ready and scans the destination.
    DBConstrainter(fb::Connection& connection, Context& context, bool silent, bool quoteNames);

    bool Ready() const override { return ready_; }
    void OpenViews() override;
    void CloseViews() override { views_.clear(); }
    void Rescan(bool quoteNames) override { RescanAll(quoteNames); }

    bool CheckAndCreateStoreConstraintTable(bool silent);
    void RescanAll(bool quoteNames);
    void RescanNotNulls();
    void RescanChecks();
    void RescanFKs();
    void RescanUniques();
    void RescanTriggers();
    void RescanStProcs();
    void RescanIndices();
    void RescanDomains();
    // The scan of one kind.
    void RescanKind(const std::string& kind);

    void StoreConstraintItem(fb::Transaction& transaction, const TConstraintItem& item);
    std::unique_ptr<TConstraintItem> ReadConstraintItem(fb::Transaction& transaction, const std::string& kind,
                                                        const std::string& name);
    void UpdateConstraintItem(fb::Transaction& transaction, const TConstraintItem& item);

    // The registry rows of a kind, ordered by a column of the status table (default: relation, then name).
    std::vector<TConstraintItem> View(const std::string& kind, const std::string& orderField = {}, bool descending = false);
    // The rows read by the last OpenViews, per kind.
    const std::vector<TConstraintItem>& Opened(const std::string& kind) const;
    // The status bars' counters; -1 when the query fails.
    std::int64_t CountNotDeactivated(const std::string& kind);
    std::int64_t CountDeactivated(const std::string& kind);
    std::int64_t SumInconsistent(const std::string& kind);

    // The actions on one registered object and on all of a kind.
    int DeactivateConstraint(bool quote, const std::string& kind, const std::string& name);
    bool ActivateConstraint(bool quote, const std::string& kind, bool skipCount, const std::string& name);
    std::int64_t CountInconsistentItems(bool quote, const std::string& kind, const std::string& name);
    std::int64_t DeleteInconsistentItems(bool quote, const std::string& kind, const std::string& name);
    std::int64_t CountAllInconsistentItems(bool quote, const std::string& kind, bool onlyDeactivated);
    std::int64_t DeleteAllInconsistentItems(bool quote, const std::string& kind, bool onlyDeactivated);
    void DeactivateAllConstraints(bool quote, const std::string& kind);
    bool ActivateAllConstraints(bool quote, const std::string& kind);
    void CreateTempFKIndex(bool quote, const std::string& name);
    void DropTempFKIndex(bool quote, const std::string& name);
    void CreateAllTempFKIndexes(bool quote);
    void DropAllTempFKIndexes(bool quote);

private:
    struct Scan;
    void RunScan(const Scan& scan);
    std::string FieldsOf(fb::Transaction& transaction, const std::string& index);
    std::int64_t CountInconsistent(TConstraintItem& item, const SqlNames& names, fb::Transaction& transaction);
    std::int64_t DeleteInconsistent(TConstraintItem& item, const SqlNames& names, fb::Transaction& transaction);
    std::int64_t DomainRows(TConstraintItem& item, const SqlNames& names, fb::Transaction& transaction, bool remove);
    std::int64_t Counter(const std::string& sql, const std::string& kind);
    // The rows of a kind (all, or those with one status) on a read-only transaction.
    std::vector<TConstraintItem> RowsOfKind(const std::string& kind, std::optional<int> status,
                                            const std::string& extra = {});
    void ExportErrorBox(const std::string& text);
    // Acts on each row with the progress shown and the window given its turn.
    void ForEachRow(const std::vector<TConstraintItem>& rows, const std::function<void(const TConstraintItem&)>& act);
    SqlNames Names(bool quote) const;

    fb::Connection& connection_;
    Context& context_;
    bool ready_ = false;
    bool quote_ = true;
    std::map<std::string, std::vector<TConstraintItem>> views_;
};

// The factory the destination installs: a manager over every connection it makes.
fb::ConstraintsFactory MakeConstraintsFactory(Context& context);

}  // namespace korvandel
