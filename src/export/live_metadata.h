#pragma once
// The metadata folder of a healthy database, read through a live connection: kept beside a damaged copy
// of the same generation, it stands in later for system relations that are destroyed.
#include <string>

namespace korvandel {

class TLogger2;
class UiServices;
namespace fb {
class Transaction;
}

class TDBMDExtractor {
public:
    // transaction: a read-only one on the live connection; databaseName starts every message.
    TDBMDExtractor(std::string folder, std::string databaseName, fb::Transaction& transaction, UiServices& ui, TLogger2& log);
    // Writes the folder. A damaged item (a row, a generator) is shown and skipped; anything else throws
    // KorvandelError. Returns the number of generator values written.
    std::size_t Extract();

private:
    void ReportItem(const std::string& message);

    std::string folder_;
    std::string name_;
    fb::Transaction& transaction_;
    UiServices& ui_;
    TLogger2& log_;
};

}  // namespace korvandel
