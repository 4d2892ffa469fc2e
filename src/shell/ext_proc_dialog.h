#pragma once
// "Export option": which destination objects a whole export switches off before it and on again after
// it, as one of the presets or chosen box by box ("Manual"), and whether defaults stand in for NULLs.
#include <QDialog>
#include <array>
#include <optional>

#include "export/export_options.h"

class QCheckBox;
class QGroupBox;
class QRadioButton;

namespace korvandel::shell {

class ExtProcDialog : public QDialog {
    Q_OBJECT
public:
    // The boxes start on flags, with "More restored data" selected.
    explicit ExtProcDialog(const ExportConstraintOptions& flags, QWidget* parent = nullptr);

    // Every box read back into its flag.
    ExportConstraintOptions Flags() const;
    QCheckBox* Box(ExportConstraintOptions::Flag flag) const { return boxes_[flag]; }
    // 0 "More restored data", 1 "More data integrity", 2 "Not Manage ...", 3 "Manual".
    QRadioButton* PresetButton(std::size_t index) const { return presets_[index]; }
    QGroupBox* DeactivateGroup() const { return deactivate_; }
    QGroupBox* ReactivateGroup() const { return reactivate_; }

private:
    void ShowFlags(const ExportConstraintOptions& flags);
    // The preset of the selected button over the current substitution choices.
    void ApplySelectedPreset();
    void ApplyEnabling();
    std::size_t Selected() const;

    std::array<QCheckBox*, 22> boxes_{};
    std::array<QRadioButton*, 4> presets_{};
    QGroupBox* deactivate_ = nullptr;
    QGroupBox* reactivate_ = nullptr;
    bool showing_ = false;
};

// The dialog over start; the flags the user confirmed with "Ok", nothing after "Cancel".
std::optional<ExportConstraintOptions> AskExportConstraintOptions(QWidget* parent, const ExportConstraintOptions& start);

}  // namespace korvandel::shell
