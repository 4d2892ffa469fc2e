// The generated databases of the records target: data pages holding whole records, records cut into
// fragment chains, old versions behind back pointers (stored whole or as differences), blobs and
// segments with every combination of the record flags, in every known ODS; then the damage a
// walker meets: pointers that loop or leave the file, control bytes with edge counts, slots that
// point into the page header, past the page or into each other.
#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <tuple>

#include "record_pages.h"
#include "record_plan.h"
#include "replay.h"
#include "storage/ods.h"

namespace korvandel::fuzz {

namespace {

constexpr int kDatabases = 300;

constexpr std::uint16_t kDeleted = 0x01, kOldVersion = 0x02, kFragment = 0x04, kIncomplete = 0x08, kBlob = 0x10,
                        kDelta = 0x20, kLong = 0x400, kNotPacked = 0x800;
constexpr std::array<std::uint16_t, 8> kFlagBits = {kDeleted, kOldVersion, kFragment, kIncomplete,
                                                    kBlob,    kDelta,      kLong,     kNotPacked};

class RecordWriter {
public:
    RecordWriter(DatabasePlan& plan, std::mt19937& rng, std::size_t& combination)
        : plan_(plan), rng_(rng), make_(rng), combination_(combination) {}

    void Plain() {
        static constexpr std::array<std::uint16_t, 6> kFlags = {0, kLong, kNotPacked, kDeleted, kOldVersion, kLong | kNotPacked};
        const std::uint16_t flags = kFlags[Pick(kFlags.size())];
        Bytes segment = RecordHeaderBytes({flags, Transaction()}, plan_.Ods());
        const Bytes stored = Stored(make_.DataImage(Length()), flags & kNotPacked);
        segment.insert(segment.end(), stored.begin(), stored.end());
        if (Damaged(8)) segment.resize(Pick(segment.size()));  // shorter than its header, or empty
        Put(segment);
    }

    // A record whose stored bytes continue in fragments on other pages, its chain broken now and then.
    void Fragmented() {
        const std::size_t count = 1 + Pick(4);
        const Bytes stored = Stored(make_.DataImage(64 + Pick(plan_.PageSize() * 3 / 2)), false);
        const std::uint16_t longTx = Pick(3) == 0 ? kLong : 0;
        std::vector<std::uint16_t> flags{static_cast<std::uint16_t>(kIncomplete | longTx)};
        for (std::size_t i = 0; i < count; ++i) {
            flags.push_back(static_cast<std::uint16_t>(kFragment | (i + 1 < count ? kIncomplete : 0) | longTx));
        }
        std::vector<Bytes> parts;
        std::vector<SlotPlace> places;
        for (std::size_t i = 0; i <= count; ++i) {
            const std::size_t from = stored.size() * i / (count + 1);
            const std::size_t to = stored.size() * (i + 1) / (count + 1);
            parts.emplace_back(stored.begin() + static_cast<std::ptrdiff_t>(from), stored.begin() + static_cast<std::ptrdiff_t>(to));
            places.push_back(plan_.Reserve(DataOffset(flags[i], plan_.Ods()) + parts.back().size(),
                                           places.empty() ? SIZE_MAX : places.back().body));
        }
        std::vector<std::pair<std::uint32_t, std::uint16_t>> next;
        for (std::size_t i = 0; i < count; ++i) next.emplace_back(places[i + 1].page, places[i + 1].line);
        next.emplace_back(0, 0);
        if (Damaged(3)) {
            const std::size_t link = Pick(count);
            switch (Pick(5)) {
                case 0: next[link] = {places[0].page, places[0].line}; break;  // back to the record itself
                case 1: {  // the last fragment goes on, to an earlier part or to itself
                    const std::size_t to = Pick(count + 1);
                    next.back() = {places[to].page, places[to].line};
                    flags.back() |= kIncomplete;
                    break;
                }
                case 2: next[link] = plan_.BadPlace(); break;
                case 3: next[link] = {0, 0}; break;
                default: flags[link + 1] &= static_cast<std::uint16_t>(~kFragment); break;  // not a fragment at all
            }
        }
        for (std::size_t i = 0; i <= count; ++i) {
            HeaderFields h{flags[i], Transaction()};
            h.fragmentPage = next[i].first;
            h.fragmentLine = next[i].second;
            Bytes segment = RecordHeaderBytes(h, plan_.Ods());
            segment.insert(segment.end(), parts[i].begin(), parts[i].end());
            plan_.Fill(places[i], std::move(segment));
        }
        all_.push_back(places[0]);
    }

    // A record and its older versions behind back pointers; a version behind a newer one flagged as a
    // delta holds the differences against that newer one.
    void Versions() {
        const std::size_t count = 1 + Pick(5);
        std::vector<std::uint16_t> flags(count, 0);
        std::vector<Bytes> images;
        std::size_t baseLength = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const bool delta = i > 0 && (flags[i - 1] & kDelta);
            if (i > 0) flags[i] |= kOldVersion;
            if (i + 1 < count && Pick(2) == 0) flags[i] |= kDelta;
            if (Pick(6) == 0) flags[i] |= kNotPacked;
            if (Pick(5) == 0) flags[i] |= kLong;
            if (delta) {
                std::size_t resultLength = 0;
                images.push_back(make_.Differences(baseLength, Damaged(4), resultLength));
                baseLength = resultLength;
            } else {
                images.push_back(make_.DataImage(Length()));
                baseLength = images.back().size();
            }
        }
        std::vector<SlotPlace> places;
        for (const Bytes& image : images) places.push_back(plan_.Reserve(16 + image.size() + image.size() / 8));
        std::vector<std::pair<std::uint32_t, std::uint16_t>> back;
        for (std::size_t i = 0; i + 1 < count; ++i) back.emplace_back(places[i + 1].page, places[i + 1].line);
        back.emplace_back(0, 0);
        if (Damaged(3)) {
            switch (Pick(4)) {
                case 0: back.back() = {places[0].page, places[0].line}; break;  // the oldest names the newest
                case 1: back[Pick(count)] = plan_.BadPlace(); break;
                case 2: back.back() = {places.back().page, places.back().line}; break;  // names itself
                default:  // a delta whose older version is lost
                    flags.back() |= kDelta;
                    back.back() = plan_.BadPlace();
                    break;
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            Bytes segment = RecordHeaderBytes({flags[i], Transaction(), back[i].first, back[i].second}, plan_.Ods());
            const Bytes stored = Stored(images[i], flags[i] & kNotPacked);
            segment.insert(segment.end(), stored.begin(), stored.end());
            plan_.Fill(places[i], std::move(segment));
        }
        all_.insert(all_.end(), places.begin(), places.end());
    }

    void Blob() {
        HeaderFields h{static_cast<std::uint16_t>(kBlob | FlagsFrom(rng_()))};
        Bytes segment = RecordHeaderBytes(h, plan_.Ods());
        for (std::size_t n = Pick(300); n > 0; --n) segment.push_back(static_cast<std::uint8_t>(rng_()));
        if (Damaged(4)) segment.resize(Pick(28));  // shorter than a blob header
        Put(segment);
    }

    // A segment with the next combination of the record flags, pointing at anything.
    void Combination() {
        HeaderFields h{FlagsFrom(combination_++), Transaction()};
        std::tie(h.backPage, h.backLine) = SomePlace();
        std::tie(h.fragmentPage, h.fragmentLine) = SomePlace();
        Bytes segment = RecordHeaderBytes(h, plan_.Ods());
        const Bytes stored = Stored(make_.DataImage(Length()), h.flags & kNotPacked);
        segment.insert(segment.end(), stored.begin(), stored.end());
        Put(segment);
    }

    void Junk() {
        Bytes segment(1 + Pick(60));
        for (auto& b : segment) b = static_cast<std::uint8_t>(rng_());
        Put(segment);
    }

private:
    std::size_t Pick(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
    bool Damaged(std::size_t oneIn) {
        if (plan_.Damage() == 0) return false;
        return Pick(plan_.Damage() == 1 ? oneIn : std::max<std::size_t>(2, oneIn / 3)) == 0;
    }
    static std::uint16_t FlagsFrom(std::size_t bits) {
        std::uint16_t flags = 0;
        for (std::size_t k = 0; k < kFlagBits.size(); ++k) flags |= (bits >> k) & 1u ? kFlagBits[k] : 0;
        return flags;
    }
    std::uint64_t Transaction() {
        const std::uint64_t low = rng_();
        return Pick(4) == 0 ? low | (std::uint64_t{rng_()} << 32) : low % 100000;
    }
    std::size_t Length() {
        switch (Pick(8)) {
            case 0: return 0;
            case 1: return 1 + Pick(plan_.PageSize() / 2);
            default: return 1 + Pick(120);
        }
    }
    Bytes Stored(const Bytes& data, bool notPacked) {
        if (notPacked) return data;
        Bytes stored = make_.Encode(data);
        if (Damaged(3)) {
            const Bytes bad = make_.DamagedControl();
            const std::size_t at = Pick(2) == 0 ? stored.size() : Pick(stored.size() + 1);
            stored.insert(stored.begin() + static_cast<std::ptrdiff_t>(at), bad.begin(), bad.end());
        }
        return stored;
    }
    std::pair<std::uint32_t, std::uint16_t> SomePlace() {
        if (!all_.empty() && Pick(3) != 0) {
            const SlotPlace& p = all_[Pick(all_.size())];
            return {p.page, p.line};
        }
        return Pick(2) == 0 ? std::pair<std::uint32_t, std::uint16_t>{0, 0} : plan_.BadPlace();
    }
    void Put(Bytes segment) {
        const SlotPlace place = plan_.Reserve(segment.size());
        plan_.Fill(place, std::move(segment));
        all_.push_back(place);
    }

    DatabasePlan& plan_;
    std::mt19937& rng_;
    StoredDataMaker make_;
    std::size_t& combination_;
    std::vector<SlotPlace> all_;
};

// A segment that starts inside the page header or the slot directory, so that its header and data are
// the directory's own bytes: a rewrite of it in place must not end up half under the directory.
void AddSegmentsOverTheDirectory(std::mt19937& rng, std::vector<ReplayInput>& inputs) {
    const auto known = KnownOdsVersions();
    StoredDataMaker make(rng);
    constexpr std::uint32_t kPageSize = 1024;
    constexpr std::size_t kSlots = 4;
    for (const std::size_t odsIndex : {4, 7}) {
        for (std::uint16_t offset = 16; offset < 24 + 4 * kSlots; ++offset) {
            DataPageBuilder page(kPageSize, 0, 128);
            for (std::size_t k = 0; k + 1 < kSlots; ++k) {
                Bytes segment = RecordHeaderBytes({0, 100 + k}, known[odsIndex].version);
                const Bytes stored = make.Encode(make.DataImage(20 + 7 * k));
                segment.insert(segment.end(), stored.begin(), stored.end());
                page.Add(segment);
            }
            page.Add(Bytes(1, 0));
            page.SetSlot(kSlots - 1, offset, 300);
            Bytes b = {static_cast<std::uint8_t>(odsIndex), 0, 0, 0};
            for (const Bytes& p : {HeaderPage(kPageSize, known[odsIndex].version), page.Page()}) b.insert(b.end(), p.begin(), p.end());
            inputs.push_back({"segment over the slot directory", std::move(b)});
        }
    }
}

// A fragment chain holding more stored bytes than a record can have: the chain is cut, and so is the
// expansion of what was kept.
void AddChainsLongerThanARecord(std::mt19937& rng, std::vector<ReplayInput>& inputs) {
    const auto known = KnownOdsVersions();
    constexpr std::size_t kSizeIndex = 5;
    constexpr std::uint32_t kPageSize = kValidPageSizes[kSizeIndex];
    constexpr std::uint32_t kParts = 4;
    for (const std::size_t odsIndex : {5, 16}) {
        const OdsVersion ods = known[odsIndex].version;
        Bytes b = {static_cast<std::uint8_t>(odsIndex), kSizeIndex, 0, 0};
        const Bytes header = HeaderPage(kPageSize, ods);
        b.insert(b.end(), header.begin(), header.end());
        for (std::uint32_t part = 0; part < kParts; ++part) {
            HeaderFields h{static_cast<std::uint16_t>(part == 0 ? kIncomplete : kFragment), 1000};
            if (part + 1 < kParts) {
                h.flags |= kIncomplete;
                h.fragmentPage = part + 2;
            }
            Bytes segment = RecordHeaderBytes(h, ods);
            for (std::size_t run = 0; run < kPageSize * 3 / 4 / 128; ++run) {  // literal runs keep every byte
                segment.push_back(127);
                for (int k = 0; k < 127; ++k) segment.push_back(static_cast<std::uint8_t>(rng()));
            }
            DataPageBuilder page(kPageSize, part, 128);
            page.Add(segment);
            const Bytes bytes = page.Page();
            b.insert(b.end(), bytes.begin(), bytes.end());
        }
        inputs.push_back({"fragment chain longer than a record", std::move(b)});
    }
}

}  // namespace

std::vector<ReplayInput> GeneratedInputs() {
    std::mt19937 rng(20260301);  // fixed: the set must be the same on every run and every machine
    std::size_t combination = 0;
    const std::size_t odsCount = KnownOdsVersions().size();
    std::vector<ReplayInput> inputs;
    for (int i = 0; i < kDatabases; ++i) {
        // Mostly the smallest page, which fits the most records into an input; every size now and then.
        const std::size_t sizeIndex = i % 8 == 0 ? 1 + static_cast<std::size_t>(i / 8) % 5 : 0;
        const std::size_t volumes = i % 7 < 4 ? 1 : (i % 7 < 6 ? 2 : 3);
        const std::size_t pages = sizeIndex >= 3 ? 4 + rng() % 3 : 6 + rng() % 10;
        const int damage = i % 10 < 3 ? 0 : (i % 10 < 7 ? 1 : 2);
        DatabasePlan plan(rng, static_cast<std::size_t>(i) % odsCount, sizeIndex, volumes, pages, damage);
        RecordWriter write(plan, rng, combination);
        for (std::size_t r = 3 + rng() % 10; r > 0; --r) {
            switch (rng() % 10) {
                case 0: case 1: case 2: write.Plain(); break;
                case 3: case 4: write.Fragmented(); break;
                case 5: case 6: write.Versions(); break;
                case 7: write.Blob(); break;
                case 8: write.Combination(); break;
                default: damage > 0 ? write.Junk() : write.Plain(); break;
            }
        }
        write.Combination();
        write.Combination();
        Bytes b = plan.Finish();
        if (damage == 2 && rng() % 8 == 0) b.resize(b.size() - 1 - rng() % plan.PageSize());  // a torn last page
        static constexpr const char* kNames[] = {"intact pages", "damaged pages", "badly damaged pages"};
        inputs.push_back({kNames[damage], std::move(b)});
    }
    AddSegmentsOverTheDirectory(rng, inputs);
    AddChainsLongerThanARecord(rng, inputs);
    return inputs;
}

}  // namespace korvandel::fuzz
