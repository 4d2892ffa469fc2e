#include "undo_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/crc32.h"
#include "storage/byte_reader.h"
#include "storage/file_access.h"
#include "storage/messages.h"

namespace korvandel {

namespace {

constexpr char kMagic[8] = {'K', 'V', 'U', 'N', 'D', 'O', '0', '1'};
constexpr char kTrailer[8] = {'K', 'V', 'U', 'N', 'D', 'O', 'E', 'N'};
constexpr std::uint32_t kFormatVersion = 1;
constexpr std::uint32_t kMaxPageSize = 65536;
constexpr std::uint32_t kMaxVolumes = 4096;
constexpr std::uint32_t kMaxText = 65536;
// A journal is read into memory whole; a larger one is not ours.
constexpr std::uintmax_t kMaxJournalBytes = std::uintmax_t{64} << 30;

class Writer {
public:
    template <DiskInteger T>
    void Put(T v) {
        std::uint8_t b[sizeof(T)];
        EncodeLE<T>(b, v);
        bytes.insert(bytes.end(), b, b + sizeof(T));
    }
    void PutBytes(std::span<const std::uint8_t> b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
    void PutText(const std::string& s) {
        Put<std::uint32_t>(static_cast<std::uint32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    std::vector<std::uint8_t> bytes;
};

[[noreturn]] void Damaged(const std::string& why) { throw UndoError(msg::UndoFileDamaged(why)); }

template <DiskInteger T>
T Take(ByteReader& r, const char* what) {
    T v{};
    if (!r.Read(v)) Damaged(std::string("it ends inside ") + what);
    return v;
}

std::span<const std::uint8_t> TakeBytes(ByteReader& r, std::size_t count, const char* what) {
    const auto slice = r.Slice(r.Position(), count);
    if (!slice) Damaged(std::string("it ends inside ") + what);
    r.Skip(count);
    return *slice;
}

std::string TakeText(ByteReader& r, const char* what) {
    const auto n = Take<std::uint32_t>(r, what);
    if (n > kMaxText) Damaged(std::string(what) + " is too long");
    const auto b = TakeBytes(r, n, what);
    return std::string(b.begin(), b.end());
}

void SyncFolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

std::string SystemError() { return std::strerror(errno); }

// One volume held for the undo: opened for writing with the exclusive lock.
struct HeldVolume {
    explicit HeldVolume(const std::string& path) {
        try {
            opened = OpenFileForAccess(path, FileAccess::ReadWriteDenyWrite);
        } catch (const FileOpenError& e) {
            throw UndoError(msg::UndoRefusedFileHeld(path, e.what()));
        }
    }
    ~HeldVolume() {
        if (opened.fd >= 0) ::close(opened.fd);
    }
    HeldVolume(const HeldVolume&) = delete;
    HeldVolume& operator=(const HeldVolume&) = delete;
    OpenedFile opened;
};

// The CRC of the page now at the entry's place; nothing when the file no longer reaches it.
std::optional<std::uint32_t> CurrentCrc(int fd, const UndoEntry& entry, std::uint32_t pageSize) {
    std::vector<std::uint8_t> now(pageSize);
    std::size_t done = 0;
    if (!ReadFully(fd, now.data(), now.size(), static_cast<long long>(entry.localPage) * pageSize, done)) {
        return std::nullopt;
    }
    return Crc32(now);
}

}  // namespace

std::vector<std::uint8_t> EncodeUndoJournal(const UndoJournal& journal) {
    Writer w;
    w.PutBytes({reinterpret_cast<const std::uint8_t*>(kMagic), sizeof(kMagic)});
    w.Put<std::uint32_t>(kFormatVersion);
    w.Put<std::uint32_t>(journal.pageSize);
    w.Put<std::int64_t>(journal.createdUnix);
    w.PutText(journal.what);
    w.Put<std::uint32_t>(static_cast<std::uint32_t>(journal.volumes.size()));
    for (const auto& v : journal.volumes) {
        w.PutText(v.path);
        w.Put<std::uint64_t>(v.sizeBefore);
    }
    w.Put<std::uint32_t>(static_cast<std::uint32_t>(journal.entries.size()));
    for (const auto& e : journal.entries) {
        w.Put<std::uint32_t>(e.volume);
        w.Put<std::uint32_t>(e.localPage);
        w.Put<std::uint32_t>(e.globalPage);
        w.Put<std::uint8_t>(e.existed ? 1 : 0);
        w.Put<std::uint32_t>(e.crcBefore);
        w.Put<std::uint32_t>(e.crcAfter);
        std::vector<std::uint8_t> page(journal.pageSize, 0);
        std::copy_n(e.before.begin(), std::min<std::size_t>(e.before.size(), page.size()), page.begin());
        w.PutBytes(page);
    }
    const std::uint32_t crc = Crc32(w.bytes);
    w.Put<std::uint32_t>(crc);
    w.PutBytes({reinterpret_cast<const std::uint8_t*>(kTrailer), sizeof(kTrailer)});
    return std::move(w.bytes);
}

UndoJournal DecodeUndoJournal(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kTail = sizeof(std::uint32_t) + sizeof(kTrailer);
    if (bytes.size() < sizeof(kMagic) + kTail || !std::equal(kMagic, kMagic + sizeof(kMagic), bytes.begin())) {
        Damaged("it is not an undo file of this program");
    }
    const auto body = bytes.first(bytes.size() - kTail);
    if (!std::equal(kTrailer, kTrailer + sizeof(kTrailer), bytes.end() - sizeof(kTrailer))) {
        Damaged("it was not written to its end");
    }
    if (DecodeLE<std::uint32_t>(bytes.data() + body.size()) != Crc32(body)) Damaged("its checksum does not match");

    ByteReader r(body);
    r.Skip(sizeof(kMagic));
    UndoJournal j;
    if (Take<std::uint32_t>(r, "the version") != kFormatVersion) Damaged("it was written by another version");
    j.pageSize = Take<std::uint32_t>(r, "the page size");
    if (j.pageSize == 0 || j.pageSize > kMaxPageSize) Damaged("its page size is impossible");
    j.createdUnix = Take<std::int64_t>(r, "the time");
    j.what = TakeText(r, "the run's name");
    const auto volumes = Take<std::uint32_t>(r, "the volume count");
    if (volumes == 0 || volumes > kMaxVolumes) Damaged("its volume count is impossible");
    for (std::uint32_t k = 0; k < volumes; ++k) {
        UndoVolume v;
        v.path = TakeText(r, "a volume name");
        v.sizeBefore = Take<std::uint64_t>(r, "a volume size");
        j.volumes.push_back(std::move(v));
    }
    const auto entries = Take<std::uint32_t>(r, "the page count");
    const std::size_t entrySize = 4 + 4 + 4 + 1 + 4 + 4 + j.pageSize;
    if (entries > (body.size() - r.Position()) / entrySize) Damaged("it holds fewer pages than it says");
    j.entries.reserve(entries);
    for (std::uint32_t k = 0; k < entries; ++k) {
        UndoEntry e;
        e.volume = Take<std::uint32_t>(r, "a page entry");
        e.localPage = Take<std::uint32_t>(r, "a page entry");
        e.globalPage = Take<std::uint32_t>(r, "a page entry");
        e.existed = Take<std::uint8_t>(r, "a page entry") != 0;
        e.crcBefore = Take<std::uint32_t>(r, "a page entry");
        e.crcAfter = Take<std::uint32_t>(r, "a page entry");
        const auto page = TakeBytes(r, j.pageSize, "a page image");
        if (e.volume >= volumes) Damaged("a page names a volume it does not list");
        if (e.existed && Crc32(page) != e.crcBefore) Damaged("a page image does not match its checksum");
        e.before.assign(page.begin(), page.end());
        j.entries.push_back(std::move(e));
    }
    if (r.Position() != body.size()) Damaged("it holds more than it says");
    return j;
}

std::string UndoJournalPath(const std::string& firstVolume, int number) {
    return firstVolume + ".korvandel-undo." + std::to_string(number);
}

std::vector<int> UndoJournalNumbers(const std::string& firstVolume) {
    namespace fs = std::filesystem;
    const fs::path first(firstVolume);
    const std::string prefix = first.filename().string() + ".korvandel-undo.";
    std::vector<int> numbers;
    std::error_code ec;
    const fs::path folder = first.has_parent_path() ? first.parent_path() : fs::path(".");
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        const std::string rest = name.substr(prefix.size());
        if (rest.empty() || rest.size() > 9 || !std::all_of(rest.begin(), rest.end(), ::isdigit)) continue;
        numbers.push_back(std::stoi(rest));
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

void WriteUndoJournal(const std::string& path, const UndoJournal& journal) {
    const std::vector<std::uint8_t> bytes = EncodeUndoJournal(journal);
    const std::string part = path + ".part";
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw UndoError(msg::CantWriteUndoFile(path, SystemError()));
    const bool written = WriteFully(fd, bytes.data(), bytes.size(), 0) && ::fsync(fd) == 0;
    const std::string cause = written ? std::string() : SystemError();
    ::close(fd);
    if (!written || ::rename(part.c_str(), path.c_str()) != 0) {
        const std::string why = written ? SystemError() : cause;
        ::unlink(part.c_str());
        throw UndoError(msg::CantWriteUndoFile(path, why));
    }
    SyncFolderOf(path);
}

UndoPlan PlanUndo(const std::vector<std::string>& volumes) {
    if (volumes.empty()) throw UndoError(msg::kNoUndoFile);
    const auto numbers = UndoJournalNumbers(volumes.front());
    if (numbers.empty()) throw UndoError(msg::kNoUndoFile);
    UndoPlan plan;
    plan.path = UndoJournalPath(volumes.front(), numbers.back());
    std::error_code ec;
    const auto size = std::filesystem::file_size(plan.path, ec);
    if (ec || size > kMaxJournalBytes) throw UndoError(msg::UndoFileDamaged("it can not be read"));
    std::ifstream in(plan.path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) throw UndoError(msg::UndoFileDamaged("it can not be read"));
    plan.journal = DecodeUndoJournal(bytes);
    if (plan.journal.volumes.size() != volumes.size()) {
        throw UndoError(msg::UndoVolumeCountDiffers(plan.journal.volumes.size(), volumes.size()));
    }
    for (std::size_t k = 0; k < volumes.size(); ++k) {
        const int fd = ::open(volumes[k].c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw UndoError(msg::CantOpenDatabaseFile(volumes[k], SystemError()));
        for (const auto& e : plan.journal.entries) {
            if (e.volume != k) continue;
            const auto crc = CurrentCrc(fd, e, plan.journal.pageSize);
            if (!crc || *crc != e.crcAfter) ++plan.changedSince;
        }
        ::close(fd);
    }
    return plan;
}

std::size_t ApplyUndo(const std::vector<std::string>& volumes, bool force) {
    std::vector<std::unique_ptr<HeldVolume>> held;
    for (const auto& v : volumes) held.push_back(std::make_unique<HeldVolume>(v));
    const UndoPlan plan = PlanUndo(volumes);
    if (plan.changedSince > 0 && !force) throw UndoError(msg::UndoPagesChanged(plan.changedSince));
    const std::uint32_t pageSize = plan.journal.pageSize;
    for (const auto& e : plan.journal.entries) {
        if (!e.existed) continue;
        const int fd = held[e.volume]->opened.fd;
        if (!WriteFully(fd, e.before.data(), pageSize, static_cast<long long>(e.localPage) * pageSize)) {
            throw UndoError(msg::UndoWriteFailed(volumes[e.volume], e.globalPage, SystemError()));
        }
    }
    for (std::size_t k = 0; k < held.size(); ++k) {
        const int fd = held[k]->opened.fd;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > plan.journal.volumes[k].sizeBefore &&
            ::ftruncate(fd, static_cast<off_t>(plan.journal.volumes[k].sizeBefore)) != 0) {
            throw UndoError(msg::UndoWriteFailed(volumes[k], 0, SystemError()));
        }
        if (::fsync(fd) != 0) throw UndoError(msg::UndoWriteFailed(volumes[k], 0, SystemError()));
    }
    ::unlink(plan.path.c_str());
    SyncFolderOf(plan.path);
    return plan.journal.entries.size();
}

}  // namespace korvandel
