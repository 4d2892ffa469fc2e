/*
 * Holds the fixed captions, button labels and messages of the recovery wizard's pages as
 * compile-time C strings, grouped by page in the order the pages are declared in wizard_pages.h.
 */
#pragma once
// Captions and messages of the recovery wizard's pages.

namespace korvandel::shell::text {

// In a Qt caption the ampersand is not shown; it marks the letter that follows as the keyboard
// shortcut, here W.
inline constexpr const char* kWizard = "&Wizard...";

inline constexpr const char* kWizardTitle = "Reduvozor process wizard!";
// These three captions go with WizardPage's buttons: "Next>>" accepts the page and "<<Go back"
// ends it with WizardPage::kGoBack.
inline constexpr const char* kWizardNext = "Next>>";
inline constexpr const char* kWizardBack = "<<Go back";
inline constexpr const char* kWizardCancel = "Cancel";

// The welcome page.
inline constexpr const char* kWelcomeLabel = "This wizard will guide you through the extract data process.";
// Matches WelcomePage's closeNote case, where a source is open or a destination is connected.
inline constexpr const char* kWelcomeCloseNote = "Note that it will close any of currently opened source or destination database.";
inline constexpr const char* kWelcomeGroup = "Please, select what do you want to do:";
inline constexpr const char* kViewCorrupted = "View data of corrupted database";
inline constexpr const char* kRestoreFromCorrupted = "Extract data from corrupted database";

// The destination page.
inline constexpr const char* kDestinationLabel = "Destination database";
inline constexpr const char* kDestinationGroup = "Which of the database do you want to use as a target:";
// The three destination captions line up with DestinationPage::Choice: NewDatabase, Existing and
// Current.
inline constexpr const char* kNewDb = "Create new database";
inline constexpr const char* kExistingDb = "Existing database";
inline constexpr const char* kCurrentConnection = "Use current connection";
// The check box and the "..." button beside it belong to the script that DestinationPage::Script
// returns after a new database is created.
inline constexpr const char* kExecuteSql = "Execute the SQL script after creation:";
inline constexpr const char* kExecuteSqlButton = "...";
inline constexpr const char* kPersistentObjectsWarning =
    "There will be created some persistent objects to manage constraints during export procedure.";
inline constexpr const char* kSelectScriptToExecute = "select script to execute";
// Description and pattern alternate, separated by '|': the first pair shows only *.sql files and
// the second shows every file.
inline constexpr const char* kScriptFilter = "SQL files (*.sql)|*.sql|All files (*.*)|*.*";
// The "\r\n" puts "Warning!" on a line of its own above the sentence.
inline constexpr const char* kCodepageWarning =
    "Warning!\r\nThe codepage and SQL dialect of the source and target databases must be set correctly!";
inline constexpr const char* kScriptCanceled = "Execution of SQL script was canceled!";

// The source page.
inline constexpr const char* kSourceLabel = "Choose type of the source (corrupted) database";
inline constexpr const char* kSingleVolume = "Single file database";
inline constexpr const char* kMultiVolume = "Multivolume database";
// The caption of the check box that SourcePage::UseExternalMetadata reports.
inline constexpr const char* kUseExternalMetadataBox = "I have a copy of metadata from IB-Skelvault and want to use it!";

// The export page.
inline constexpr const char* kExportLabel = "We are ready to export";
inline constexpr const char* kExportGroup = "Confirm desired steps";
inline constexpr const char* kExportStructureBox =
    "Try to create copies of relations inside the destination database before export";
inline constexpr const char* kRestoreData = "Restore tables";
// The three constraint choices match ConstraintHandling's values 0, 1 and 3; value 2 has no
// caption here because it is asked for with the options dialog.
inline constexpr const char* kMaxData = "Export all available data to preserve maximum information";
inline constexpr const char* kMaxIntegrity = "Cleanup after export to achieve maximum integrity";
inline constexpr const char* kDoNotManage =
    "Do not manage integrity, let firebird and fortune do that (may be useful only for new database)";
inline constexpr const char* kRestoreGenerators = "Restore generators (sequences) and/or its values";

}  // namespace korvandel::shell::text
