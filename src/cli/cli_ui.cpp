/*
 * Implements the user-interface services for the command line. Status and progress are drawn on
 * one stderr line only when stderr is a terminal; lineDirty_ marks that line as unfinished, and
 * other output first wipes it with a carriage return and an erase-line sequence. Choices come from
 * the flags in CliAnswers, and a choice with no answer throws UnansweredChoice naming the flag to
 * pass.
 */
#include "cli/cli_ui.h"

#include <unistd.h>

#include <cstdio>

#include "cli/messages.h"
#include "common/errors.h"
#include "common/text_utils.h"
#include "storage/gdb_file.h"
#include "storage/messages.h"
#include "storage/ods.h"

namespace korvandel::cli {

CliUiServices::CliUiServices(CliAnswers answers) : answers_(answers), terminal_(::isatty(STDERR_FILENO) == 1) {}

// Wipes a progress line left behind, so the shell prompt does not start on it.
CliUiServices::~CliUiServices() { ClearLine(); }

void CliUiServices::ClearLine() {
    if (lineDirty_) std::fputs("\r\033[K", stderr);
    lineDirty_ = false;
}

void CliUiServices::SetStatusText(const std::string& text) {
    status_ = ToUnixLineBreaks(text);
    if (!terminal_) return;
    ClearLine();
    std::fputs(status_.c_str(), stderr);
    lineDirty_ = true;
}

void CliUiServices::ShowProgress(int percent) {
    if (!terminal_) return;
    ClearLine();
    // Percent 7 with status "Reading" draws "[  7%] Reading" with no newline, so the next draw
    // overwrites it.
    std::fprintf(stderr, "[%3d%%] %s", percent, status_.c_str());
    lineDirty_ = true;
}

void CliUiServices::ResetProgress() { ClearLine(); }

std::optional<OdsVersion> CliUiServices::ChooseOds(OdsVersion current, const DetectedChoice& detected) {
    if (answers_.ods) return answers_.ods;
    const std::string message = DescribeOdsRequest(current, detected).message;
    if (answers_.odsAuto) {
        // With --ods auto a detected version is taken; if nothing was detected, it throws and
        // names the flag to give instead.
        if (detected.found) return detected.value;
        throw UnansweredChoice(msg::cli::NothingDetected(message, "--ods VERSION"));
    }
    throw UnansweredChoice(msg::cli::UnansweredOds(message, detected.found));
}

std::optional<std::uint32_t> CliUiServices::ChoosePageSize(std::uint32_t pageSizeRead, bool ask, const DetectedChoice& detected) {
    if (answers_.pageSize) {
        // Recorded so the caller can tell that a page size from a flag, given or detected, was
        // used.
        pageSizeAnswerUsed_ = true;
        return answers_.pageSize;
    }
    const std::string message = DescribePageSizeRequest(pageSizeRead, ask, detected).message;
    if (answers_.pageSizeAuto) {
        if (detected.found) {
            pageSizeAnswerUsed_ = true;
            return static_cast<std::uint32_t>(detected.value);
        }
        throw UnansweredChoice(msg::cli::NothingDetected(message, "--page-size N"));
    }
    throw UnansweredChoice(msg::cli::UnansweredPageSize(message, detected.found));
}

bool CliUiServices::Question(const std::string& text, const std::string&) {
    // --yes answers every question with yes; without it, any question stops the run.
    if (answers_.yes) return true;
    throw UnansweredChoice(msg::cli::UnansweredQuestion(text));
}

std::optional<std::string> CliUiServices::ChooseFile(const FileChoice& choice) {
    throw UnansweredChoice(msg::cli::UnansweredFile(choice.title));
}

void CliUiServices::DirectFixLine(const std::string& line, const std::optional<std::string>&) {
    // Kept even when quiet, so the lines can still be read back through DirectFixLines after the
    // run.
    directFixLines_.push_back(line);
    if (directFixQuiet_) return;
    ClearLine();
    std::printf("%s\n", ToUnixLineBreaks(line).c_str());
}

void CliUiServices::DirectFixEstimate(const std::string& text) { directFixEstimates_.push_back(text); }

void CliUiServices::ShowText(const std::string&, const std::string& text) {
    ClearLine();
    // Written as given: no line-break conversion and no newline added.
    std::fputs(text.c_str(), stdout);
}

void CliUiServices::ErrorBox(const std::string& text, const std::string&) {
    ClearLine();
    std::fprintf(stderr, "error: %s\n", ToUnixLineBreaks(text).c_str());
}

void CliUiServices::InfoBox(const std::string& text, const std::string&) {
    ClearLine();
    std::fprintf(stderr, "%s\n", ToUnixLineBreaks(text).c_str());
}

}  // namespace korvandel::cli
