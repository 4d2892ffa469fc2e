#pragma once
// What the in-place repair tests share: damaged copies of engine-made fixtures, the engine's verdict on a
// repaired file (gfix -v -full, row counts, a backup restored), and a fix that must be undone byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace korvandel::repair_oracle {

constexpr std::size_t kPage = 4096;

// A copy of a fixture in the runner's folder, changed by patch.
std::string DamagedCopy(const test::CliRunner& cli, const std::string& fixture, const std::string& name,
                        const std::function<void(test::Bytes&)>& patch);
std::uint8_t* PageAt(test::Bytes& bytes, std::size_t page);
// The pages of one type, and of one relation where the type keeps one (at offset).
std::vector<std::size_t> PagesOf(const test::Bytes& bytes, std::uint8_t type, int relation = -1, std::size_t relationAt = 0);

// gfix -v -full on a copy: its whole output (it must exit 0).
std::string Gfix(const std::string& db);
// The engine's row count of a table, on a copy.
long long Count(const std::string& db, const std::string& table);
// The rows of each table after the engine backed the database up (gbak -b, which must report no error)
// and restored it into a new one (gbak -c).
std::map<std::string, long long> RestoredCounts(const std::string& db, const std::vector<std::string>& tables);

// Runs fix (with the flags given), checks it wrote an undo file and that undo restores the damaged file
// byte for byte; returns the fix's JSON and leaves the repaired file in place.
nlohmann::json FixAndCheckUndo(const test::CliRunner& cli, const std::string& db, const std::vector<std::string>& flags = {});

bool HasLine(const nlohmann::json& result, const std::string& text);

}  // namespace korvandel::repair_oracle
