/*
 * Keeps the run's log file. Create makes the folders, opens and truncates the file, takes an
 * exclusive lock on it and writes the banner. Write turns each message into a numbered,
 * time-stamped line under the mutex and hands it to WriteRaw, which finishes partial writes. A
 * Discarding log has no descriptor, so WriteRaw drops every line while Write still numbers them
 * and keeps the last message.
 */
#include "logger.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "build_info.h"
#include "date_time.h"
#include "errors.h"
#include "messages.h"
#include "text_utils.h"
#include "ui_services.h"

namespace korvandel {

const char* LogKindPrefix(LogKind kind) {
    switch (kind) {
        case LogKind::Error: return msg::kPrefixError;
        case LogKind::Warning: return msg::kPrefixWarning;
        case LogKind::Info: return msg::kPrefixInfo;
        case LogKind::ExportError: return msg::kPrefixExportError;
        case LogKind::ExportInfo: return msg::kPrefixExportInfo;
        case LogKind::ExportWarning: return msg::kPrefixExportWarning;
        case LogKind::DebugInfo: return msg::kPrefixDebugInfo;
    }
    // Reached only by a value outside the enumerators.
    return "";
}

std::string VersionText() {
    return std::string(" ") + KORVANDEL_PRODUCT_NAME + ":" + "Version " + KORVANDEL_VERSION + " " +
           KORVANDEL_BUILD_KIND + " " + KORVANDEL_COPYRIGHT;
}

namespace {

// The date and time of the banner in the user's own short date and long time format.
std::string LocalDateTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[128] = {};
    // An empty locale name takes LC_TIME from the environment; without it, strftime uses the
    // current C locale.
    locale_t userLocale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (userLocale != static_cast<locale_t>(0)) {
        strftime_l(text, sizeof text, "%x %X", &local, userLocale);
        freelocale(userLocale);
    } else {
        std::strftime(text, sizeof text, "%x %X", &local);
    }
    return text;
}

[[noreturn]] void FailCreate(const std::string& fileName, const std::string& systemMessage, UiServices* ui) {
    const std::string text = msg::CantCreateLogFile(fileName, systemMessage);
    // The box is shown before throwing, so the user sees the reason even when the caller only
    // catches.
    if (ui) ui->ErrorBox(text, msg::kAppTitle);
    throw KorvandelError(text);
}

}  // namespace

std::unique_ptr<TLogger2> TLogger2::Create(const std::string& fileName, UiServices* ui) {
    std::error_code ec;
    const std::filesystem::path path(fileName);
    // A bare file name has no parent and is opened in the current folder.
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) FailCreate(fileName, ec.message(), ui);
    }
    // Truncated, so that a named file given again on the command line holds this run alone.
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) FailCreate(fileName, std::strerror(errno), ui);
    // Non-blocking: a second process on the same file fails at once, and closing the descriptor in
    // the destructor releases the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const std::string reason = std::strerror(errno);
        ::close(fd);
        FailCreate(fileName, reason, ui);
    }
    std::unique_ptr<TLogger2> log(new TLogger2(fileName, fd));
    // Goes through WriteRaw, so the banner has no number or prefix and does not count as the last
    // message.
    log->WriteRaw(msg::Banner(VersionText(), LocalDateTimeText()));
    return log;
}

std::unique_ptr<TLogger2> TLogger2::Discarding() { return std::unique_ptr<TLogger2>(new TLogger2("", -1)); }

TLogger2::TLogger2(std::string fileName, int fd) : fileName_(std::move(fileName)), fd_(fd) {}

TLogger2::~TLogger2() {
    if (fd_ >= 0) ::close(fd_);
}

std::int64_t TLogger2::LineCount() const {
    std::lock_guard guard(lock_);
    return lineCounter_;
}

void TLogger2::SetLineCounterForTest(std::int64_t value) {
    std::lock_guard guard(lock_);
    lineCounter_ = value;
}

void TLogger2::Write(LogKind kind, const std::string& message) {
    std::lock_guard guard(lock_);
    // Only consecutive repeats are dropped, and the kind is not compared: an Error followed by a
    // Warning with the same text writes one line.
    if (message == lastMessage_) return;
    lastMessage_ = message;
    const std::string body = TrimControl(std::string(LogKindPrefix(kind)) + TrimControl(message));
    // At the largest value the counter goes back to 0 instead of overflowing, so that line is
    // numbered 0.
    lineCounter_ = lineCounter_ == std::numeric_limits<std::int64_t>::max() ? 0 : lineCounter_ + 1;
    const DateTime now = DateTime::Now();
    const std::string line = fmt::format("[{}] {}:{}:{}.{} {}\r\n", lineCounter_, PadNumber(now.hour, 2),
                                         PadNumber(now.minute, 2), PadNumber(now.second, 2),
                                         PadNumber(now.millisecond, 3), body);
    WriteRaw(line);
}

void TLogger2::WriteRaw(const std::string& text) {
    if (fd_ < 0) return;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes may leave errno at 0, so EIO is reported instead.
        if (n <= 0) throw std::system_error(errno ? errno : EIO, std::generic_category(), "log write");
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace korvandel
