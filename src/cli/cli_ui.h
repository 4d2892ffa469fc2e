#pragma once
#include <cstdint>
#include <optional>
#include <string>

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

private:
    void ClearLine();

    CliAnswers answers_;
    bool terminal_;
    bool lineDirty_ = false;
    std::string status_;
    bool pageSizeAnswerUsed_ = false;
};

}  // namespace korvandel::cli
