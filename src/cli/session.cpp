/*
 * Registers the flags shared by every database command and turns them into a Session: the --ods
 * and --page-size answers, the application log, and the Context that hands log, terminal services,
 * options and header detector to the rest of the program. Members are built in declaration order,
 * so ParseAnswers runs while ui_ is built and can throw UsageError before any log file is made,
 * and context_ binds to log_, ui_ and options_ already built.
 */
#include "cli/session.h"

#include <charconv>
#include <cstdio>

#include "cli/messages.h"
#include "common/log_location.h"
#include "common/text_utils.h"
#include "storage/ods.h"

namespace korvandel::cli {

namespace {
constexpr const char* kAuto = "auto";
}  // namespace

void AddVolumeFlags(CLI::App& command, VolumeFlags& flags) {
    command.add_option("FILE", flags.files, "The volumes of one database, in order")->required();
    command.add_option("--ods", flags.ods, msg::cli::kOdsFlagHelp);
    command.add_option("--page-size", flags.pageSize, msg::cli::kPageSizeFlagHelp);
    command.add_flag("--ask", flags.ask, msg::cli::kAskFlagHelp);
    command.add_flag("--yes", flags.yes, msg::cli::kYesFlagHelp);
    command.add_flag("--json", flags.json, msg::cli::kJsonFlagHelp);
    command.add_option("--log", flags.logFile, msg::cli::kLogFlagHelp);
    command.add_option("--metadata", flags.metadata, msg::cli::kMetadataFlagHelp);
    command.add_option("--delta", flags.delta, msg::cli::kDeltaFlagHelp);
    // Only 1 or 3 pass the check; omitted, dialect stays 0.
    command.add_option("--source-dialect", flags.dialect, msg::cli::kDialectFlagHelp)->check(CLI::IsMember({1, 3}));
}

CliAnswers Session::ParseAnswers(const VolumeFlags& flags) {
    CliAnswers answers;
    answers.yes = flags.yes;
    // "auto" is matched exactly, so "AUTO" goes to ParseKnownOds.
    if (flags.ods == kAuto) {
        answers.odsAuto = true;
    } else if (!flags.ods.empty()) {
        answers.ods = ParseKnownOds(flags.ods);
        if (!answers.ods) throw UsageError(msg::cli::BadOdsValue(flags.ods));
    }
    if (flags.pageSize == kAuto) {
        answers.pageSizeAuto = true;
    } else if (!flags.pageSize.empty()) {
        std::uint32_t size = 0;
        const auto* end = flags.pageSize.data() + flags.pageSize.size();
        const auto [ptr, ec] = std::from_chars(flags.pageSize.data(), end, size);
        // The whole text must be a number the page-size check accepts: "4096" passes, "4096k"
        // fails on ptr != end, "3000" fails IsValidPageSize.
        if (ec != std::errc() || ptr != end || !IsValidPageSize(size)) {
            throw UsageError(msg::cli::BadPageSizeValue(flags.pageSize));
        }
        answers.pageSize = size;
    }
    return answers;
}

std::unique_ptr<TLogger2> Session::MakeLog(const std::string& programPath, const VolumeFlags& flags) {
    // The default log name is derived from the program path and the current time.
    const std::string logFile =
        flags.logFile.empty() ? DefaultLogFileName(programPath, DateTime::Now()) : flags.logFile;
    try {
        return TLogger2::Create(logFile, nullptr);
    } catch (const std::exception& e) {
        // Every subsystem writes to the log; without a file the run goes on with one that keeps nothing.
        std::fprintf(stderr, "%s\n", msg::cli::LogUnavailable(ToUnixLineBreaks(e.what())).c_str());
        return TLogger2::Discarding();
    }
}

Session::Session(const std::string& programPath, const VolumeFlags& flags)
    : ui_(ParseAnswers(flags)), log_(MakeLog(programPath, flags)), context_{*log_, ui_, options_} {
    ask_ = flags.ask;
    options_.invokeDialogOnDBOpen = flags.ask;
    options_.sourceDialect = flags.dialect;
    // A version named is forced on every volume; auto only answers the question where one is asked.
    if (!flags.ods.empty() && flags.ods != kAuto) forcedOds_ = *ParseKnownOds(flags.ods);
    // The detector is attached after construction because context_ is built before this body runs.
    context_.detector = &detector_;
}

}  // namespace korvandel::cli
