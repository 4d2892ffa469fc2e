#pragma once
// The "Configuration" tab: one control per run-time option, each named after its control in the option
// table and writing its option as soon as it changes, so that a change takes effect at once.
#include <QWidget>

#include "common/context.h"
#include "export/subst_values.h"

namespace korvandel::shell {

class ConfigTab : public QWidget {
    Q_OBJECT
public:
    explicit ConfigTab(Context& context, QWidget* parent = nullptr);
    ~ConfigTab() override;

    // Shows the options as they are now (after the settings were read, or another tab changed one).
    void Reload();
    // The control of an option by its control name ("cbQuoteNames", "edCommitCnt", ...), or null.
    QWidget* Control(const char* controlName) const;

    // The substitution definitions the tab's file button loads; files are first looked for in
    // programFolder. Loads the file the options name.
    void AttachSubstitution(TSubstValues* subst, const std::string& programFolder);
    // Reads the definitions from fileName (a file that is missing gives none, silently) and shows how many.
    void LoadSubstitution(const std::string& fileName);
    // The file button: the file dialog, then the definitions read from the file chosen, or again from the
    // one shown when the dialog was cancelled.
    void ChooseSubstitutionFile();

signals:
    // An option the window's enabling rules read changed.
    void actionsChanged();
    // "Quote Names" or "Show all available relations" changed: the relation list is built again.
    void relationListChanged();
    // "32bit generators" changed: the generator values are read again.
    void generatorsChanged();
    // An option the Database tab shows as well changed ("Auto-refresh data in grid", the preview charset).
    void databaseViewChanged();

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace korvandel::shell
