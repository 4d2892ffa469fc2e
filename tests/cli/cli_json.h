#pragma once
// The JSON document a command printed, or an empty object with the failure recorded.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/test_support.h"

namespace korvandel::test {

inline nlohmann::json JsonOf(const CliResult& r) {
    try {
        return nlohmann::json::parse(r.out);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "no JSON (" << e.what() << "), exit " << r.exitCode << ": " << r.err << r.out.substr(0, 300);
        return nlohmann::json::object();
    }
}

}  // namespace korvandel::test
