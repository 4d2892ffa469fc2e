#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ui_services.h"

namespace korvandel::cli {

// What the flags of the command line answer in advance.
struct CliAnswers {
    std::optional<OdsVersion> ods;
    std::optional<std::uint32_t> pageSize;
    bool odsAuto = false;       // --ods auto: what the file's pages say
    bool pageSizeAuto = false;  // --page-size auto
    bool yes = false;
};

// The user-interface services on a terminal: progress on stderr when it is a terminal, choices answered
// by flags, and a clear error naming the flag when a choice has no answer.
class CliUiServices : public UiServices {
public:
    explicit CliUiServices(CliAnswers answers);
    ~CliUiServices() override;

    void SetStatusText(const std::string& text) override;
    void ShowProgress(int percent) override;
    void ResetProgress() override;
    void Pump() override {}

    std::optional<OdsVersion> ChooseOds(OdsVersion current, const DetectedChoice& detected) override;
    std::optional<std::uint32_t> ChoosePageSize(std::uint32_t pageSizeRead, bool ask, const DetectedChoice& detected) override;
    bool Question(const std::string& text, const std::string& title) override;
    std::optional<std::string> ChooseFile(const FileChoice& choice) override;
    void ShowText(const std::string& caption, const std::string& text) override;
    void ErrorBox(const std::string& text, const std::string& title) override;
    void InfoBox(const std::string& text, const std::string& title) override;

    bool PageSizeAnswerUsed() const { return pageSizeAnswerUsed_; }

    // The DirectFix log: printed line by line unless kept quiet for --json; kept either way.
    void DirectFixLine(const std::string& line, const std::optional<std::string>& current) override;
    void DirectFixEstimate(const std::string& text) override;
    void SetDirectFixQuiet(bool quiet) { directFixQuiet_ = quiet; }
    const std::vector<std::string>& DirectFixLines() const { return directFixLines_; }
    const std::vector<std::string>& DirectFixEstimates() const { return directFixEstimates_; }

private:
    void ClearLine();

    CliAnswers answers_;
    bool terminal_;
    bool lineDirty_ = false;
    std::string status_;
    bool pageSizeAnswerUsed_ = false;
    bool directFixQuiet_ = false;
    std::vector<std::string> directFixLines_;
    std::vector<std::string> directFixEstimates_;
};

}  // namespace korvandel::cli
