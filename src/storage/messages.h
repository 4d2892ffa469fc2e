/*
 * Builds the user-facing texts of the database file access layer: each message is either a fixed
 * constant or an inline function that splices names and numbers into fixed wording, so every
 * caller gets the same words for the same event. Most file names go through Quoted, and texts that
 * run over several lines join their parts with "\r\n". The functions keep no state and depend only
 * on the standard string library, so they can be called in any order. Numbers are formatted with
 * std::to_string, which prints signed and unsigned values in plain decimal with no separators.
 */
#pragma once
// Texts of the database file access layer, shared by the code, the front ends and the tests.
#include <cstdint>
#include <string>

namespace korvandel::msg {

// Adds one double quote on each side and changes nothing inside, so an empty name comes back as
// two quote marks.
inline std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// For a name a.gdb the text reads: File "a.gdb" is not found!
inline std::string FileNotFound(const std::string& name) { return "File " + Quoted(name) + " is not found!"; }
// Shown when a volume is too short to hold even a page header; the text asks the user to drop that
// volume from the list of database files.
inline std::string FileSmallerThanPageHeader(const std::string& name) {
    return "File " + Quoted(name) +
           " is damaged! It's size less than SizeOf(TRBasicPage). Remove it from database file list.";
}
// Gives the same advice as above for a read that ran out of file, but names no page, unlike
// UnexpectedEofReadingPage.
inline std::string UnexpectedEof(const std::string& name) {
    return "File " + Quoted(name) + " is damaged! Unexpected EOF reached. Remove it from list.";
}
// The three header values print as unsigned decimal; e.g. major 10, minor 1, size 4096 read: File
// ODS major: 10; ODS minor: 1; Page size: 4096. A major word with its top bit set prints as its
// full value, such as 32780 for 0x800C.
inline std::string FileOds(std::uint32_t major, std::uint32_t minor, std::uint32_t pageSize) {
    return "File ODS major: " + std::to_string(major) + "; ODS minor: " + std::to_string(minor) +
           "; Page size: " + std::to_string(pageSize);
}
// These two take the same unsigned words as FileOds, one value each.
inline std::string OdsMajorSet(std::uint32_t major) { return "Database ODS major set to " + std::to_string(major); }
inline std::string OdsMinorSet(std::uint32_t minor) { return "Database ODS minor set to " + std::to_string(minor); }
// The cancel texts come in pairs: the first tells the user to open again, the second says the
// opening was aborted; the page-size pair below is split the same way.
inline constexpr const char* kCanceledOds = "You have canceled ODS selection. Open database again.";
inline constexpr const char* kUserCancelOds = "User cancel on select ODS. Opening aborted!";
inline std::string PageSizeSet(std::uint32_t size) { return "Database page size set to " + std::to_string(size); }
inline constexpr const char* kCanceledPageSize = "You have canceled selection of page size. Open database again.";
inline constexpr const char* kUserCancelPageSize = "User cancel on select page size. Opening aborted!";
// The cause goes on its own line after "\r\n", so a system error text appears below the file name.
inline std::string CantOpenDatabaseFile(const std::string& name, const std::string& cause) {
    return "Can't open database file " + Quoted(name) + "\r\n" + cause;
}
// Names both the volume and the page; e.g. a.gdb and 42 read: File "a.gdb" is damaged! Unexpected
// EOF reached while reading page #42.
inline std::string UnexpectedEofReadingPage(const std::string& name, std::uint32_t page) {
    return "File " + Quoted(name) + " is damaged! Unexpected EOF reached while reading page #" + std::to_string(page);
}
inline std::string CantWritePage(const std::string& name, std::uint32_t page) {
    return "Can't write data to the file " + Quoted(name) + " for page #" + std::to_string(page);
}
// Puts the system's own message on a second line under the fixed first line.
inline std::string ErrorOpeningDatabaseFile(const std::string& systemMessage) {
    return "Error while opening database file!\r\n" + systemMessage;
}

// Our own additions: a volume that could only be opened for reading, and writes that do not fit a page.
inline std::string OpenedReadOnly(const std::string& name, const std::string& reason) {
    // The reason sits in parentheses mid-sentence; e.g. reason access denied reads: File "a.gdb"
    // can't be opened for writing (access denied). It is opened read-only: ...
    return "File " + Quoted(name) + " can't be opened for writing (" + reason +
           "). It is opened read-only: it can be read, but nothing can be written to it.";
}
// The short form, naming only the file, for a write refused on a volume opened read-only.
inline std::string VolumeIsReadOnly(const std::string& name) {
    return "File " + Quoted(name) + " is opened read-only.";
}
// E.g. 8192 bytes against a 4096-byte page read: The data to write holds 8192 bytes, not one page
// of 4096 bytes.
inline std::string WriteNotOnePage(std::int64_t bufferSize, std::uint32_t pageSize) {
    return "The data to write holds " + std::to_string(bufferSize) + " bytes, not one page of " +
           std::to_string(pageSize) + " bytes.";
}

// The write guard and the undo file.
inline std::string WriteRefusedFileHeld(const std::string& name, const std::string& cause) {
    // The cause goes between a colon and a period, and the advice to stop the program holding the
    // file follows it.
    return "Can't lock the file " + Quoted(name) + " for writing: " + cause +
           ". A database server or another program holds it: stop it (or detach every connection), then run again.";
}
// Unlike the lock messages it gives no advice, only the file and the cause.
inline std::string CantSyncFile(const std::string& name, const std::string& cause) {
    return "Can't flush the file " + Quoted(name) + " to the disk: " + cause;
}
// Its closing sentence says nothing was written, which holds only for a failure before any page
// reaches the database file.
inline std::string CantStagePages(const std::string& cause) {
    return "Can't keep the repaired pages aside until they are written: " + cause + ". Nothing was written to the database.";
}
// A fixed text with no names: it refuses every write while a delta is read through, whatever the
// page or file.
inline constexpr const char* kNoWritesThroughDelta =
    "The database is read through an nbackup delta: nothing is written to it. Merge the delta first, then repair.";
// pages counts every page taken from the delta and pastEnd the part of them beyond the main files;
// e.g. 120 and 3 give: 120 page(s) come from it (3 past the end of the database files).
inline std::string ReadingThroughDelta(const std::string& delta, std::size_t pages, std::uint32_t pastEnd) {
    return "Reading through the nbackup delta " + Quoted(delta) + ": " + std::to_string(pages) + " page(s) come from it (" +
           std::to_string(pastEnd) + " past the end of the database files). Nothing is written.";
}
// The backup state is put in double quotes by hand rather than through Quoted; the text offers two
// ways on: reading through the delta with --delta, or merging it.
inline std::string LockedWithDelta(const std::string& state, const std::string& delta) {
    return "The database is locked by nbackup (backup state \"" + state + "\"): the changes since the lock are in " +
           Quoted(delta) + ", not in the database file. Read through it (--delta), or merge it (merge-delta, or \"Merge "
           "delta file\").";
}
// Matches the refusal that TLowestDBStructure::WritePage gives when no write guard is attached.
inline constexpr const char* kWriteWithoutGuard =
    "Nothing is written into a database file outside a repair run: the page was not written.";
// The cause comes first, then on a new line the warning that the database may be partly changed
// and that undo restores the pages kept in the named undo file.
inline std::string WriteFailedAfterJournal(const std::string& cause, const std::string& undoFile) {
    return cause + "\r\nThe database may be partly changed. Its pages before the run are kept in " + Quoted(undoFile) +
           ": run \"undo\" to restore them.";
}
// why is spliced in bare and the text closes with a period after it.
inline std::string UndoFileDamaged(const std::string& why) { return "The undo file can't be used: " + why + "."; }
inline constexpr const char* kNoUndoFile = "There is no undo file beside the database: no repair run to take back.";
// Like CantStagePages, it ends by saying nothing reached the database, because the undo file could
// not be written first.
inline std::string CantWriteUndoFile(const std::string& name, const std::string& cause) {
    return "Can't write the undo file " + Quoted(name) + ": " + cause + ". Nothing was written to the database.";
}
// The undo counterpart of WriteRefusedFileHeld, without the hint about detaching connections.
inline std::string UndoRefusedFileHeld(const std::string& name, const std::string& cause) {
    return "Can't lock the file " + Quoted(name) + " to restore it: " + cause +
           ". A database server or another program holds it: stop it, then run again.";
}
// journal is the volume count recorded in the undo file and given the count named now; e.g. 3 and
// 2 read: The undo file was written for 3 database file(s), but 2 are named.
inline std::string UndoVolumeCountDiffers(std::size_t journal, std::size_t given) {
    return "The undo file was written for " + std::to_string(journal) + " database file(s), but " +
           std::to_string(given) + " are named.";
}
// Names --force as the way to restore the old pages anyway, over the changes made since the run.
inline std::string UndoPagesChanged(std::size_t pages) {
    return std::to_string(pages) +
           " page(s) changed after the repair run (the database was used since). Restoring the pages from before the "
           "run would throw those changes away; add --force to restore them anyway.";
}
// Says the undo file is kept, so running undo again can retry the restore.
inline std::string UndoWriteFailed(const std::string& name, std::uint32_t page, const std::string& cause) {
    return "Can't restore page #" + std::to_string(page) + " of " + Quoted(name) + ": " + cause +
           ". The undo file is kept: run undo again.";
}

// The nbackup delta.
inline std::string DeltaUnreadable(const std::string& name, const std::string& cause) {
    // Each of the delta messages names the delta file through Quoted; this one splices in the
    // cause of the failed read.
    return "The delta file " + Quoted(name) + " can't be read: " + cause + ".";
}
// count is a signed 64-bit value, so a negative claim prints with its minus sign; mapPage is the
// delta page that holds the map.
inline std::string DeltaMapCountWrong(const std::string& name, std::uint64_t mapPage, std::int64_t count) {
    return "The delta file " + Quoted(name) + " is damaged: its map page at delta page " + std::to_string(mapPage) +
           " claims " + std::to_string(count) + " entries. Nothing is taken from it.";
}
// target is the page number a map entry points at, which lies past the database and the delta
// together.
inline std::string DeltaTargetWrong(const std::string& name, std::uint64_t mapPage, std::uint64_t entry, std::uint32_t target) {
    return "The delta file " + Quoted(name) + " is damaged: entry " + std::to_string(entry) + " of its map page at delta page " +
           std::to_string(mapPage) + " names page #" + std::to_string(target) +
           ", beyond the database and the delta together. Nothing is taken from it.";
}
inline std::string DeltaHeld(const std::string& name) {
    return "The delta file " + Quoted(name) +
           " is held by another process (a database server still writing to it?): stop it, then merge.";
}
// deltaPage is the delta page the read wanted, past the point where the file ends.
inline std::string DeltaShortRead(const std::string& name, std::uint64_t deltaPage) {
    return "The delta file " + Quoted(name) + " ends before delta page " + std::to_string(deltaPage) + ".";
}
// why is a short clause placed between a colon and a period.
inline std::string DeltaOfAnotherDatabase(const std::string& name, const std::string& why) {
    return "The delta file " + Quoted(name) + " does not belong to this database: " + why + ". Nothing is taken from it.";
}

// Structural pages.
inline std::string ErrorInDataPage(std::uint32_t page) { return "Error in datapage#" + std::to_string(page); }
inline std::string IndexPageError(std::uint32_t page) { return "Creation index page error: " + std::to_string(page); }

// The Pages Summary rows and their hints.
inline constexpr const char* kRowTotal = "Summary, Total pages";
// Each kRow label pairs with the kHint constant of the same suffix below, e.g. kRowHeader with
// kHintHeader and kRowFree with kHintFree.
inline constexpr const char* kRowHeader = "Header";
inline constexpr const char* kRowWal = "Write Ahead Log";
inline constexpr const char* kRowGenerators = "Generator Pages";
inline constexpr const char* kRowFree = "Unused (free)";
inline constexpr const char* kRowBad = "Bad Pages";
inline constexpr const char* kRowPageInventory = "Page Inventory Pages";
inline constexpr const char* kRowTransactionInventory = "Transaction Inventory Pages";
inline constexpr const char* kRowPointer = "Pointer Pages";
inline constexpr const char* kRowRecord = "Record Pages";
inline constexpr const char* kRowIndexRoot = "Index Root Pages";
inline constexpr const char* kRowIndex = "Index Pages";
inline constexpr const char* kRowBlob = "Blob Pages";
inline constexpr const char* kHintTotal = "Total pages in database.";
inline constexpr const char* kHintHeader = "Database header page";
inline constexpr const char* kHintWal = "Write ahead log pages";
inline constexpr const char* kHintGenerators = "Generator pages";
inline constexpr const char* kHintFree =
    "Free pages. Can be reused by server for any kind of new information being stored";
inline constexpr const char* kHintBad =
    "Used pages that can not be identified as data, index or other type of IB/FB page. Identifies that database "
    "is corrupted - ask ";
inline constexpr const char* kHintPageInventory = "Pages holding information about free and used pages in database";
inline constexpr const char* kHintTransactionInventory = "Pages with transaction state information";
inline constexpr const char* kHintPointer = "Data pointer pages";
inline constexpr const char* kHintRecord = "Data pages with records, versions, etc";
inline constexpr const char* kHintIndexRoot =
    "Pages with information about indices for particular table. Usually there are as many index root pages as "
    "tables count in database";
inline constexpr const char* kHintIndex = "Pages that holding index information - keys, pointers, etc.";
inline constexpr const char* kHintBlob = "Blob pages. ";

// The census.
inline std::string ProcessDatabaseFile(std::size_t index, std::size_t count) {
    // index and count are printed as given, so whether the first file shows as #0 or #1 depends on
    // the caller.
    return "Process database file #" + std::to_string(index) + " of " + std::to_string(count) + " files.";
}
// done and total count pages of the current file, not of the whole database.
inline std::string PreparedPages(std::uint32_t done, std::uint32_t total) {
    return "Prepared " + std::to_string(done) + " pages of " + std::to_string(total) + " by current file";
}
// The page number leads and the cause follows on a line of its own.
inline std::string ErrorLoadingPage(std::uint32_t page, const std::string& cause) {
    return "Error of loading page-data. Skip page " + std::to_string(page) + "\r\n" + cause;
}
// type is the page's type byte, printed in decimal.
inline std::string ErrorDecodingPage(std::uint32_t page, int type, const std::string& cause) {
    return "Error decoding page #" + std::to_string(page) + ", type " + std::to_string(type) + " Page skipped. " +
           "\r\n" + cause;
}
// Appends " LoadPages" to the application title given.
inline std::string LoadPagesTitle(const std::string& appTitle) { return appTitle + " LoadPages"; }
// localIndex is printed under the label iCnt beside the global page number, so both counters of a
// failing read appear.
inline std::string LoadPagesError(std::uint32_t page, std::uint32_t localIndex, const std::string& cause) {
    return "For page #" + std::to_string(page) + " (iCnt=" + std::to_string(localIndex) + ") Error:\r\n" + cause;
}
// Our own: what the pages say of a page size or a version the header can not give.
inline std::string PageSizeEvidence(std::uint32_t size, int agree, int sampled, bool byNumbers) {
    // byNumbers picks the kind of proof the sampled pages gave; e.g. 8192, 9, 10, true read: page
    // size 8192: 9 of 10 sampled pages agree (each names its own page number).
    return "page size " + std::to_string(size) + ": " + std::to_string(agree) + " of " + std::to_string(sampled) +
           " sampled pages agree" + (byNumbers ? " (each names its own page number)" : " (their page types are known)");
}
// tied adds a note that other versions with the same layout decode the records alike; e.g. 40, 42,
// 5, false read: <name>: 40 of 42 records of the system relations on 5 pages decode in its layout.
inline std::string OdsEvidence(const std::string& name, int decoded, int records, int pages, bool tied) {
    return std::string(name) + ": " + std::to_string(decoded) + " of " + std::to_string(records) +
           " records of the system relations on " + std::to_string(pages) + " pages decode in its layout" +
           (tied ? " (other versions with the same layout decode them alike)" : "");
}
// Our own: the header's page size overruled by the spacing of the file's pages.
inline std::string HeaderPageSizeContradicted(std::uint32_t header, std::uint32_t pages, const std::string& evidence) {
    // The pages' spacing wins over the header; e.g. header 4096 and pages 8192 end with: the file
    // is read with page size 8192.
    return "The header page gives page size " + std::to_string(header) + ", but the file's pages are " + std::to_string(pages) +
           " bytes apart (" + evidence + "): the file is read with page size " + std::to_string(pages) + ".";
}
// Prefixes an evidence text with a fixed sentence.
inline std::string DetectedForChoice(const std::string& evidence) { return "Detected from the file's own pages: " + evidence; }
// Our own: a page with a torn header taken as a data page by its body.
inline std::string DataPageByStructure(std::uint32_t page, int relationId, std::uint32_t sequence, int records) {
    // E.g. page 500, relation 128, sequence 3, 7 records read: Page 500: its page header is
    // damaged, but its body is a data page of relation 128 (sequence 3, 7 records behind an intact
    // slot directory).
    return "Page " + std::to_string(page) + ": its page header is damaged, but its body is a data page of relation " +
           std::to_string(relationId) + " (sequence " + std::to_string(sequence) + ", " + std::to_string(records) +
           " records behind an intact slot directory); it is read as one, repaired by its structure.";
}
// Both this and TypeOfPage print the page's type byte in decimal; this one marks the page as
// unrecognized.
inline std::string UnrecognizedPage(std::uint32_t page, int type) {
    return "Found unrecognized page #" + std::to_string(page) + "; Type=" + std::to_string(type);
}
inline std::string TypeOfPage(std::uint32_t page, int type) {
    return "Type of page " + std::to_string(page) + " is " + std::to_string(type);
}
inline std::string FoundUnrecognized(std::int64_t count) {
    return "Found " + std::to_string(count) + " undefined or unrecognized pages.";
}
// percent is worked out by the caller; the text only prints it with a percent sign. MostlyFree
// below does the same.
inline std::string MostlyLost(std::int64_t percent) {
    return "Your database contains about " + std::to_string(percent) +
           "% of lost (undefined or unrecognized) pages. It will be limited in ability to repair this database. For "
           "more information request our estimation support.";
}
inline std::string FoundFree(std::int64_t count) {
    return "Found " + std::to_string(count) + " free, unused (or partially zeroed) pages.";
}
inline std::string MostlyFree(std::int64_t percent) {
    return "Your database contains about " + std::to_string(percent) + "% of free, unused (or partially zeroed) pages.";
}
// Our own: where the census saw pages vanish.
inline std::string BlankPageInUse(std::uint32_t page) {
    // For a type-0 page the page inventory marks as used; BlankPageUnaccounted covers the case
    // where no inventory page tells, the empty result of InventorySaysFree.
    return "Page " + std::to_string(page) + " is blank (page type 0) although the page inventory has it in use; "
           "whatever it held is lost.";
}
inline std::string BlankPageUnaccounted(std::uint32_t page) {
    return "Page " + std::to_string(page) + " is blank (page type 0) among used pages, and no page inventory page "
           "tells whether it is free.";
}
// Closes a list that stops before naming every blank page, with the count left over.
inline std::string MoreBlankPages(std::size_t count) {
    return "... and " + std::to_string(count) + " more blank pages among used pages.";
}
// The file name is quoted by hand here, not through Quoted; e.g. present 1000 and pageSize 4096
// read: only 1000 of its 4096 bytes are there.
inline std::string VolumeEndsInsidePage(const std::string& file, std::uint32_t globalPage, std::int64_t present,
                                        std::uint32_t pageSize) {
    return "File \"" + file + "\" ends inside page " + std::to_string(globalPage) + ": only " + std::to_string(present) +
           " of its " + std::to_string(pageSize) + " bytes are there; the page is left out.";
}
// E.g. "Page" and 3000000000 read: Page 3000000000 is not below 2^31, since 2^31 is 2147483648.
inline std::string ValueTooLarge(const char* what, std::uint32_t value) {
    return std::string(what) + " " + std::to_string(value) + " is not below 2^31";
}
// Encrypted databases: their pages carry ciphertext after the page header.
inline constexpr const char* kDatabaseEncrypted =
    "The database is encrypted (header flags word 0x40/0x04): the contents of its encrypted pages can not be "
    "decoded without the key, only their page headers are counted.";
// Counts the pages whose contents were left undecoded.
inline std::string FoundEncrypted(std::int64_t count) {
    return "Found " + std::to_string(count) + " encrypted pages; their contents were not decoded.";
}
// end is the first page number past the database; e.g. page 105 with end 100 reads that only page
// 100 could be added, which is the one page WritePageGuarded lets extend the last volume.
inline std::string PageBeyondEnd(std::uint32_t page, std::uint32_t end) {
    return "Can't write page #" + std::to_string(page) + ": the database ends before page #" + std::to_string(end) +
           ", and only the page right after its end can be added.";
}

// The "Open database" dialog that lists the volumes of a multi-file database.
inline constexpr const char* kOpenDatabaseTitle = "Open database";
// The filter lists description|pattern pairs split by "|", with patterns inside a pair split by
// semicolons; the *.delta pattern lets a delta file be picked in the same dialog.
inline constexpr const char* kDatabaseFileFilter =
    "InterBase or Firebird databases|*.gdb; *.ib; *.fdb; *.gd*;*.delta|All files|*.*";
inline constexpr const char* kDatabaseDefaultExtension = "*.gdb";
inline constexpr const char* kAddFile = "Add file";
inline constexpr const char* kDeleteFile = "Delete";
inline constexpr const char* kClearAll = "Clear all";

// The slot-count override.
inline constexpr const char* kManualSettingsTitle = "Manual settings detected!";
// value is the manual slot count, which the image counts as in force when it is above zero
// (IsSlotCountOverridden).
inline std::string ManualSlotCountQuestion(int value) {
    return "You've chosen that max slot count on database is " + std::to_string(value) + "\r\n" +
           "Are you sure to use it?" + "\r\n" +
           "You can select \"No\" to abort now and change this value on \"Config\"-tab.";
}

// Backup states of the header page.
inline constexpr const char* kBackupNormal = "Normal";
inline constexpr const char* kBackupLock = "Backup Lock";
inline constexpr const char* kBackupMerge = "Merge in progress";
inline constexpr const char* kBackupUnknown = "Unknown";

// The two choices an open may ask for.
inline constexpr const char* kChooseOdsTitle = "Choose ODS";
// majorDotMinor is a "major.minor" text such as OdsWords gives, e.g. 10.1 or 32780.0.
inline std::string ChooseOdsMessage(const std::string& majorDotMinor) {
    return "ODS version for this database set as " + majorDotMinor + "\r\n" +
           "You can choose desired ODS version from the list below";
}
inline constexpr const char* kSetPageSizeTitle = "Set Page size";
// The size stands on a line of its own between "\r\n" breaks.
inline std::string PageSizeMarkedMessage(std::uint32_t size) {
    return "It is marked that database has \r\n" + std::to_string(size) + " bytes page-size\r\n" +
           "Confirm this value or choose another one.";
}
inline constexpr const char* kPageSizeManualMessage =
    "It seems that file is not valid database\r\nor header page is corrupted.\r\nPlease enter page size manually!";
inline constexpr const char* kOpenButton = "Open";
inline constexpr const char* kCancelButton = "Cancel";

}  // namespace korvandel::msg
