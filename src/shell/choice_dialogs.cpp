/*
 * Shows the modal choices the core asks of the window and maps each answer back into a core value.
 * The ODS and page-size prompts share one ChoiceDialog. Each fills the combo from the core's
 * request description and turns the chosen index or item data back into a version or size. Every
 * Ask returns empty when cancelled. The About box is built from the build's description, and any
 * empty part is left out.
 */
#include "shell/choice_dialogs.h"

#include <algorithm>
#include <utility>

#include <QComboBox>
#include <QHBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtGlobal>

#include "build_info.h"
#include "common/messages.h"
#include "shell/dialog_texts.h"
#include "shell/volume_list_dialog.h"
#include "storage/gdb_file.h"
#include "storage/messages.h"
#include "storage/ods.h"

namespace korvandel::shell {

namespace {

// The core's messages break lines with "\r\n"; a label wants "\n" alone.
QString DisplayText(const std::string& text) {
    QString shown = QString::fromStdString(text);
    shown.replace("\r\n", "\n");
    return shown;
}

// A dialog of a message, one drop-down list and two buttons: both choices look like this.
struct ChoiceDialog {
    // Combo and accept are children of the dialog, so they live exactly as long as the struct.
    QDialog dialog;
    QComboBox* combo;
    QPushButton* accept;

    ChoiceDialog(QWidget* parent, const char* title, const std::string& message, const char* acceptCaption)
        : dialog(parent) {
        dialog.setWindowTitle(title);
        auto* label = new QLabel(DisplayText(message), &dialog);
        label->setObjectName("messageLabel");
        combo = new QComboBox(&dialog);
        combo->setObjectName("choiceCombo");
        combo->setMinimumWidth(320);
        auto* buttons = new QDialogButtonBox(&dialog);
        accept = buttons->addButton(acceptCaption, QDialogButtonBox::AcceptRole);
        accept->setObjectName("okButton");
        accept->setDefault(true);
        buttons->addButton(msg::kCancelButton, QDialogButtonBox::RejectRole)->setObjectName("cancelButton");
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(label);
        layout->addWidget(combo);
        layout->addWidget(buttons);
        // The dialog is sized to its contents and can not be resized.
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }
};

}  // namespace

std::optional<OdsVersion> AskOds(QWidget* parent, OdsVersion current, const DetectedChoice& detected, int* dialect) {
    const OdsRequest request = DescribeOdsRequest(current, detected);
    ChoiceDialog choice(parent, msg::kChooseOdsTitle, request.message, text::kOk);
    choice.dialog.setObjectName("odsDialog");
    // A header that can not say its version can not say its dialect either: the user may.
    QComboBox* dialects = nullptr;
    if (dialect) {
        auto* row = new QWidget(&choice.dialog);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(new QLabel(text::kSourceDialectLabel, row));
        dialects = new QComboBox(row);
        dialects->setObjectName("cbSourceDialect");
        dialects->addItem(text::kSourceDialectFromFile, 0);
        dialects->addItem(text::kSourceDialect1, 1);
        dialects->addItem(text::kSourceDialect3, 3);
        // A dialect that is not 0, 1 or 3 has no item; findData gives -1, and max falls back to
        // "from file". For example, *dialect = 2 preselects index 0.
        dialects->setCurrentIndex(std::max(0, dialects->findData(*dialect)));
        rowLayout->addWidget(dialects, 1);
        // The layout holds label (0), combo (1) and buttons (2). Inserting at 2 puts the dialect
        // row just above the buttons.
        static_cast<QVBoxLayout*>(choice.dialog.layout())->insertWidget(2, row);
    }
    for (const std::string& entry : request.entries) choice.combo->addItem(QString::fromStdString(entry));
    // Only a real version can be confirmed; the last entry stands for "none of these".
    const auto allowOk = [&choice](int index) { choice.accept->setEnabled(OdsOfRequestEntry(index).has_value()); };
    QObject::connect(choice.combo, &QComboBox::currentIndexChanged, &choice.dialog, allowOk);
    choice.combo->setCurrentIndex(request.preselected);
    // Adding the first item already made index 0 current. A preselected 0 therefore emits no
    // signal, and OK's state is set here directly.
    allowOk(choice.combo->currentIndex());
    if (choice.dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The caller's dialect is written only on acceptance; a cancel leaves it as it was.
    if (dialects) *dialect = dialects->currentData().toInt();
    return OdsOfRequestEntry(choice.combo->currentIndex());
}

std::optional<std::uint32_t> AskPageSize(QWidget* parent, std::uint32_t pageSizeRead, bool ask, const DetectedChoice& detected) {
    const PageSizeRequest request = DescribePageSizeRequest(pageSizeRead, ask, detected);
    ChoiceDialog choice(parent, msg::kSetPageSizeTitle, request.message, msg::kOpenButton);
    choice.dialog.setObjectName("pageSizeDialog");
    for (const std::uint32_t size : kValidPageSizes) choice.combo->addItem(QString::number(size), size);
    // A preselected size that is not among the valid sizes falls back to the first entry.
    choice.combo->setCurrentIndex(std::max(0, choice.combo->findData(request.preselected)));
    if (choice.dialog.exec() != QDialog::Accepted) return std::nullopt;
    return choice.combo->currentData().toUInt();
}

std::optional<std::vector<std::string>> AskVolumes(QWidget* parent, const std::string& startFolder) {
    VolumeListDialog dialog(startFolder, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    std::vector<std::string> files = dialog.Files();
    // An accepted dialog with no files counts the same as a cancel.
    if (files.empty()) return std::nullopt;
    return files;
}

AboutInfo BuiltAboutInfo() {
    // The build kind fills versionInfo.
    return {KORVANDEL_PRODUCT_NAME, KORVANDEL_VERSION, KORVANDEL_BUILD_KIND, KORVANDEL_COPYRIGHT, text::kAboutComments};
}

void ShowAbout(QWidget* parent, const AboutInfo& info) {
    QDialog dialog(parent);
    dialog.setObjectName("aboutDialog");
    dialog.setWindowTitle(text::kAboutTitle);

    // The application's title stands in for a missing product name. That name is shown bold at 1.5
    // times the default size.
    const std::string product = info.productName.empty() ? std::string(msg::kAppTitle) : info.productName;
    auto* name = new QLabel(QString::fromStdString(product), &dialog);
    name->setObjectName("productLabel");
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    name->setFont(big);

    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(name);
    const std::pair<const char*, std::string> lines[] = {
        {"versionLabel", info.version.empty() ? std::string() : text::AboutVersion(info.version, info.versionInfo)},
        {"copyrightLabel", info.copyright},
        {"commentsLabel", info.comments},
        {"toolkitLabel", text::AboutToolkit(qVersion())},
    };
    for (const auto& [objectName, line] : lines) {
        if (line.empty()) continue;
        auto* label = new QLabel(QString::fromStdString(line), &dialog);
        label->setObjectName(objectName);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
    }
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(text::kOk, QDialogButtonBox::AcceptRole)->setObjectName("okButton");
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.setMinimumWidth(420);
    dialog.setMaximumWidth(560);
    dialog.exec();
}

// Shows the box as this build describes itself.
void ShowAbout(QWidget* parent) { ShowAbout(parent, BuiltAboutInfo()); }

}  // namespace korvandel::shell
