// The generated inputs of the system-record target: for every layout, images that are empty, short,
// all zeros, all 0xFF, blank-padded names, and pseudo-random bytes.
#include <random>

#include "metadata/system_layouts.h"
#include "replay.h"

namespace korvandel::fuzz {

std::vector<ReplayInput> GeneratedInputs() {
    std::vector<ReplayInput> inputs;
    // A fixed seed keeps the set the same on every run and every machine, so a failing input's
    // number stays valid.
    std::mt19937 rng(20261213);
    const auto& layouts = AllLayouts();
    for (std::size_t l = 0; l < layouts.size(); ++l) {
        const auto length = static_cast<std::size_t>(layouts[l].length);
        // Each image starts with one byte holding the layout index l, so the target knows which
        // layout to decode the rest with.
        const auto tagged = [&](Bytes image) {
            image.insert(image.begin(), static_cast<std::uint8_t>(l));
            return image;
        };
        inputs.push_back({"empty image", tagged({})});
        inputs.push_back({"half an image", tagged(Bytes(length / 2, 0x41))});
        inputs.push_back({"zeros", tagged(Bytes(length, 0))});
        inputs.push_back({"all 0xFF", tagged(Bytes(length, 0xFF))});
        inputs.push_back({"blanks", tagged(Bytes(length + 7, ' '))});
        Bytes names(length, ' ');
        for (const auto& c : layouts[l].columns) {
            if (c.type != ColumnType::Char && c.type != ColumnType::Varchar) continue;
            // For a Varchar column the first two bytes at the offset are a length word set to 3,
            // and the text starts after them; a Char column's text starts at the offset itself.
            const std::size_t at = static_cast<std::size_t>(c.offset) + (c.type == ColumnType::Varchar ? 2 : 0);
            PutU16(names, static_cast<std::size_t>(c.offset), c.type == ColumnType::Varchar ? 3 : names[at]);
            // The letters stop at the image's end, and PutU16 drops a word that would pass it, so
            // a column near the end gets a shorter name.
            for (std::size_t i = 0; i < 3 && at + i < names.size(); ++i) names[at + i] = static_cast<std::uint8_t>('A' + i);
        }
        inputs.push_back({"short names", tagged(names)});
        for (int round = 0; round < 4; ++round) {
            // Each round is the layout's length plus 0 to 63 extra bytes.
            Bytes random(length + rng() % 64);
            for (auto& b : random) b = static_cast<std::uint8_t>(rng());
            inputs.push_back({"random bytes", tagged(random)});
        }
    }
    return inputs;
}

}  // namespace korvandel::fuzz
