#pragma once
// An in-memory table of rows with named sort orders, one of them active: the structure behind every list
// the model and the window keep (relations, fields, generators, indices, constraints).
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace korvandel {

template <class Row>
class KeyedTable {
public:
    using Less = std::function<bool(const Row&, const Row&)>;

    // The first order added is the active one until another is chosen.
    void AddOrder(const std::string& name, Less less) {
        orders_[name] = std::move(less);
        if (active_.empty()) active_ = name;
        dirty_ = true;
    }
    // False for a name the table does not have; the active order stays.
    bool SetOrder(const std::string& name) {
        if (!orders_.count(name)) return false;
        if (name != active_) dirty_ = true;
        active_ = name;
        return true;
    }
    const std::string& Order() const { return active_; }

    Row& Add(Row row) {
        rows_.push_back(std::move(row));
        dirty_ = true;
        return rows_.back();
    }
    void Clear() {
        rows_.clear();
        dirty_ = true;
    }
    std::size_t Count() const { return rows_.size(); }
    bool Empty() const { return rows_.empty(); }
    // In the order rows were added.
    const std::vector<Row>& Rows() const { return rows_; }
    std::vector<Row>& MutableRows() {
        dirty_ = true;
        return rows_;
    }
    // In the active order; ties keep the order rows were added.
    const std::vector<const Row*>& Sorted() const {
        if (dirty_) {
            sorted_.clear();
            for (const Row& r : rows_) sorted_.push_back(&r);
            const auto it = orders_.find(active_);
            if (it != orders_.end()) {
                const Less& less = it->second;
                std::stable_sort(sorted_.begin(), sorted_.end(), [&](const Row* a, const Row* b) { return less(*a, *b); });
            }
            dirty_ = false;
        }
        return sorted_;
    }
    template <class Predicate>
    const Row* FindIf(Predicate p) const {
        const auto it = std::find_if(rows_.begin(), rows_.end(), p);
        return it == rows_.end() ? nullptr : &*it;
    }

private:
    std::vector<Row> rows_;
    std::map<std::string, Less> orders_;
    std::string active_;
    mutable std::vector<const Row*> sorted_;
    mutable bool dirty_ = true;
};

}  // namespace korvandel
