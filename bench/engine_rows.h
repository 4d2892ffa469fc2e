#pragma once
#include <cstdint>
#include <string>

namespace korvandel::bench {

// What the engine itself says about one table: its relation id and how many rows a SELECT sees.
struct EngineTableFacts {
    int relationId = -1;
    std::int64_t rows = -1;
};

// Asks isql-fb (embedded: a plain path, no server). Must run before this process opens the file: the
// engine refuses a database another process holds open. The table is a plain upper-case identifier;
// anything else is refused rather than quoted, since it comes from our own script. Throws
// std::runtime_error when isql-fb fails or its answer cannot be read.
EngineTableFacts AskEngineAbout(const std::string& database, const std::string& table);

}  // namespace korvandel::bench
