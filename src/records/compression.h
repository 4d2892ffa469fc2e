#pragma once
// The run-length compression of record data.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace korvandel {

// No engine stores a record longer than 64 KiB; a damaged repeat count must not make one larger.
constexpr std::size_t kMaxRecordData = 65536;

struct ExpandOutcome {
    bool truncatedLiteral = false;  // a literal run ran past the stored bytes
    bool limitReached = false;      // the output hit the limit and was cut there
};

// Appends the expansion of stored to out, never letting out grow beyond limit bytes.
ExpandOutcome ExpandRecordData(std::span<const std::uint8_t> stored, std::vector<std::uint8_t>& out,
                               std::size_t limit = kMaxRecordData);

// The length the expansion of stored has (at most limit), found without expanding: a record's data
// image is then allocated once and filled in place.
std::size_t ExpandedLength(std::span<const std::uint8_t> stored, std::size_t limit = kMaxRecordData);
// Expands stored into out, which holds exactly ExpandedLength(stored, out.size()) bytes.
ExpandOutcome ExpandInto(std::span<const std::uint8_t> stored, std::span<std::uint8_t> out);

// Encodes data so that expanding the result gives data back byte for byte (short forms only).
std::vector<std::uint8_t> CompressRecordData(std::span<const std::uint8_t> data);

// Applies a difference string to base: a positive control byte l copies the next l bytes of the
// differences over the base, a negative one keeps the next -l bytes of the base. Nothing when the
// differences do not fit the base or run out in the middle of a run.
std::optional<std::vector<std::uint8_t>> ApplyDifferences(std::span<const std::uint8_t> base,
                                                          std::span<const std::uint8_t> differences);

}  // namespace korvandel
