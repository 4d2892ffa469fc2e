#pragma once
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "common/context.h"
#include "common/logger.h"
#include "common/options.h"
#include "common/ui_services.h"

namespace korvandel::bench {

// The bench volumes are valid, so a core open never has anything to ask; if it does, cancelling makes
// the open fail loudly instead of the bench measuring a guess.
class NoAnswerUi final : public UiServices {
public:
    void SetStatusText(const std::string&) override {}
    void ShowProgress(int) override {}
    void ResetProgress() override {}
    void Pump() override {}
    std::optional<OdsVersion> ChooseOds(OdsVersion, const DetectedChoice&) override { return std::nullopt; }
    std::optional<std::uint32_t> ChoosePageSize(std::uint32_t, bool, const DetectedChoice&) override { return std::nullopt; }
    bool Question(const std::string&, const std::string&) override { return false; }
    void ErrorBox(const std::string& text, const std::string&) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void InfoBox(const std::string&, const std::string&) override {}
};

// What a core object needs around it, with a log that keeps nothing: writing a log file is not the
// work being measured.
struct CoreContext {
    CoreContext() : log(TLogger2::Discarding()), context{*log, ui, options} {}
    CoreContext(const CoreContext&) = delete;
    CoreContext& operator=(const CoreContext&) = delete;
    std::unique_ptr<TLogger2> log;
    NoAnswerUi ui;
    Options options;
    Context context;
};

}  // namespace korvandel::bench
