#pragma once
// The user-interface services of the desktop program: the status panel, the progress bar, real dialogs
// and message boxes, and the notifications a finished operation gives the window.
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "common/ui_services.h"

class QLabel;
class QProgressBar;
class QWidget;

namespace korvandel::shell {

class DirectFixPage;
class WaitWindow;

// "Caption|*.a;*.b|..." as Qt writes it, "Caption (*.a *.b);;...". A caption that already ends with its
// patterns in brackets keeps only the converted ones; "*.*" means every file, as on Windows.
QString QtFileFilter(const std::string& filter);

// What the services ask of the window beyond its controls.
struct WindowHooks {
    std::function<void()> updateActions;
    std::function<void()> reloadLogView;
    std::function<void(const std::array<std::int32_t, 16>&, std::uint32_t)> showCensus;
    std::function<bool()> closing;
};

class QtUiServices : public UiServices {
public:
    // parent owns the dialogs; statusPanel and progressBar may come later through Attach.
    explicit QtUiServices(QWidget* parent = nullptr);
    ~QtUiServices() override;

    void Attach(QLabel* statusPanel, QProgressBar* progressBar);
    // The page the DirectFix log goes to; without one the log's lines go nowhere.
    void AttachDirectFix(DirectFixPage* page);
    void SetHooks(WindowHooks hooks) { hooks_ = std::move(hooks); }
    // Where the version question keeps the source's dialect the user chooses beside it.
    void SetSourceDialect(int* dialect) { sourceDialect_ = dialect; }
    // The main window was restored: a wait window that exists is restored and brought to the front.
    void RestoreWait();

    void SetStatusText(const std::string& text) override;
    void ShowProgress(int percent) override;
    void ResetProgress() override;
    void Pump() override;
    void ShowCensus(const std::array<std::int32_t, 16>& counters, std::uint32_t pageSize) override;
    void DirectFixLine(const std::string& line, const std::optional<std::string>& current) override;
    void DirectFixEstimate(const std::string& text) override;
    void DirectFixCurrentItem(const std::string& text) override;
    void DirectFixProgress(std::int64_t position, std::int64_t maximum) override;
    void UpdateActions() override;
    void ReloadLogView() override;
    bool Closing() const override;

    std::optional<OdsVersion> ChooseOds(OdsVersion current, const DetectedChoice& detected) override;
    std::optional<std::uint32_t> ChoosePageSize(std::uint32_t pageSizeRead, bool ask, const DetectedChoice& detected) override;
    bool Question(const std::string& text, const std::string& title) override;
    std::optional<std::string> ChooseFile(const FileChoice& choice) override;

    void ErrorBox(const std::string& text, const std::string& title) override;
    void InfoBox(const std::string& text, const std::string& title) override;
    void WarningBox(const std::string& text, const std::string& title) override;
    void ShowText(const std::string& caption, const std::string& text) override;

protected:
    void DoShowWait(const std::string& title, bool withProgress, bool canTerminate) override;
    void DoSetWaitProgress(int value) override;
    void DoSetWaitTitle(const std::string& title) override;
    void DoCloseWait() override;

private:
    int* sourceDialect_ = nullptr;
    QWidget* parent_;
    QPointer<QLabel> status_;
    QPointer<QProgressBar> progress_;
    QPointer<WaitWindow> wait_;
    QPointer<DirectFixPage> directFix_;
    WindowHooks hooks_;
};

}  // namespace korvandel::shell
