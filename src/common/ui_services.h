#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "ods_version.h"

namespace korvandel {

// A file the user is asked to pick: the dialog's title, its filter in the "Caption|*.a;*.b|..." form,
// the extension added to a bare name, and the file it starts on.
struct FileChoice {
    std::string title;
    std::string filter;
    std::string defaultExt;
    std::string current;
    bool save = false;  // a file to write, which need not exist yet
};

// What a file's own pages say about a choice its header can no longer answer: the value (an ODS or a page
// size) and the evidence for it. Not found when the pages tell nothing.
struct DetectedChoice {
    bool found = false;
    std::int64_t value = 0;
    std::string evidence;  // e.g. "page size 16384: 97 of 100 sampled pages agree"
};

// The percentage SetProgress shows for a position between two bounds given in either order.
int ProgressPercent(std::int64_t position, std::int64_t bound1, std::int64_t bound2);

// Everything the core asks of whoever drives it: the desktop window, the command line or a test.
// The core never talks to a window directly.
class UiServices {
public:
    virtual ~UiServices() = default;

    // --- status and progress -------------------------------------------------------------------
    virtual void SetStatusText(const std::string& text) = 0;
    // Shows a percentage 0..100 on the main progress bar.
    virtual void ShowProgress(int percent) = 0;
    virtual void ResetProgress() = 0;
    // Lets the front end process pending events so it stays responsive during a long loop.
    virtual void Pump() = 0;

    void SetProgress(std::int64_t position, std::int64_t bound1, std::int64_t bound2) {
        ShowProgress(ProgressPercent(position, bound1, bound2));
    }
    // For tight loops: updates the progress and pumps at most every 500 ms.
    void SetProgressThrottled(std::int64_t position, std::int64_t bound1, std::int64_t bound2);

    // The page census as it grows: the 16 page-kind counters and the page size (the Pages Summary).
    virtual void ShowCensus(const std::array<std::int32_t, 16>& /*counters*/, std::uint32_t /*pageSize*/) {}

    // --- the DirectFix log of the in-place diagnose and repair ------------------------------------------
    // One line of the log proper, already with its time; current: the text the one-line field shows from
    // now on, nothing to leave it as it is.
    virtual void DirectFixLine(const std::string& /*line*/, const std::optional<std::string>& /*current*/) {}
    // A short conclusion for the user, shown apart from the log.
    virtual void DirectFixEstimate(const std::string& /*text*/) {}
    // The item being worked on ("Processing PP#12"), empty to clear it.
    virtual void DirectFixCurrentItem(const std::string& /*text*/) {}
    // Progress of relation-level work in page numbers: position within 0..maximum; maximum 0 resets.
    virtual void DirectFixProgress(std::int64_t /*position*/, std::int64_t /*maximum*/) {}

    // --- the two notifications -------------------------------------------------------------------
    virtual void UpdateActions() {}
    virtual void ReloadLogView() {}

    // --- the wait window with its terminate request -------------------------------------------------
    // Showing the wait window always starts with the terminate request clear.
    void ShowWait(const std::string& title, bool withProgress, bool canTerminate);
    // Updates the wait window's bar only when the value changes.
    void SetWaitProgress(int value);
    // A new title for the open wait window; the terminate request stays as it is.
    void SetWaitTitle(const std::string& title) { DoSetWaitTitle(title); }
    void CloseWait() { DoCloseWait(); }
    bool TerminateRequested() const { return terminateRequested_; }
    // The program is being closed: a child process that is waited for is ended.
    virtual bool Closing() const { return false; }
    void RequestTerminate() { terminateRequested_ = true; }

    // --- choices; an empty result is the user's cancellation -----------------------------------------
    // detected: what the file's pages suggest, offered as the default and never taken unasked.
    virtual std::optional<OdsVersion> ChooseOds(OdsVersion current, const DetectedChoice& detected) = 0;
    virtual std::optional<std::uint32_t> ChoosePageSize(std::uint32_t pageSizeRead, bool ask, const DetectedChoice& detected) = 0;
    virtual bool Question(const std::string& text, const std::string& title) = 0;
    // An existing file to open; nothing when the user cancels or the front end can not ask.
    virtual std::optional<std::string> ChooseFile(const FileChoice& /*choice*/) { return std::nullopt; }

    // --- message boxes -----------------------------------------------------------------------------
    virtual void ErrorBox(const std::string& text, const std::string& title) = 0;
    virtual void InfoBox(const std::string& text, const std::string& title) = 0;
    virtual void WarningBox(const std::string& text, const std::string& title) { InfoBox(text, title); }
    // A longer text in its own read-only window (a script's output).
    virtual void ShowText(const std::string& caption, const std::string& text) { InfoBox(text, caption); }

protected:
    virtual void DoShowWait(const std::string& /*title*/, bool /*withProgress*/, bool /*canTerminate*/) {}
    virtual void DoSetWaitProgress(int /*value*/) {}
    virtual void DoSetWaitTitle(const std::string& /*title*/) {}
    virtual void DoCloseWait() {}

private:
    int waitProgress_ = -1;
    bool terminateRequested_ = false;
    std::chrono::steady_clock::time_point lastThrottled_{};
};

}  // namespace korvandel
