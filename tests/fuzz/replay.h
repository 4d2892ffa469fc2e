#pragma once
// The part of a replay program that each fuzz target supplies: its generated set of inputs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvandel::fuzz {

using Bytes = std::vector<std::uint8_t>;

struct ReplayInput {
    std::string name;  // what kind of input it is; the replay numbers them
    Bytes bytes;
};

// Deterministic: the same set on every run and every machine, so a failure names an input that can be
// written out again with --write-corpus.
std::vector<ReplayInput> GeneratedInputs();

// Out-of-range writes are dropped: generators also build inputs cut shorter than the field.
inline void PutU16(Bytes& b, std::size_t offset, std::uint16_t v) {
    if (offset + 2 > b.size()) return;
    b[offset] = static_cast<std::uint8_t>(v);
    b[offset + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void PutU32(Bytes& b, std::size_t offset, std::uint32_t v) {
    PutU16(b, offset, static_cast<std::uint16_t>(v));
    PutU16(b, offset + 2, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace korvandel::fuzz
