/*
 * Writes, reads and applies undo files. Each file holds a header (magic, format version, page
 * size, time, run name, each volume's path and size before the run, entry count), then fixed-size
 * entries of a 21-byte head and one page image, then a CRC-32 of all that and an eight-byte
 * trailer. UndoJournalWriter streams this through a buffer into a temporary file that Finish
 * renames into place. Every read goes through BodySource, which chains the checksum and never
 * takes more than the body holds. PlanUndo and ApplyUndo open the newest numbered file beside the
 * first volume with JournalFile, which checks the whole file before ForEach reads its entries a
 * second time, and they compare each page on disk with what the run wrote.
 */
#include "undo_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "common/crc32.h"
#include "storage/byte_reader.h"
#include "storage/file_access.h"
#include "storage/messages.h"

namespace korvandel {

namespace {

constexpr std::uint8_t kMagic[8] = {'K', 'V', 'U', 'N', 'D', 'O', '0', '1'};
constexpr std::uint8_t kTrailer[8] = {'K', 'V', 'U', 'N', 'D', 'O', 'E', 'N'};
// Twelve bytes: the 4-byte checksum at the tail's start and the trailer at offset 4, the order
// CheckTail reads them in.
constexpr std::size_t kTail = sizeof(std::uint32_t) + sizeof(kTrailer);  // the checksum and the trailer
constexpr std::uint32_t kFormatVersion = 1;
constexpr std::uint32_t kMaxPageSize = 65536;
constexpr std::uint32_t kMaxVolumes = 4096;
constexpr std::uint32_t kMaxText = 65536;
// Volume, local page, global page, the one-byte existed flag and both checksums make 21 bytes, so
// with a 4096-byte page every entry takes exactly 4117 bytes.
constexpr std::size_t kEntryHead = 4 + 4 + 4 + 1 + 4 + 4;
// Put flushes once the buffer reaches 1 MiB, so the writer holds at most about that much plus one
// entry in memory.
constexpr std::size_t kWriteBuffer = std::size_t{1} << 20;

std::string SystemError() { return std::strerror(errno); }

[[noreturn]] void Damaged(const std::string& why) { throw UndoError(msg::UndoFileDamaged(why)); }

// --- encoding ---------------------------------------------------------------------------------------------

template <DiskInteger T>
void Append(std::vector<std::uint8_t>& out, T v) {
    std::uint8_t b[sizeof(T)];
    EncodeLE<T>(b, v);
    out.insert(out.end(), b, b + sizeof(T));
}

void AppendText(std::vector<std::uint8_t>& out, const std::string& s) {
    // A 32-bit length, then the bytes with no terminator; TakeText refuses lengths above kMaxText
    // when reading back.
    Append<std::uint32_t>(out, static_cast<std::uint32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

// The field order here must match TakeHeader's exactly; the entry count is passed separately
// because the writer announces it before any entry exists.
std::vector<std::uint8_t> HeaderBytes(const UndoJournal& j, std::uint32_t entryCount) {
    std::vector<std::uint8_t> out(kMagic, kMagic + sizeof(kMagic));
    Append<std::uint32_t>(out, kFormatVersion);
    Append<std::uint32_t>(out, j.pageSize);
    Append<std::int64_t>(out, j.createdUnix);
    AppendText(out, j.what);
    Append<std::uint32_t>(out, static_cast<std::uint32_t>(j.volumes.size()));
    for (const auto& v : j.volumes) {
        AppendText(out, v.path);
        Append<std::uint64_t>(out, v.sizeBefore);
    }
    Append<std::uint32_t>(out, entryCount);
    return out;
}

// The entry's head and its page, zeros where the run added the page.
std::vector<std::uint8_t> EntryBytes(const UndoEntry& e, std::span<const std::uint8_t> before, std::uint32_t pageSize) {
    std::vector<std::uint8_t> out;
    out.reserve(kEntryHead + pageSize);
    Append<std::uint32_t>(out, e.volume);
    Append<std::uint32_t>(out, e.localPage);
    Append<std::uint32_t>(out, e.globalPage);
    Append<std::uint8_t>(out, e.existed ? 1 : 0);
    Append<std::uint32_t>(out, e.crcBefore);
    Append<std::uint32_t>(out, e.crcAfter);
    // At most one page of before is copied and the rest is padded with zeros, so an empty before
    // (a page the run adds) becomes an all-zero image. Every entry is therefore exactly kEntryHead
    // + pageSize bytes, the size TakeHeader checks the body against.
    const std::size_t n = std::min<std::size_t>(before.size(), pageSize);
    out.insert(out.end(), before.begin(), before.begin() + static_cast<std::ptrdiff_t>(n));
    out.resize(kEntryHead + pageSize, 0);
    return out;
}

std::vector<std::uint8_t> TailBytes(std::uint32_t crc) {
    std::vector<std::uint8_t> out;
    Append<std::uint32_t>(out, crc);
    out.insert(out.end(), kTrailer, kTrailer + sizeof(kTrailer));
    return out;
}

// --- decoding -----------------------------------------------------------------------------------------------

// The body of an undo file (all but its checksum and trailer), read in order; keeps the running checksum.
class BodySource {
public:
    virtual ~BodySource() = default;
    // count bytes into out; false at the end of the body.
    bool Take(std::uint8_t* out, std::size_t count) {
        // When fewer bytes are left than asked, it returns false without reading, so the caller
        // chooses the message; a failed read while the bytes are still due is damage.
        if (count > left_) return false;
        if (!Read(out, count)) Damaged("it can not be read");
        // Chained over every byte taken, in file order, so once the whole body is consumed Crc()
        // equals what the writer computed in Put.
        crc_ = Crc32({out, count}, crc_);
        left_ -= count;
        return true;
    }
    std::uint64_t Left() const { return left_; }
    std::uint32_t Crc() const { return crc_; }

protected:
    explicit BodySource(std::uint64_t bodySize) : left_(bodySize) {}
    virtual bool Read(std::uint8_t* out, std::size_t count) = 0;

private:
    std::uint64_t left_;
    std::uint32_t crc_ = 0;
};

class MemorySource : public BodySource {
public:
    explicit MemorySource(std::span<const std::uint8_t> body) : BodySource(body.size()), body_(body) {}

protected:
    bool Read(std::uint8_t* out, std::size_t count) override {
        // The left_ check in Take keeps at_ + count inside body_.
        std::copy_n(body_.begin() + static_cast<std::ptrdiff_t>(at_), count, out);
        at_ += count;
        return true;
    }

private:
    std::span<const std::uint8_t> body_;
    std::size_t at_ = 0;
};

class FileSource : public BodySource {
public:
    FileSource(int fd, std::uint64_t bodySize) : BodySource(bodySize), fd_(fd) {}

protected:
    bool Read(std::uint8_t* out, std::size_t count) override {
        std::size_t done = 0;
        // Passes the source's own offset, at_, which then advances by the bytes actually read.
        const bool ok = ReadFully(fd_, out, count, static_cast<long long>(at_), done);
        at_ += done;
        return ok;
    }

private:
    int fd_;
    std::uint64_t at_ = 0;
};

template <DiskInteger T>
T Take(BodySource& s, const char* what) {
    std::uint8_t b[sizeof(T)];
    if (!s.Take(b, sizeof(T))) Damaged(std::string("it ends inside ") + what);
    return DecodeLE<T>(b);
}

std::string TakeText(BodySource& s, const char* what) {
    const auto n = Take<std::uint32_t>(s, what);
    // The bound is checked before the string is allocated, so a damaged length can not ask for a
    // huge allocation.
    if (n > kMaxText) Damaged(std::string(what) + " is too long");
    std::string text(n, '\0');
    if (!s.Take(reinterpret_cast<std::uint8_t*>(text.data()), n)) Damaged(std::string("it ends inside ") + what);
    return text;
}

// Reads the header; returns the number of entries, bounded by what the body still holds.
std::uint32_t TakeHeader(BodySource& s, UndoJournal& j) {
    std::uint8_t magic[sizeof(kMagic)];
    if (!s.Take(magic, sizeof(magic)) || !std::equal(magic, magic + sizeof(magic), kMagic)) {
        Damaged("it is not an undo file of this program");
    }
    if (Take<std::uint32_t>(s, "the version") != kFormatVersion) Damaged("it was written by another version");
    j.pageSize = Take<std::uint32_t>(s, "the page size");
    // The page size sizes every entry and buffer below, so it is bounded to 1..65536 before any
    // use.
    if (j.pageSize == 0 || j.pageSize > kMaxPageSize) Damaged("its page size is impossible");
    j.createdUnix = Take<std::int64_t>(s, "the time");
    j.what = TakeText(s, "the run's name");
    const auto volumes = Take<std::uint32_t>(s, "the volume count");
    // Zero volumes can not match a database, and the cap bounds the loop before any name is read.
    if (volumes == 0 || volumes > kMaxVolumes) Damaged("its volume count is impossible");
    j.volumes.clear();
    for (std::uint32_t k = 0; k < volumes; ++k) {
        UndoVolume v;
        v.path = TakeText(s, "a volume name");
        v.sizeBefore = Take<std::uint64_t>(s, "a volume size");
        j.volumes.push_back(std::move(v));
    }
    const auto entries = Take<std::uint32_t>(s, "the page count");
    // The rest of the body must hold exactly that many full entries: 3 entries at page size 4096
    // need 3 × 4117 = 12351 bytes. This bounds the count by the file's real size before any entry
    // loop runs.
    if (s.Left() != static_cast<std::uint64_t>(entries) * (kEntryHead + j.pageSize)) Damaged("it does not hold the pages it says");
    return entries;
}

void TakeEntry(BodySource& s, const UndoJournal& j, UndoEntry& e) {
    e.volume = Take<std::uint32_t>(s, "a page entry");
    e.localPage = Take<std::uint32_t>(s, "a page entry");
    e.globalPage = Take<std::uint32_t>(s, "a page entry");
    e.existed = Take<std::uint8_t>(s, "a page entry") != 0;
    e.crcBefore = Take<std::uint32_t>(s, "a page entry");
    e.crcAfter = Take<std::uint32_t>(s, "a page entry");
    // resize keeps the allocation when e is reused across a loop, as Check and ForEach do.
    e.before.resize(j.pageSize);
    if (!s.Take(e.before.data(), j.pageSize)) Damaged("it ends inside a page image");
    // The volume index and checksum are checked only after the whole entry is taken, so the
    // running checksum stays in step; images of added pages are not checked against crcBefore.
    if (e.volume >= j.volumes.size()) Damaged("a page names a volume it does not list");
    if (e.existed && Crc32(e.before) != e.crcBefore) Damaged("a page image does not match its checksum");
}

// Checks the trailer and the checksum of a whole file: stored is the tail's checksum.
void CheckTail(std::span<const std::uint8_t> tail, std::uint32_t computed) {
    // A missing trailer means the writer stopped before Finish, which is told apart from a
    // checksum that does not match.
    if (!std::equal(kTrailer, kTrailer + sizeof(kTrailer), tail.begin() + 4)) Damaged("it was not written to its end");
    if (DecodeLE<std::uint32_t>(tail.data()) != computed) Damaged("its checksum does not match");
}

void SyncFolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // Syncs the folder (the current one for a bare file name) so that a rename or unlink in it
    // survives a crash; a folder that can not be opened is passed over.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// An undo file opened for reading: its header, and its entries read in order on demand. The whole file
// is read once first, so that nothing is taken from a file whose checksum does not match.
class JournalFile {
public:
    explicit JournalFile(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) Damaged("it can not be read (" + SystemError() + ")");
        // A refused file must not keep its descriptor: the constructor does not finish.
        try {
            Check();
        } catch (...) {
            ::close(fd_);
            fd_ = -1;
            throw;
        }
    }
    void Check() {
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || st.st_size < static_cast<off_t>(kTail)) Damaged("it is not an undo file of this program");
        // The tail is the last kTail bytes; body_ is everything before it.
        body_ = static_cast<std::uint64_t>(st.st_size) - kTail;
        std::uint8_t tail[kTail];
        std::size_t done = 0;
        if (!ReadFully(fd_, tail, kTail, static_cast<long long>(body_), done)) Damaged("it can not be read");
        // A separate source reads the body from offset 0; entries are taken into one reused e and
        // dropped, and only the header is kept in journal_.
        FileSource check(fd_, body_);
        entries_ = TakeHeader(check, journal_);
        UndoEntry e;
        for (std::uint32_t k = 0; k < entries_; ++k) TakeEntry(check, journal_, e);
        // Because TakeHeader demanded an exact body size, every body byte has been checksummed by
        // this point.
        CheckTail({tail, kTail}, check.Crc());
    }
    ~JournalFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    const UndoJournal& Journal() const { return journal_; }
    std::uint32_t Entries() const { return entries_; }
    // Reads the file again from the start, checking each entry's volume and image checksum anew;
    // the entry passed to visit is reused, so a visitor must copy whatever it keeps.
    void ForEach(const std::function<void(const UndoEntry&)>& visit) const {
        FileSource s(fd_, body_);
        UndoJournal header;
        TakeHeader(s, header);
        UndoEntry e;
        for (std::uint32_t k = 0; k < entries_; ++k) {
            TakeEntry(s, journal_, e);
            visit(e);
        }
    }

private:
    int fd_ = -1;
    std::uint64_t body_ = 0;
    UndoJournal journal_;
    std::uint32_t entries_ = 0;
};

// One volume held for the undo: opened for writing with the exclusive lock.
struct HeldVolume {
    explicit HeldVolume(const std::string& path) {
        try {
            // Held with others denied writing for the life of the object; an open failure becomes
            // an UndoError naming the volume.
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

// Only the first volume's folder is searched; UndoJournalNumbers returns the numbers ascending, so
// back() is the newest.
std::string NewestJournal(const std::vector<std::string>& volumes) {
    if (volumes.empty()) throw UndoError(msg::kNoUndoFile);
    const auto numbers = UndoJournalNumbers(volumes.front());
    if (numbers.empty()) throw UndoError(msg::kNoUndoFile);
    return UndoJournalPath(volumes.front(), numbers.back());
}

// Pages that no longer hold what the run wrote.
std::size_t ChangedSince(const JournalFile& file, const std::vector<std::string>& volumes) {
    std::vector<int> fds;
    for (const auto& v : volumes) {
        const int fd = ::open(v.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            // Descriptors opened so far are closed before throwing.
            for (const int open : fds) ::close(open);
            throw UndoError(msg::CantOpenDatabaseFile(v, SystemError()));
        }
        fds.push_back(fd);
    }
    std::size_t changed = 0;
    const std::uint32_t pageSize = file.Journal().pageSize;
    std::vector<std::uint8_t> now(pageSize);
    file.ForEach([&](const UndoEntry& e) {
        std::size_t done = 0;
        // The offset is widened before multiplying: local page 3 at page size 8192 reads from
        // 24576. A short read, as for a page past a volume's current end, counts as changed, as
        // does a checksum differing from crcAfter.
        const bool read = ReadFully(fds[e.volume], now.data(), pageSize, static_cast<long long>(e.localPage) * pageSize, done);
        if (!read || Crc32(now) != e.crcAfter) ++changed;
    });
    for (const int fd : fds) ::close(fd);
    return changed;
}

}  // namespace

std::vector<std::uint8_t> EncodeUndoJournal(const UndoJournal& journal) {
    std::vector<std::uint8_t> out = HeaderBytes(journal, static_cast<std::uint32_t>(journal.entries.size()));
    for (const auto& e : journal.entries) {
        const auto entry = EntryBytes(e, e.before, journal.pageSize);
        out.insert(out.end(), entry.begin(), entry.end());
    }
    // The checksum covers the header and the entries; the tail is appended after it.
    const auto tail = TailBytes(Crc32(out));
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

UndoJournal DecodeUndoJournal(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kTail) Damaged("it is not an undo file of this program");
    // The source sees all but the tail, matching what the checksum covers.
    MemorySource s(bytes.first(bytes.size() - kTail));
    UndoJournal j;
    const std::uint32_t entries = TakeHeader(s, j);
    for (std::uint32_t k = 0; k < entries; ++k) {
        UndoEntry e;
        TakeEntry(s, j, e);
        j.entries.push_back(std::move(e));
    }
    CheckTail(bytes.last(kTail), s.Crc());
    return j;
}

std::string UndoJournalPath(const std::string& firstVolume, int number) {
    return firstVolume + ".korvandel-undo." + std::to_string(number);
}

std::vector<int> UndoJournalNumbers(const std::string& firstVolume) {
    namespace fs = std::filesystem;
    const fs::path first(firstVolume);
    // Only the file name forms the prefix, and files are listed in the volume's folder, or the
    // current one for a bare name.
    const std::string prefix = first.filename().string() + ".korvandel-undo.";
    std::vector<int> numbers;
    std::error_code ec;
    const fs::path folder = first.has_parent_path() ? first.parent_path() : fs::path(".");
    // A folder that can not be listed ends the scan with the numbers found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        const std::string rest = name.substr(prefix.size());
        // At most nine digits keeps stoi inside int: 999999999 is below 2147483647.
        if (rest.empty() || rest.size() > 9 || !std::all_of(rest.begin(), rest.end(), ::isdigit)) continue;
        numbers.push_back(std::stoi(rest));
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

UndoJournalWriter::UndoJournalWriter(const std::string& path, const UndoJournal& journal, std::uint32_t entryCount)
    : path_(path), part_(path + ".part"), pageSize_(journal.pageSize), expected_(entryCount) {
    // O_TRUNC overwrites a .part file already there, O_NOFOLLOW refuses a symbolic link under that
    // name, and 0600 leaves it to the owner.
    fd_ = ::open(part_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) throw UndoError(msg::CantWriteUndoFile(path_, SystemError()));
    buffer_.reserve(kWriteBuffer);
    // The header goes first with the announced count, which Add and Finish then hold the entries
    // to.
    Put(HeaderBytes(journal, entryCount));
}

UndoJournalWriter::~UndoJournalWriter() {
    if (fd_ >= 0) ::close(fd_);
    // Unless Finish renamed it, the partial file is removed, so an abandoned write leaves nothing
    // under either name.
    if (!finished_) ::unlink(part_.c_str());
}

void UndoJournalWriter::Put(std::span<const std::uint8_t> bytes) {
    // Every byte passed to Put joins the checksum; Finish adds the tail straight to buffer_ so
    // that the checksum does not cover itself.
    crc_ = Crc32(bytes, crc_);
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    if (buffer_.size() >= kWriteBuffer) Flush();
}

void UndoJournalWriter::Flush() {
    if (buffer_.empty()) return;
    // written_ is the file offset of the buffer's first byte, and it advances only after a full
    // write.
    if (!WriteFully(fd_, buffer_.data(), buffer_.size(), written_)) throw UndoError(msg::CantWriteUndoFile(path_, SystemError()));
    written_ += static_cast<std::int64_t>(buffer_.size());
    buffer_.clear();
}

void UndoJournalWriter::Add(const UndoEntry& entry, std::span<const std::uint8_t> before) {
    // Checked before counting, so a refused entry leaves added_ unchanged.
    if (added_ >= expected_) throw UndoError(msg::CantWriteUndoFile(path_, "more pages than announced"));
    ++added_;
    Put(EntryBytes(entry, before, pageSize_));
}

void UndoJournalWriter::Finish() {
    if (added_ != expected_) throw UndoError(msg::CantWriteUndoFile(path_, "fewer pages than announced"));
    const auto tail = TailBytes(crc_);
    buffer_.insert(buffer_.end(), tail.begin(), tail.end());
    // The order matters: the data is flushed and fsynced, closed, renamed over the final name,
    // then the folder is synced, so the final name appears only for a whole, durable file. A
    // failed rename leaves finished_ false, and the destructor removes the .part file.
    Flush();
    if (::fsync(fd_) != 0) throw UndoError(msg::CantWriteUndoFile(path_, SystemError()));
    ::close(fd_);
    fd_ = -1;
    if (::rename(part_.c_str(), path_.c_str()) != 0) throw UndoError(msg::CantWriteUndoFile(path_, SystemError()));
    finished_ = true;
    SyncFolderOf(path_);
}

UndoPlan PlanUndo(const std::vector<std::string>& volumes) {
    UndoPlan plan;
    plan.path = NewestJournal(volumes);
    // Constructing JournalFile checks the whole file; the plan keeps its header but none of its
    // entries.
    const JournalFile file(plan.path);
    plan.journal = file.Journal();
    plan.entryCount = file.Entries();
    // Volumes are matched by position, so their counts must agree.
    if (plan.journal.volumes.size() != volumes.size()) {
        throw UndoError(msg::UndoVolumeCountDiffers(plan.journal.volumes.size(), volumes.size()));
    }
    plan.changedSince = ChangedSince(file, volumes);
    return plan;
}

std::size_t ApplyUndo(const std::vector<std::string>& volumes, bool force) {
    std::vector<std::unique_ptr<HeldVolume>> held;
    // Every volume is locked before the journal is read and stays locked until return, on a throw
    // too, through the unique_ptr destructors.
    for (const auto& v : volumes) held.push_back(std::make_unique<HeldVolume>(v));
    const std::string path = NewestJournal(volumes);
    const JournalFile file(path);
    const UndoJournal& journal = file.Journal();
    if (journal.volumes.size() != volumes.size()) throw UndoError(msg::UndoVolumeCountDiffers(journal.volumes.size(), volumes.size()));
    // Counted through separate read-only descriptors while the locks are held.
    const std::size_t changed = ChangedSince(file, volumes);
    if (changed > 0 && !force) throw UndoError(msg::UndoPagesChanged(changed));
    const std::uint32_t pageSize = journal.pageSize;
    file.ForEach([&](const UndoEntry& e) {
        // Pages the run added are not written back; the truncation below removes them.
        if (!e.existed) return;
        const int fd = held[e.volume]->opened.fd;
        if (!WriteFully(fd, e.before.data(), pageSize, static_cast<long long>(e.localPage) * pageSize)) {
            throw UndoError(msg::UndoWriteFailed(volumes[e.volume], e.globalPage, SystemError()));
        }
    });
    for (std::size_t k = 0; k < held.size(); ++k) {
        const int fd = held[k]->opened.fd;
        struct stat st {};
        // A volume is cut only when it is longer than before the run; each one is then fsynced,
        // whether it was cut or not.
        if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > journal.volumes[k].sizeBefore &&
            ::ftruncate(fd, static_cast<off_t>(journal.volumes[k].sizeBefore)) != 0) {
            throw UndoError(msg::UndoWriteFailed(volumes[k], 0, SystemError()));
        }
        if (::fsync(fd) != 0) throw UndoError(msg::UndoWriteFailed(volumes[k], 0, SystemError()));
    }
    ::unlink(path.c_str());
    SyncFolderOf(path);
    return file.Entries();
}

}  // namespace korvandel
