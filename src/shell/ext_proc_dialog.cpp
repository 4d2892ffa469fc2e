/*
 * Lays out the 22 option check boxes of the export constraint dialog. The two substitution boxes
 * sit under the preset radio buttons, the deactivation boxes form one group, and the other group
 * holds, per kind, the reactivation box beside its cleanup box. A preset click, or a toggle of a
 * substitution box, rebuilds every box from ApplyPreset through ShowFlags; any other toggle only
 * recomputes which boxes are enabled. The showing_ flag mutes those handlers while ShowFlags sets
 * the boxes, and Flags reads the boxes back.
 */
#include "ext_proc_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "shell/export_texts.h"

namespace korvandel::shell {

namespace {

using F = ExportConstraintOptions;

// The boxes of one kind of destination object: switched off before, on again after, and what is done with
// the rows that keep it off (none for triggers).
struct KindBoxes {
    F::Flag deactivate;
    F::Flag activate;
    // Empty for triggers, whose row in the reactivation grid has no second column.
    std::optional<F::Flag> cleanup;
};
// In the order the reactivation runs; the deactivation group lists them in its own order below.
constexpr KindBoxes kKinds[] = {
    {F::kDisableIndices, F::kActivateIndices, F::kDeleteIndexUniqueII},
    {F::kDisableUniques, F::kActivateUniques, F::kDeleteUnique},
    {F::kDisableNotNull, F::kActivateNotNull, F::kDeleteNulls},
    {F::kDisableChecks, F::kActivateChecks, F::kDeleteChecks},
    {F::kDisableFKs, F::kActivateFKs, F::kIndicesInsteadOfFK},
    {F::kDisableDomains, F::kActivateDomains, F::kDeleteDomainsII},
    {F::kDisableTriggers, F::kActivateTriggers, std::nullopt},
};
// The same seven kinds as kKinds, listed top to bottom as they appear in the deactivation group.
constexpr F::Flag kDeactivationOrder[] = {F::kDisableTriggers, F::kDisableDomains, F::kDisableNotNull, F::kDisableChecks,
                                          F::kDisableUniques,  F::kDisableFKs,     F::kDisableIndices};

// Indexed by radio button id. The "Manual" button (index 3) maps to MoreRestoredData, so picking
// it fills the boxes as that preset does and then leaves them open for editing.
constexpr ExportPreset kPresetOfButton[] = {ExportPreset::MoreRestoredData, ExportPreset::MoreDataIntegrity,
                                            ExportPreset::NotManage, ExportPreset::MoreRestoredData};

}  // namespace

ExtProcDialog::ExtProcDialog(const ExportConstraintOptions& flags, QWidget* parent) : QDialog(parent) {
    setObjectName("TfmExtProc");
    setWindowTitle(text::kExtProcTitle);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        // Caption and object name come from kFlagBoxes at the same index, so box i stands for flag
        // i.
        boxes_[i] = new QCheckBox(text::kFlagBoxes[i].caption, this);
        boxes_[i]->setObjectName(text::kFlagBoxes[i].name);
    }

    auto* top = new QGroupBox(text::kPresetGroup, this);
    top->setObjectName("rgPreset");
    auto* topLayout = new QVBoxLayout(top);
    auto* buttons = new QButtonGroup(this);
    for (std::size_t i = 0; i < presets_.size(); ++i) {
        presets_[i] = new QRadioButton(text::kPresetCaptions[i], top);
        buttons->addButton(presets_[i], static_cast<int>(i));
        topLayout->addWidget(presets_[i]);
    }
    // Only the radio button is set here; the boxes show the flags passed in, not this preset,
    // until a preset is clicked.
    presets_[0]->setChecked(true);
    topLayout->addWidget(boxes_[F::kSubstituteDefaults]);
    auto* indented = new QHBoxLayout;
    indented->addSpacing(20);
    indented->addWidget(boxes_[F::kSubstOnlyNotNull]);
    topLayout->addLayout(indented);

    deactivate_ = new QGroupBox(text::kDeactivateGroup, this);
    deactivate_->setObjectName("gbDeactivate");
    auto* off = new QVBoxLayout(deactivate_);
    for (const F::Flag f : kDeactivationOrder) off->addWidget(boxes_[f]);
    off->addStretch();

    reactivate_ = new QGroupBox(text::kReactivateGroup, this);
    reactivate_->setObjectName("gbReactivate");
    auto* on = new QGridLayout(reactivate_);
    int row = 0;
    for (const KindBoxes& k : kKinds) {
        on->addWidget(boxes_[k.activate], row, 0);
        if (k.cleanup) on->addWidget(boxes_[*k.cleanup], row, 1);
        ++row;
    }

    auto* groups = new QHBoxLayout;
    groups->addWidget(deactivate_);
    groups->addWidget(reactivate_, 1);
    auto* box = new QDialogButtonBox(this);
    QPushButton* ok = box->addButton(text::kExtProcOk, QDialogButtonBox::AcceptRole);
    ok->setObjectName("btOk");
    ok->setDefault(true);
    box->addButton(text::kExtProcCancel, QDialogButtonBox::RejectRole)->setObjectName("btCancel");
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addLayout(groups);
    layout->addWidget(box);

    // Runs before the toggled handlers are connected, so the initial setChecked calls fire none of
    // them.
    ShowFlags(flags);
    connect(buttons, &QButtonGroup::idClicked, this, [this](int) { ApplySelectedPreset(); });
    for (const F::Flag f : {F::kSubstituteDefaults, F::kSubstOnlyNotNull}) {
        connect(boxes_[f], &QCheckBox::toggled, this, [this] {
            // Without this guard, ShowFlags changing a substitution box would re-enter
            // ApplySelectedPreset from inside itself.
            if (!showing_) ApplySelectedPreset();
        });
    }
    // In "Manual" a box decides which of the boxes after it can be chosen.
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        if (i == F::kSubstituteDefaults || i == F::kSubstOnlyNotNull) continue;
        connect(boxes_[i], &QCheckBox::toggled, this, [this] {
            // Skipped during ShowFlags, which calls ApplyEnabling once at its end instead of once
            // per box.
            if (!showing_) ApplyEnabling();
        });
    }
    // Fixes the dialog at the size the finished layout asks for.
    setFixedSize(sizeHint());
}

void ExtProcDialog::ShowFlags(const ExportConstraintOptions& flags) {
    showing_ = true;
    // Box i takes flags.flags[i].
    for (std::size_t i = 0; i < boxes_.size(); ++i) boxes_[i]->setChecked(flags.flags[i]);
    showing_ = false;
    ApplyEnabling();
}

std::size_t ExtProcDialog::Selected() const {
    for (std::size_t i = 0; i < presets_.size(); ++i) {
        if (presets_[i]->isChecked()) return i;
    }
    // Reached only when no button is checked; the exclusive group with the first button checked at
    // construction keeps one checked otherwise.
    return 0;
}

void ExtProcDialog::ApplySelectedPreset() {
    // The substitution boxes' current states go into ApplyPreset together with the selected
    // button's preset.
    ShowFlags(ApplyPreset(kPresetOfButton[Selected()], boxes_[F::kSubstituteDefaults]->isChecked(),
                          boxes_[F::kSubstOnlyNotNull]->isChecked()));
}

void ExtProcDialog::ApplyEnabling() {
    boxes_[F::kSubstOnlyNotNull]->setEnabled(boxes_[F::kSubstituteDefaults]->isChecked());
    // Outside "Manual" both groups are disabled, so only the preset decides their boxes.
    const bool manual = Selected() == text::kManualPreset;
    deactivate_->setEnabled(manual);
    reactivate_->setEnabled(manual);
    for (const KindBoxes& k : kKinds) {
        // Example in Manual: with indices switched off and set to come on again,
        // kDeleteIndexUniqueII is enabled. Unchecking the reactivation disables it, and unchecking
        // the deactivation disables both. Disabling keeps the check mark, and Flags reads it
        // anyway.
        const bool off = boxes_[k.deactivate]->isChecked();
        const bool back = off && boxes_[k.activate]->isChecked();
        boxes_[k.deactivate]->setEnabled(manual);
        boxes_[k.activate]->setEnabled(manual && off);
        if (k.cleanup) boxes_[*k.cleanup]->setEnabled(manual && back);
    }
}

ExportConstraintOptions ExtProcDialog::Flags() const {
    ExportConstraintOptions flags;
    // Reads every box, whether enabled or not.
    for (std::size_t i = 0; i < boxes_.size(); ++i) flags.flags[i] = boxes_[i]->isChecked();
    return flags;
}

std::optional<ExportConstraintOptions> AskExportConstraintOptions(QWidget* parent, const ExportConstraintOptions& start) {
    ExtProcDialog dialog(start, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Flags();
}

}  // namespace korvandel::shell
