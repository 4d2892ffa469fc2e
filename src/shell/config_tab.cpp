/*
 * Builds a scrollable page of grouped controls, one for each run-time option, and keeps every
 * control in step with the shared Options held by the Context. Each check box is paired with a
 * pointer to its bool member, so one loop fills all the boxes and one loop wires them; the number,
 * text, combo and date fields each get their own handler. Every handler writes its option at once
 * unless the loading flag is set. Reload raises that flag while it copies the options into the
 * controls, so filling them writes nothing back. The substitution file is handled on its own path:
 * LoadSubstitution needs a TSubstValues from AttachSubstitution and does nothing before that.
 */
#include "config_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cstring>
#include <vector>

#include "destination/messages.h"
#include "extract/data_preview.h"
#include "shell/export_texts.h"
#include "shell/window_texts.h"

namespace korvandel::shell {

namespace {

// The option table's caption of a control, in this platform's words.
const char* Caption(const char* control) {
    // Searches the option table by control name with strcmp; the first matching row gives the
    // caption, translated for this platform.
    for (const auto& row : OptionTable()) {
        if (std::strcmp(row.control, control) == 0) return text::OnThisPlatform(row.caption);
    }
    // A control missing from the table gets an empty caption rather than an error.
    return "";
}

// Copies field for field between the options' date type and QDate; nothing here checks that the
// date is valid.
QDate ToQDate(const CalendarDate& d) { return QDate(d.year, d.month, d.day); }
CalendarDate FromQDate(const QDate& d) { return {d.year(), d.month(), d.day()}; }

// A number field as typed; fallback when it holds no number.
int NumberOr(const QString& text, int fallback) {
    bool ok = false;
    // Leading and trailing spaces are dropped first, so " 42 " gives 42. Empty text, which the
    // digits-only validator still allows, and a number too large for int both make toInt fail and
    // give the fallback.
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

}  // namespace

struct ConfigTab::Impl {
    Context& context;
    // Each check box with the bool member of Options it stands for. The constructor's toggle
    // handlers and Reload walk this same list, so a box added through the box helper is both saved
    // and shown with no further code.
    std::vector<std::pair<QCheckBox*, bool Options::*>> boxes;
    QLineEdit* commitCnt = nullptr;
    QLineEdit* pathToIsql = nullptr;
    QLineEdit* slotCount = nullptr;
    QLineEdit* trimLimit = nullptr;
    QLineEdit* substFile = nullptr;
    QLineEdit* password = nullptr;
    QComboBox* charset = nullptr;
    QDateEdit* minDT = nullptr;
    QDateEdit* maxDT = nullptr;
    QGroupBox* limitTimeStamps = nullptr;
    QCheckBox* substOnlyNotNull = nullptr;
    QCheckBox* trim = nullptr;
    QCheckBox* substitute = nullptr;
    QCheckBox* correctDates = nullptr;
    QCheckBox* slotOverride = nullptr;
    QLabel* substLoaded = nullptr;
    // Null until AttachSubstitution; LoadSubstitution returns at once while it is null.
    TSubstValues* subst = nullptr;
    // The folder a relative substitution file name is resolved against when the file dialog opens.
    std::string programFolder;
    // Set only while Reload copies the options into the controls, so the change handlers those
    // setters fire write nothing back and emit no signals.
    bool loading = false;

    explicit Impl(Context& c) : context(c) {}
    // Returns a reference into the shared context, so every write made through it is seen at once
    // by the rest of the program.
    Options& options() { return context.options; }

    // The controls that are enabled only while another one is checked.
    void ApplyDependencies() {
        trimLimit->setEnabled(trim->isChecked());
        substOnlyNotNull->setEnabled(substitute->isChecked());
        limitTimeStamps->setEnabled(correctDates->isChecked());
        slotCount->setEnabled(slotOverride->isChecked());
    }
};

ConfigTab::ConfigTab(Context& context, QWidget* parent) : QWidget(parent), impl_(new Impl(context)) {
    Impl& d = *impl_;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // The page is sized to the scroll area and only scrolls once the window is smaller than the
    // groups need.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* page = new QWidget(scroll);
    scroll->setWidget(page);
    auto* grid = new QGridLayout(page);

    // Makes a check box captioned from the option table and names it after its control, so
    // Control() can find it. It is also registered with its Options member for loading and saving.
    const auto box = [&](QWidget* parentWidget, const char* control, bool Options::*member) {
        auto* check = new QCheckBox(Caption(control), parentWidget);
        check->setObjectName(control);
        d.boxes.emplace_back(check, member);
        return check;
    };
    const auto numberEdit = [&](QWidget* parentWidget, const char* control) {
        auto* edit = new QLineEdit(parentWidget);
        edit->setObjectName(control);
        // Digits only, as the number fields have always taken.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
        edit->setMaximumWidth(90);
        return edit;
    };
    // Each group gets a vertical layout at once. The sections below fetch it back with
    // static_cast, which holds because this is the only layout set on the group.
    const auto group = [&](const char* title) {
        auto* g = new QGroupBox(title, page);
        new QVBoxLayout(g);
        return g;
    };

    // Decoding and logging.
    QGroupBox* decode = group(text::kGroupDecode);
    auto* dl = static_cast<QVBoxLayout*>(decode->layout());
    dl->addWidget(box(decode, "cbLogNullingFields", &Options::logNullingFields));
    dl->addWidget(box(decode, "cbLogRecordsErrors", &Options::logRecordsErrors));
    dl->addWidget(box(decode, "cbHideWrongTr", &Options::hideWrongTr));
    dl->addWidget(box(decode, "cbLogDeletedFlds", &Options::logDeletedFlds));
    // The trim limit field sits on the same row as its box. ApplyDependencies enables it only
    // while the box is checked, and treats the slot count pair below the same way.
    d.trim = box(decode, "cbTrimRDBDescFC", &Options::trimRDBDescFC);
    d.trimLimit = numberEdit(decode, "edTrimRDBDescFC");
    auto* trimRow = new QHBoxLayout;
    trimRow->addWidget(d.trim);
    trimRow->addWidget(d.trimLimit);
    trimRow->addStretch();
    dl->addLayout(trimRow);
    d.slotOverride = box(decode, "cbManualSetMaxPageSlotCount", &Options::manualSetMaxPageSlotCount);
    d.slotCount = numberEdit(decode, "edManualSetMaxPageSlotCount");
    auto* slotRow = new QHBoxLayout;
    slotRow->addWidget(d.slotOverride);
    slotRow->addWidget(d.slotCount);
    slotRow->addStretch();
    dl->addLayout(slotRow);
    d.correctDates = box(decode, "cbCorrectWrongDateTime", &Options::correctWrongDateTime);
    dl->addWidget(d.correctDates);
    // The date limits form a group of their own, so ApplyDependencies can enable or disable both
    // date fields with one call on the group.
    d.limitTimeStamps = new QGroupBox(Caption("gbLimitTimeStamps"), decode);
    d.limitTimeStamps->setObjectName("gbLimitTimeStamps");
    auto* limits = new QFormLayout(d.limitTimeStamps);
    const auto dateEdit = [&](const char* control) {
        auto* edit = new QDateEdit(d.limitTimeStamps);
        edit->setObjectName(control);
        edit->setDisplayFormat("yyyy-MM-dd");
        edit->setDateRange(QDate(100, 1, 1), QDate(9999, 12, 31));
        edit->setCalendarPopup(true);
        edit->setMaximumWidth(160);
        limits->addRow(Caption(control), edit);
        return edit;
    };
    d.minDT = dateEdit("edMinDT");
    d.maxDT = dateEdit("edMaxDT");
    dl->addWidget(d.limitTimeStamps);
    dl->addStretch();

    // Which records are read.
    QGroupBox* records = group(text::kGroupRecords);
    auto* rl = static_cast<QVBoxLayout*>(records->layout());
    rl->addWidget(box(records, "cbNormal", &Options::normal));
    rl->addWidget(box(records, "cbOldVersions", &Options::oldVersions));
    rl->addWidget(box(records, "cbDeleted", &Options::deleted));
    rl->addStretch();

    // Opening.
    QGroupBox* open = group(text::kGroupOpen);
    auto* ol = static_cast<QVBoxLayout*>(open->layout());
    ol->addWidget(box(open, "cbInvokeDialogOnDBOpen", &Options::invokeDialogOnDBOpen));
    ol->addWidget(box(open, "cbDoNotCreateDDL", &Options::doNotCreateDDL));
    ol->addStretch();

    // The relation list and preview.
    QGroupBox* relations = group(text::kGroupRelations);
    auto* ll = static_cast<QVBoxLayout*>(relations->layout());
    QCheckBox* showAll = box(relations, "cbShowAllRels", &Options::showAllRels);
    QCheckBox* quote = box(relations, "cbQuoteNames", &Options::quoteNames);
    ll->addWidget(showAll);
    ll->addWidget(quote);
    ll->addWidget(box(relations, "cb32bitGens", &Options::gens32bit));
    ll->addWidget(box(relations, "cbAutorefresh", &Options::autorefresh));
    d.charset = new QComboBox(relations);
    d.charset->setObjectName("cbDataCharset");
    // In the order of the list: the stored option is the place in it.
    for (const auto& set : DataCharsets()) d.charset->addItem(text::OnThisPlatform(set.name));
    auto* charsetRow = new QHBoxLayout;
    charsetRow->addWidget(new QLabel(text::OnThisPlatform(text::kPreviewCharset), relations));
    charsetRow->addWidget(d.charset);
    charsetRow->addStretch();
    ll->addLayout(charsetRow);

    // Export.
    QGroupBox* exportGroup = group(text::kGroupExport);
    auto* el = static_cast<QVBoxLayout*>(exportGroup->layout());
    d.commitCnt = numberEdit(exportGroup, "edCommitCnt");
    auto* commitRow = new QHBoxLayout;
    commitRow->addWidget(new QLabel(Caption("edCommitCnt"), exportGroup));
    commitRow->addWidget(d.commitCnt);
    commitRow->addWidget(new QLabel(Caption("lbCommitRecords"), exportGroup));
    commitRow->addStretch();
    el->addLayout(commitRow);
    el->addWidget(box(exportGroup, "cbExportUTF8", &Options::exportUTF8));
    el->addWidget(box(exportGroup, "cbInsertUnknownFields", &Options::insertUnknownFields));
    // Adds a caption and a text field with a browse button to the layout of group g, and hands the
    // field back through edit. Picking a file writes it into the field, whose textChanged handler
    // stores the option, then emits editingFinished so that listeners on that signal also see the
    // new path. A cancelled dialog changes nothing.
    const auto fileRow = [&](QGroupBox* g, const char* control, QLineEdit*& edit, const char* title, const char* filter) {
        edit = new QLineEdit(g);
        edit->setObjectName(control);
        auto* browse = new QPushButton(text::kConfigBrowse, g);
        browse->setObjectName(QString("bt") + (control + 2));  // "edPathToISQL": "btPathToISQL"
        browse->setFixedWidth(32);
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        row->addWidget(browse);
        auto* layout = static_cast<QVBoxLayout*>(g->layout());
        layout->addWidget(new QLabel(Caption(control), g));
        layout->addLayout(row);
        QLineEdit* target = edit;
        connect(browse, &QPushButton::clicked, this, [this, target, title, filter] {
            const auto chosen =
                impl_->context.ui.ChooseFile({text::OnThisPlatform(title), filter, "", target->text().toStdString()});
            if (chosen) {
                target->setText(QString::fromStdString(*chosen));
                emit target->editingFinished();
            }
        });
    };
    el->addStretch();

    // Defaults in place of NULLs, and the literal values of the defaults that are expressions.
    QGroupBox* defaults = group(text::kGroupDefaults);
    defaults->setObjectName("gbDefaultsAndNotNulls");
    auto* dfl = static_cast<QVBoxLayout*>(defaults->layout());
    d.substitute = box(defaults, "cbSubstituteDefaultValuesForNullFields", &Options::substituteDefaultValuesForNullFields);
    dfl->addWidget(d.substitute);
    d.substOnlyNotNull = box(defaults, "cbSubstOnlyNotNullDefaults", &Options::substOnlyNotNullDefaults);
    auto* indented = new QHBoxLayout;
    indented->addSpacing(20);
    indented->addWidget(d.substOnlyNotNull);
    dfl->addLayout(indented);
    d.substFile = new QLineEdit(defaults);
    d.substFile->setObjectName("edSubstFileName");
    // The file name field is read-only; it changes only through the browse button and
    // LoadSubstitution.
    d.substFile->setReadOnly(true);
    d.substFile->setToolTip(text::kSubstFileHint);
    auto* substBrowse = new QPushButton(text::kConfigBrowse, defaults);
    substBrowse->setObjectName("btSubstFileName");
    substBrowse->setFixedWidth(32);
    substBrowse->setToolTip(text::kSubstButtonHint);
    d.substLoaded = new QLabel(text::kSubstNothingLoaded, defaults);
    d.substLoaded->setObjectName("laSubstDefLoadedInfo");
    auto* substRow = new QHBoxLayout;
    substRow->addWidget(d.substFile, 1);
    substRow->addWidget(substBrowse);
    substRow->addWidget(d.substLoaded);
    dfl->addWidget(new QLabel(Caption("edSubstFileName"), defaults));
    dfl->addLayout(substRow);
    dfl->addStretch();
    connect(substBrowse, &QPushButton::clicked, this, [this] { ChooseSubstitutionFile(); });

    // The destination.
    QGroupBox* destination = group(text::kGroupDestination);
    auto* dsl = static_cast<QVBoxLayout*>(destination->layout());
    fileRow(destination, "edPathToISQL", d.pathToIsql, msg::kPointToIsqlTitle, msg::kPointToIsqlFilter);
    dsl->addWidget(box(destination, "cbAllowSelectDstDBBeforeSrc", &Options::allowSelectDstDBBeforeSrc));
    d.password = new QLineEdit(destination);
    d.password->setObjectName("edDestinationPassword");
    d.password->setEchoMode(QLineEdit::Password);
    dsl->addWidget(new QLabel(text::kDestinationPassword, destination));
    dsl->addWidget(d.password);
    dsl->addStretch();

    // Column 0 holds decoding (rows 0–1), records and opening. Column 1 holds the relation list,
    // export (rows 1–2), destination and defaults. The empty row 5 takes any spare height, so the
    // groups stay packed at the top, and both columns share the width equally.
    grid->addWidget(decode, 0, 0, 2, 1);
    grid->addWidget(records, 2, 0);
    grid->addWidget(open, 3, 0);
    grid->addWidget(relations, 0, 1);
    grid->addWidget(exportGroup, 1, 1, 2, 1);
    grid->addWidget(destination, 3, 1);
    grid->addWidget(defaults, 4, 1);
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    // Every change is an option at once.
    for (auto [check, member] : d.boxes) {
        // The member and the control name are copied into the handler. ApplyDependencies runs
        // after every toggle, so unchecking the trim box disables its limit field at once. Only
        // the four named boxes emit a signal; the others just store their value.
        connect(check, &QCheckBox::toggled, this, [this, member = member, control = check->objectName()](bool on) {
            if (impl_->loading) return;
            impl_->options().*member = on;
            impl_->ApplyDependencies();
            if (control == "cbQuoteNames" || control == "cbShowAllRels") emit relationListChanged();
            if (control == "cb32bitGens") emit generatorsChanged();
            if (control == "cbAutorefresh") emit databaseViewChanged();
            if (control == "cbAllowSelectDstDBBeforeSrc") emit actionsChanged();
        });
    }
    connect(d.commitCnt, &QLineEdit::textChanged, this, [this](const QString& t) {
        // Typed text is stored at once, and an empty field stores 1000. Clearing "500" and typing
        // "2" stores 1000, then 2.
        if (!impl_->loading) impl_->options().commitCnt = NumberOr(t, 1000);
    });
    connect(d.trimLimit, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!impl_->loading) impl_->options().trimRDBDescFCLimit = NumberOr(t, 1000);
    });
    connect(d.slotCount, &QLineEdit::textChanged, this, [this](const QString& t) {
        // The slot count is kept as text and not parsed, so an empty field stores an empty string.
        if (!impl_->loading) impl_->options().manualMaxPageSlotCount = t.toStdString();
    });
    connect(d.pathToIsql, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!impl_->loading) impl_->options().pathToISQL = t.toStdString();
    });
    connect(d.substFile, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!impl_->loading) impl_->options().substFileName = t.toStdString();
    });
    connect(d.password, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!impl_->loading) impl_->options().destinationPassword = t.toStdString();
    });
    // Index -1, which QComboBox reports when it has no current item, is not stored. The stored
    // value is the list position, matching the order in which DataCharsets() filled the box.
    connect(d.charset, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (impl_->loading || index < 0) return;
        impl_->options().dataCharset = index;
        emit databaseViewChanged();
    });
    connect(d.minDT, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        if (!impl_->loading) impl_->options().minDT = FromQDate(date);
    });
    connect(d.maxDT, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        if (!impl_->loading) impl_->options().maxDT = FromQDate(date);
    });
    // Shows the current options; the loading flag keeps the handlers just connected from writing
    // them back.
    Reload();
}

ConfigTab::~ConfigTab() { delete impl_; }

void ConfigTab::Reload() {
    Impl& d = *impl_;
    const Options& o = d.options();
    d.loading = true;
    for (auto [check, member] : d.boxes) check->setChecked(o.*member);
    d.commitCnt->setText(QString::number(o.commitCnt));
    d.trimLimit->setText(QString::number(o.trimRDBDescFCLimit));
    d.slotCount->setText(QString::fromStdString(o.manualMaxPageSlotCount));
    d.pathToIsql->setText(QString::fromStdString(o.pathToISQL));
    d.substFile->setText(QString::fromStdString(o.substFileName));
    d.password->setText(QString::fromStdString(o.destinationPassword));
    // A stored index out of range shows the first charset: with five charsets, 7 or -1 shows item
    // 0. The option keeps its value, because loading blocks the handler.
    d.charset->setCurrentIndex(o.dataCharset >= 0 && o.dataCharset < d.charset->count() ? o.dataCharset : 0);
    d.minDT->setDate(ToQDate(o.minDT));
    d.maxDT->setDate(ToQDate(o.maxDT));
    // Runs after every value is set, so the enabled state matches the boxes just loaded.
    d.ApplyDependencies();
    d.loading = false;
}

// Finds any child widget by object name, including group boxes such as gbLimitTimeStamps and
// buttons such as btSubstFileName. Returns null when no child has that name.
QWidget* ConfigTab::Control(const char* controlName) const { return findChild<QWidget*>(controlName); }

void ConfigTab::AttachSubstitution(TSubstValues* subst, const std::string& programFolder) {
    impl_->subst = subst;
    impl_->programFolder = programFolder;
    // Loads the file the options already name, so the count label is right from the start.
    LoadSubstitution(impl_->options().substFileName);
}

void ConfigTab::LoadSubstitution(const std::string& fileName) {
    Impl& d = *impl_;
    if (!d.subst) return;
    // The option is written directly and the field's signals are blocked while its text changes,
    // so the textChanged handler does not store the same name a second time.
    d.options().substFileName = fileName;
    {
        const QSignalBlocker quiet(d.substFile);
        d.substFile->setText(QString::fromStdString(fileName));
    }
    // A failed load warns only when the file exists; a missing file fails with no warning.
    if (!d.subst->LoadFromFile(fileName) && QFileInfo::exists(QString::fromStdString(fileName))) {
        d.context.ui.WarningBox(text::SubstFileUnreadable(fileName), "");
    }
    // The label shows the count after every attempt, whether or not the load succeeded.
    d.substLoaded->setText(QString::fromStdString(SubstitutionLabel(d.subst->Count())));
}

void ConfigTab::ChooseSubstitutionFile() {
    Impl& d = *impl_;
    const QString shown = d.substFile->text();
    QString start = shown;
    // A relative name is resolved against the program folder only to start the dialog: "subst.txt"
    // with folder "/opt/app" opens at "/opt/app/subst.txt".
    if (QFileInfo(shown).isRelative() && !d.programFolder.empty()) {
        start = QDir(QString::fromStdString(d.programFolder)).filePath(shown);
    }
    const auto chosen =
        d.context.ui.ChooseFile({text::kSubstDialogTitle, text::kSubstDialogFilter, text::kSubstDialogExt, start.toStdString()});
    // A cancelled dialog reloads the name as shown, unresolved, so Cancel also reads the current
    // file again.
    LoadSubstitution(chosen ? *chosen : shown.toStdString());
}

}  // namespace korvandel::shell
