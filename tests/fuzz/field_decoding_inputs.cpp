// The generated inputs of the field-decoding target: for each descriptor form, one descriptor of every
// type code with offsets inside, at the edge of and beyond the data image, counts that claim too much,
// VARCHAR lengths beyond their declaration, and random bytes.
#include <random>

#include "replay.h"

namespace korvandel::fuzz {

namespace {

// Form 2 is 16 bytes, with type at 1, scale at 2, length at 4 and offset at 12; the other forms
// are 12 bytes, with type at 0, scale at 1, length at 2 and offset at 8.
Bytes Descriptor(std::size_t form, int type, int scale, int length, std::uint32_t offset) {
    const std::size_t size = form == 2 ? 16 : 12;
    Bytes d(size, 0);
    const std::size_t base = form == 2 ? 1 : 0;
    d[base] = static_cast<std::uint8_t>(type);
    d[base + 1] = static_cast<std::uint8_t>(scale);
    PutU16(d, form == 2 ? 4 : 2, static_cast<std::uint16_t>(length));
    PutU32(d, form == 2 ? 12 : 8, offset);
    return d;
}

Bytes Input(std::size_t form, const Bytes& blob, const Bytes& image) {
    Bytes in = {static_cast<std::uint8_t>(form), 0};
    in.insert(in.end(), blob.begin(), blob.end());
    in.insert(in.end(), image.begin(), image.end());
    // The split byte that puts exactly the blob first.
    const std::size_t rest = blob.size() + image.size();
    // Finds the smallest split s for which rest*s/256 rounds down to the blob size. For example,
    // blob 12 and image 64 give rest 76, and ceil(3072/76) is 41; 76*41/256 is 12, while 40 would
    // give 11, so 41 stays. An empty rest gives 0.
    std::size_t split = rest ? (blob.size() * 256 + rest - 1) / rest : 0;
    while (split > 0 && rest * (split - 1) / 256 >= blob.size()) --split;
    in[1] = static_cast<std::uint8_t>(std::min<std::size_t>(split, 255));
    return in;
}

}  // namespace

std::vector<ReplayInput> GeneratedInputs() {
    std::vector<ReplayInput> inputs;
    // The fixed seed makes the generated inputs the same on every run.
    std::mt19937 rng(20261213);
    const int lengths[] = {0, 1, 2, 4, 8, 16, 3, 5};
    for (std::size_t form = 0; form < 3; ++form) {
        Bytes blob;
        // The form 1 blob opens with a two-byte count, which is filled in once all descriptors are
        // added.
        if (form == 1) blob = {0, 0};
        int fields = 0;
        for (int type = 0; type <= 26; ++type) {
            const int length = type == 1 || type == 3 ? 10 : lengths[type % 8];
            // Offsets 4+2*type run from 4 to 56, so all of them lie inside the 64-byte image and
            // most lie past the 9-byte short image. Every third type gets scale -2.
            const Bytes d = Descriptor(form, type, type % 3 == 0 ? -2 : 0, length, static_cast<std::uint32_t>(4 + type * 2));
            blob.insert(blob.end(), d.begin(), d.end());
            ++fields;
        }
        if (form == 1) PutU16(blob, 0, static_cast<std::uint16_t>(fields));
        Bytes image(64);
        for (auto& b : image) b = static_cast<std::uint8_t>(rng());
        image[0] = image[1] = image[2] = image[3] = 0;
        inputs.push_back({"every type", Input(form, blob, image)});
        inputs.push_back({"every type, short image", Input(form, blob, Bytes(image.begin(), image.begin() + 9))});
        inputs.push_back({"every type, no image", Input(form, blob, {})});
        Bytes huge = blob;
        // Only form 1 has a count; 65535 claims far more than the 27 descriptors present.
        if (form == 1) PutU16(huge, 0, 65535);
        inputs.push_back({"count beyond the blob", Input(form, huge, image)});
        const Bytes far = Descriptor(form, 9, 0, 4, 0xFFFFFFF0u);
        // For form 1, count 1 is followed by only the descriptor's first byte, so the counted
        // descriptor is cut short.
        inputs.push_back({"offset near 4 GiB", Input(form, form == 1 ? Bytes{1, 0, far[0]} : far, image)});
        Bytes varchar = form == 1 ? Bytes{1, 0} : Bytes{};
        const Bytes v = Descriptor(form, 3, 0, 6, 4);
        varchar.insert(varchar.end(), v.begin(), v.end());
        // The image at the declared offset 4 holds 0xFF 0xFF and then two characters, against a
        // declared length of 6.
        inputs.push_back({"varchar beyond its declaration", Input(form, varchar, Bytes{0, 0, 0, 0, 0xFF, 0xFF, 'a', 'b'})});
        for (int round = 0; round < 6; ++round) {
            Bytes random(20 + rng() % 200);
            for (auto& b : random) b = static_cast<std::uint8_t>(rng());
            // Byte 0 set to form (below 3) makes the target pick this same descriptor form.
            random[0] = static_cast<std::uint8_t>(form);
            inputs.push_back({"random bytes", random});
        }
    }
    return inputs;
}

}  // namespace korvandel::fuzz
