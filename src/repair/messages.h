/*
 * Builds every user-visible text of the diagnose and repair runs, as string constants and as small
 * functions that splice numbers and names into fixed wording. Signed numbers go through N.
 * Unsigned transaction numbers and size_t counts go straight to std::to_string. Many functions
 * return lowercase clauses with no final period rather than sentences: the Fault and Why texts and
 * the header-loss reasons. These are passed as the why argument of a builder such as
 * RecordFaultFound, RecordRemoved, BlobEmptied, PageNotRepairable or HeaderLost, which adds the
 * rest of the sentence. SystemRelationEstimate and RecWrongTransaction are only declared here;
 * messages.cpp defines them.
 */
#pragma once
// Texts of Direct Diagnose and Direct Fix, shared by the code, the front ends and the tests.
#include <cstdint>
#include <string>

namespace korvandel::msg {

// Signed counts and page numbers pass through here and print in plain decimal, with a minus sign
// for negatives. Unsigned 64-bit values are handed to std::to_string directly further down,
// because taking them through this int64_t parameter would turn values above INT64_MAX negative.
inline std::string N(std::int64_t v) { return std::to_string(v); }

// --- procedure names --------------------------------------------------------------------------------
inline constexpr const char* kHeaderCheckName = "Header page check";
// The procedure names are whole titles that read as they stand when passed to RunningProcedure or
// ProcedureOk. For example, ProcedureOk(kRdbPagesCheckName) gives "Checking of RDB$Pages
// consistency: Ok".
inline constexpr const char* kRdbPagesCheckName = "Checking of RDB$Pages consistency";
inline constexpr const char* kAllRelationsCheckName = "Low-level check of all relations";
// The two relation titles are the only names in this group built at run time, so they return
// std::string. RelationBaseCheckName(128) gives "Base relation checking for relation #128".
inline std::string RelationBaseCheckName(std::int64_t id) { return "Base relation checking for relation #" + N(id); }
inline constexpr const char* kDataPageCheckName = "Data page check";
inline constexpr const char* kHeaderRecoveryName = "Header page recovery";
inline constexpr const char* kTipRepairName = "Index Root Pages and Transaction Inventory Pages repairing";
inline constexpr const char* kAllRelationsRepairName = "Repair of all relations";
inline constexpr const char* kPipRepairName = "Page inventory pages repair";
inline constexpr const char* kPointerRepairName = "Pointer pages repair";
inline std::string RelationRepairName(std::int64_t id) { return "Base relation repair for relation #" + N(id); }
inline constexpr const char* kDataPageRepairName = "Data page repair";

// --- the shared page operations ---------------------------------------------------------------------
inline std::string PageOverTheEnd(std::int64_t n) { return "Page with #" + N(n) + " is over the end of file."; }
// The text starts with ": " and has no subject, so it reads as a sentence only after a prefix the
// caller supplies. For 9 it gives ": Undefined page type for pagenum = 9".
inline std::string UndefinedPageType(std::int64_t n) { return ": Undefined page type for pagenum = " + N(n); }
// Our own: a page that could not be read at all counts as bad.
inline std::string PageUnreadable(std::int64_t n, const std::string& why) {
    // why is copied in as it stands after the colon, with no period added. PageUnreadable(42,
    // "short read") gives "Page #42 can't be read: short read".
    return "Page #" + N(n) + " can't be read: " + why;
}
inline constexpr const char* kNoMetadataModel = "The metadata model of the database is not open.";

// --- the drivers ------------------------------------------------------------------------------------
inline constexpr const char* kStartingDiagnose = " ------------------- Starting diagnose";
// files is inserted exactly as given. A list of several files has to be joined into one string
// before it is passed.
inline std::string DatabaseLine(const std::string& files) { return "Database: " + files; }
inline std::string RunningProcedure(const std::string& name) { return "Running procedure: " + name; }
// The name comes first and ": Ok" follows, the reverse of RunningProcedure's order. A log
// therefore pairs "Running procedure: X" with "X: Ok".
inline std::string ProcedureOk(const std::string& name) { return name + ": Ok"; }
inline constexpr const char* kErrorInDiagnoseProcedure = "Error while executing procedure";
inline constexpr const char* kFinishedDiagnose = " ------------------- Finished diagnose--------";
// The three sentences are joined by '\r' rather than '\n', with no space after it. The text asks
// for a Yes or No answer and names No as the choice when no backup exists.
inline constexpr const char* kFixConfirmation =
    "Please make the backup copy of your database before repair!\rIf you have no backup copy of database, choose "
    "No and make it!\rIf you already have backup, choose Yes to repair this database.";
inline constexpr const char* kStartingRepair = "--!-! -- Starting repair";
// The fix-side text ends with a period and the diagnose one does not. A test comparing exact
// strings has to use the matching constant.
inline constexpr const char* kErrorInFixProcedure = "Error while executing procedure.";
inline constexpr const char* kFinishedRepair =
    "--!-! -- Finished repair. Now choose in menu \"Direct->Final steps\" and follow instructions";
// Our own: what the write guard did with the run's pages.
inline std::string RepairWritten(std::size_t pages, const std::string& undoFile) {
    // pages is a size_t and goes through std::to_string rather than N, and undoFile is quoted as
    // given. RepairWritten(3, "db.undo") begins "Repair wrote 3 page(s). The pages before the
    // repair are kept in "db.undo"".
    return "Repair wrote " + std::to_string(pages) + " page(s). The pages before the repair are kept in \"" + undoFile +
           "\": \"Undo last repair\" restores them.";
}
// This wording covers a run that changed nothing. RepairWritten with 0 would instead print "Repair
// wrote 0 page(s)".
inline constexpr const char* kRepairWroteNothing = "Repair changed no page: the database file is as it was.";
inline std::string RepairRefused(const std::string& why) { return "Repair is refused: " + why; }
// RepairRefused and RepairNotWritten both append why after a colon and add no period, so any
// closing punctuation comes from why itself.
inline std::string RepairNotWritten(const std::string& why) { return "The repaired pages could not be written: " + why; }
inline constexpr const char* kDirectFixLogEmpty = "DirectFix log is empty";
inline constexpr const char* kSaveLogTitle = "Select file to store DirectFix messages";
inline constexpr const char* kSaveLogFileName = "directfixlog.txt";
// The filter alternates a label and its wildcard pattern, separated by '|'. It holds three pairs:
// text files, log files and all files.
inline constexpr const char* kSaveLogFilter = "Text files|*.txt|Log files|*.log|All files|*.*";
inline constexpr const char* kSaveLogButton = "Save DirectFix log to file...";
inline std::string ProcessingPointerPage(std::int64_t pp) { return "Processing PP#" + N(pp); }

// --- the header check ---------------------------------------------------------------------------------
inline std::string OdsMajorLine(std::int64_t m, std::int64_t w) { return "ODS Major = " + N(m) + " (" + N(w) + ")"; }
inline std::string OdsMinorLine(std::int64_t minor) { return "ODS Minor = " + N(minor); }
inline constexpr const char* kInterBase4 =
    "Database is created by InterBase 4.x - some diagnostics and repairing features may not be supported.";
// Our own: the stored word names no version this program knows.
inline std::string UnknownOds(std::int64_t w) { return "ODS Major word " + N(w) + " names no known on-disk structure version."; }
// Our own: the header check says which of its tests failed.
inline std::string PagesRelationNotAt3(std::int64_t page) {
    // page is the number the header gives, and 3 is fixed in the wording. The text therefore only
    // reads right when the two differ.
    return "The header names page #" + N(page) + " as the first pointer page of RDB$PAGES, not page #3.";
}
inline std::string OldestNotBelowNext(std::uint64_t oldest, std::uint64_t next) {
    // Both numbers are unsigned and go through std::to_string, so full 64-bit counters print with
    // no sign change. The wording fits oldest at or above next: (10, 10) gives "The oldest
    // transaction 10 is not below the next transaction 10.".
    return "The oldest transaction " + std::to_string(oldest) + " is not below the next transaction " + std::to_string(next) + ".";
}
// The four counter lines take unsigned values. They are the same four that JudgeHeader copies from
// the header page into headerNext, headerOldest, headerOldestActive and headerOldestSnapshot.
inline std::string NextTransactionLine(std::uint64_t v) { return "Next transaction = " + std::to_string(v); }
inline std::string OldestTransactionLine(std::uint64_t v) { return "Oldest transaction = " + std::to_string(v); }
inline std::string OldestActiveLine(std::uint64_t v) { return "Oldest active = " + std::to_string(v); }
inline std::string OldestSnapshotLine(std::uint64_t v) { return "Oldest snapshot = " + std::to_string(v); }
// date arrives already formatted as text; no date conversion happens here.
inline std::string CreationDateLine(const std::string& date) { return "Creation date = " + date; }
// The wording is lowercase and ends in "errors: ", followed by why as given.
inline std::string CantCheckNextOldest(const std::string& why) { return "cannot checkNextOldest - errors: " + why; }
inline constexpr const char* kTransactionLimitReached = "Transaction limit has been reached.";
// PageSizeOk and PageSizeWrong print the same number and differ only in the word, so the caller
// decides which one applies.
inline std::string PageSizeOk(std::int64_t size) { return "PageSize is Ok = " + N(size); }
inline std::string PageSizeWrong(std::int64_t size) { return "PageSize is Wrong = " + N(size); }
inline constexpr const char* kHeaderCheckFailed = "Some error during header check";

// --- the RDB$PAGES check ------------------------------------------------------------------------------
inline constexpr const char* kRdbPagesCritical = "RDB$Pages has critical errors.";
inline constexpr const char* kRdbPagesCriticalEstimate =
    "RDBPages is corrupted. RDB$Pages is the important system table, so you need to use Korvandel Reduvozor.";
// PagesRecordText is the shared tail of WrongPagesRecord and BadPagesRecord. It prints page, page
// type, sequence and relation id in that fixed order, so both report a record alike. (20, 5, 1,
// 128) gives "page #20 pageType = 5 pageSequence = 1 relationID = 128".
inline std::string PagesRecordText(std::int64_t p, std::int64_t t, std::int64_t s, std::int64_t r) {
    return "page #" + N(p) + " pageType = " + N(t) + " pageSequence = " + N(s) + " relationID = " + N(r);
}
inline std::string WrongPagesRecord(std::int64_t p, std::int64_t t, std::int64_t s, std::int64_t r) {
    return "Error in RDB$pages - wrong (missing?) " + PagesRecordText(p, t, s, r);
}
inline std::string BadPagesRecord(std::int64_t p, std::int64_t t, std::int64_t s, std::int64_t r) {
    return "Bad record in RDB$pages - " + PagesRecordText(p, t, s, r);
}
// f is printed raw after "f= ", and its meaning is left to the caller. BadRdbPagesRecord in the
// repair texts prints the same three values in the same order.
inline std::string BadPagesFormat(std::int64_t dataPage, std::int64_t slot, std::int64_t f) {
    return "Bad format of RDB$PAGES page#" + N(dataPage) + " record#" + N(slot) + " f= " + N(f);
}
inline constexpr const char* kPossibleNextTipError = "Possible error in next TIP page";
// Our own: the pointer page of RDB$PAGES that the header names is not one.
inline std::string PagesPointerPageLost(std::int64_t p) {
    // The two adjacent literals are joined by the compiler into one, so the text runs on as "a
    // good pointer page of RDB$PAGES: the engine finds no relation's pages.".
    return "Page #" + N(p) + ", which the header names as the first pointer page of RDB$PAGES, is not a good pointer page of "
           "RDB$PAGES: the engine finds no relation's pages.";
}
// expected is printed before found. RelationConfused compares relation ids and
// WrongPageTypeInPages compares page types; both take the same page, expected, found order.
inline std::string RelationConfused(std::int64_t p, std::int64_t expected, std::int64_t found) {
    return "Rel# is confused in RDB$Pages page #" + N(p) + " - expected " + N(expected) + " found " + N(found);
}
inline constexpr const char* kUnrecognizedPageType = "Unrecognized page type.";
inline std::string WrongPageTypeInPages(std::int64_t p, std::int64_t expected, std::int64_t found) {
    return "Wrong page type in RDB$Pages page #" + N(p) + " - expected " + N(expected) + " found " + N(found);
}
inline std::string SystemPageCheckError(std::int64_t p, std::int64_t t, std::int64_t s, std::int64_t r, const std::string& why) {
    // why goes last, after "Error is: ", with no period added. The record's four fields therefore
    // come before the error text.
    return "Error while checking system page #" + N(p) + " pageType = " + N(t) + " pageSequence = " + N(s) +
           " relationID = " + N(r) + " Error is: " + why;
}
inline std::string RdbPagesErrors(std::int64_t n) { return "RDB$Pages checking: found " + N(n) + " errors"; }

// --- the inventory checks --------------------------------------------------------------------------------
// Our own, every one of them.
inline constexpr const char* kTipCheckName = "Transaction inventory pages check";
inline constexpr const char* kPipCheckName = "Page inventory pages check";
// sequence is the page's place in the chain, written as "number N of the chain". TipDamaged(500,
// 2) gives "Transaction inventory page #500 (number 2 of the chain) is damaged or not a
// transaction inventory page.".
inline std::string TipDamaged(std::int64_t p, std::int64_t sequence) {
    return "Transaction inventory page #" + N(p) + " (number " + N(sequence) + " of the chain) is damaged or not a transaction "
           "inventory page.";
}
// names is the next-page number stored on page p, and chain is the page at which the chain goes
// on. The sentence only makes sense when the two differ.
inline std::string TipLinkWrong(std::int64_t p, std::int64_t names, std::int64_t chain) {
    return "Transaction inventory page #" + N(p) + " names page #" + N(names) + " as the next of the chain, which goes on at #" +
           N(chain) + ".";
}
inline std::string TipCheckErrors(std::int64_t n) { return "Transaction inventory check: found " + N(n) + " errors."; }
inline std::string PipDamaged(std::int64_t p) {
    return "Page inventory page #" + N(p) + " is damaged or not a page inventory page: the engine can not tell free pages from used ones.";
}
// pages counts the used pages wrongly marked free, and first is the one the text names as the
// first of them. A count of 1 still reads "page(s)".
inline std::string PipMarksReachedFree(std::int64_t pip, std::int64_t pages, std::int64_t first) {
    return "Page inventory page #" + N(pip) + " marks " + N(pages) + " page(s) free that the database uses (the first #" + N(first) +
           "): the engine would hand them out again.";
}
inline std::string PipCheckErrors(std::int64_t n) { return "Page inventory check: found " + N(n) + " errors."; }
// used and freed are separate counts for one page inventory page: marks set back to used and marks
// set to free. Either may be 0 and is still printed.
inline std::string PipMended(std::int64_t pip, std::int64_t used, std::int64_t freed) {
    return "Page inventory page #" + N(pip) + ": " + N(used) + " page(s) in use marked used again, " + N(freed) +
           " page(s) no longer reached marked free.";
}

// --- the relation checks ------------------------------------------------------------------------------
inline std::string CheckingRelation(const std::string& name, std::int64_t id) {
    // The relation's name and id appear in the same "name (id)" form in CheckingRelation,
    // RelationCorrupt and RelationOk. The repair texts RepairingRelation, RelationRepairPartial
    // and RelationRepairOk use that form too.
    return "Checking " + name + " (" + N(id) + ")...";
}
inline std::string RelationCorrupt(const std::string& name, std::int64_t id) {
    return "Relation " + name + " (" + N(id) + ") is CORRUPT";
}
inline std::string RelationOk(const std::string& name, std::int64_t id) { return "Relation " + name + " (" + N(id) + ") is OK"; }
inline std::string AllRelationsErrors(std::int64_t n) { return "All relations check found " + N(n) + " errors."; }
inline std::string AllRelationsFailed(const std::string& why) { return "Error while checking all relations. Error is: " + why; }
// The conclusion for a corrupt system relation; empty for the others.
std::string SystemRelationEstimate(int relationId);
inline std::string AddingPointerPageFailed(std::int64_t pp, const std::string& why) {
    return "Error while adding pointer page #" + N(pp) + " to relation: " + why;
}
// r is a relation id and n an error count. The relation is named by number only, unlike the check
// texts above that also give its name.
inline std::string RelationErrors(std::int64_t r, std::int64_t n) {
    return "Error in checking relation #" + N(r) + " Found " + N(n) + " errors.";
}
inline constexpr const char* kWrongDataPageNumber =
    "Wrong data page number: cannot transformate to valid Integer. Let's continue with next data page.";
// d follows "end of file " directly, with no "#". DataPageLinkOverEndFixing reuses this whole
// text: (7, 9000) then gives "Error on pointer page #7: wrong data page link over the end of file
// 9000. Fixing... ".
inline std::string DataPageLinkOverEnd(std::int64_t pp, std::int64_t d) {
    return "Error on pointer page #" + N(pp) + ": wrong data page link over the end of file " + N(d);
}
inline std::string ErrorOnDataPage(std::int64_t d) { return "Error on data page #" + N(d); }
inline std::string PointerPageErrors(std::int64_t pp, std::int64_t n) {
    return "Pointer page #" + N(pp) + " checking: found " + N(n) + " errors.";
}
inline std::string PointerPageCheckFailed(const std::string& why) { return "Error while checking pointer page " + why; }
inline std::string DataPageCritical(std::int64_t d) { return "Data page#" + N(d) + " has critical errors"; }
inline std::string ExpectedDataPage(std::int64_t d, const std::string& kind) {
    return "Expected data page at#" + N(d) + " but found pageType: " + kind;
}
inline std::string WrongRelationOnDataPage(std::int64_t d, std::int64_t rel) { return "DP#" + N(d) + " has wrong rel#:" + N(rel); }
// tr and next are unsigned and printed in full, with next shown as "max=". This differs from
// RecWrongTransaction, which leaves out a tr above the signed 32-bit range.
inline std::string RecordWrongTransaction(std::int64_t i, std::int64_t d, std::uint64_t tr, std::uint64_t next) {
    return "Record #" + N(i) + " on dp#" + N(d) + " has wrong tr# " + std::to_string(tr) + " max=" + std::to_string(next);
}
// b is the back-version page number as stored. RecordBadBackVersion reports a bad number, and
// RecordBadBackVersionType reports a page of the wrong type at that number.
inline std::string RecordBadBackVersion(std::int64_t i, std::int64_t d, std::int64_t b) {
    return "Rec#" + N(i) + " on DP#" + N(d) + " has bad BACKVERSION:" + N(b);
}
inline std::string RecordBadBackVersionType(std::int64_t i, std::int64_t d, std::int64_t b) {
    return "Rec#" + N(i) + " on DP#" + N(d) + " - bad type for BACKVERSION page:" + N(b);
}
inline std::string DataPageRecordErrors(std::int64_t n, std::int64_t d) {
    return "Found " + N(n) + "  record errors on datapage#" + N(d);
}
inline std::string LoadingRecordsFailed(std::int64_t d) { return "Error while loading records for data page#" + N(d); }
inline std::string DataPageUnreadable(std::int64_t d, const std::string& why) {
    return "Data page#" + N(d) + " corrupted and cannot be read: " + why;
}

// --- what the engine would trip on in a record ----------------------------------------------------------
// Our own, every one of them.
inline std::string FaultSlot(std::int64_t offset, std::int64_t length) {
    // The Fault texts are lowercase clauses with no final period, because RecordFaultFound and
    // RecordRemoved add ": " before why and "." after it. RecordFaultFound(12, 3, 128,
    // FaultSlot(900, 40)) gives "Record on page #12, slot 3 (relation #128): its slot (offset 900,
    // length 40) does not hold a record on the page.".
    return "its slot (offset " + N(offset) + ", length " + N(length) + ") does not hold a record on the page";
}
// flags is printed as one decimal number, not broken into bits.
inline std::string FaultFlags(std::int64_t flags) { return "its header has flags no engine writes (" + N(flags) + ")"; }
inline std::string FaultLength(std::int64_t length, std::int64_t expected, std::int64_t format) {
    // length is what the data expands to, expected is the length of the named format, and format
    // is that format's number.
    return "its data expands to " + N(length) + " bytes, not the " + N(expected) + " of format " + N(format);
}
inline constexpr const char* kFaultBlobShort = "the blob is shorter than a blob header";
inline std::string FaultBlobLevel(std::int64_t level) { return "the blob has level " + N(level) + ", which no engine writes"; }
inline std::string FaultBlobLength(std::int64_t length) { return "the blob claims " + N(length) + " bytes more than it holds"; }
// why is a const char* and is appended after a space. It fits kBlobPageTwice, kBlobPageNotBlob or
// kBlobPageOfAnother: FaultBlobPage(40, kBlobPageTwice) gives "the blob's page #40 is named
// twice".
inline std::string FaultBlobPage(std::int64_t page, const char* why) { return "the blob's page #" + N(page) + " " + why; }
inline constexpr const char* kBlobPageTwice = "is named twice";
inline constexpr const char* kBlobPageNotBlob = "is no blob page";
inline constexpr const char* kBlobPageOfAnother = "belongs to another blob or another place in it";
// maxSequence counts from 0, so the text adds one. pages 3 with maxSequence 4 gives "the blob
// names 3 data pages where its header counts 5".
inline std::string FaultBlobTruncated(std::int64_t pages, std::int64_t maxSequence) {
    return "the blob names " + N(pages) + " data pages where its header counts " + N(maxSequence + 1);
}
inline std::string RecordFaultFound(std::int64_t page, std::int64_t slot, std::int64_t relation, const std::string& why) {
    return "Record on page #" + N(page) + ", slot " + N(slot) + " (relation #" + N(relation) + "): " + why + ".";
}
// The layout is RecordFaultFound's, with " removed" before the colon. A sentence on where the
// record is still kept follows why.
inline std::string RecordRemoved(std::int64_t page, std::int64_t slot, std::int64_t relation, const std::string& why) {
    return "Record on page #" + N(page) + ", slot " + N(slot) + " (relation #" + N(relation) + ") removed: " + why +
           ". The undo file keeps it, and the file before this repair still reads it.";
}
inline std::string BlobEmptied(std::int64_t page, std::int64_t slot, std::int64_t relation, const std::string& why,
                               std::int64_t released) {
    // released is the number of blob pages freed and is printed even when 0. The string literal is
    // split across two lines and joined by the compiler.
    return "Blob on page #" + N(page) + ", slot " + N(slot) + " (relation #" + N(relation) + ") emptied: " + why + ". The row that "
           "names it stays, with an empty blob; " + N(released) + " page(s) of the blob were freed.";
}
// page is the data page taken off, and pointer is the pointer page it was taken off.
inline std::string EmptyDataPageUnlinked(std::int64_t page, std::int64_t pointer) {
    return "Data page #" + N(page) + " holds no record any more: it was taken off pointer page #" + N(pointer) + " and freed.";
}

// --- the header recovery ------------------------------------------------------------------------------
inline constexpr const char* kHeaderCorrupted = "Header page is corrupted, manual recovery needed.";
inline constexpr const char* kTransactionLimitFixed =
    "Transaction limit error was fixed. After Korvandel recovery run gbak only (skip gfix)";

// --- index root and transaction inventory pages ---------------------------------------------------------
// Our own: the rebuilt index root page and the pages the repair refuses to write.
inline std::string IndexRootRebuilt(std::int64_t p, std::int64_t r) {
    // p is the index root page and r its relation. RebuildIndicesInOrder and
    // IndexRootRebuiltEstimate carry the follow-up for the same relation.
    return "Index root page #" + N(p) + " of relation #" + N(r) +
           " was rebuilt empty. Until its indices are rebuilt, the engine neither uses them nor checks its keys.";
}
// The statements that rebuild the indices: one per index in the order of their ids, because the engine
// gives a rebuilt index the first free place of the root page and that place becomes its id.
inline std::string RebuildIndicesInOrder(const std::string& statements) {
    // statements is appended after the colon as one string. The per-index statements must already
    // be joined in id order when passed, because nothing here sorts or separates them.
    return "Rebuild the indices in this order, each in its own transaction (an index rebuilt out of order takes "
           "another index's id): " + statements;
}
inline constexpr const char* kIndicesUnknown =
    "The relation's indices are not known from RDB$INDICES: rebuild them in the order of their ids with ALTER INDEX "
    "... ACTIVE, or back up and restore the database with gbak.";
inline std::string IndexRootRebuiltEstimate(std::int64_t r) {
    return "Indices of relation #" + N(r) + " were lost with their index root page and must be rebuilt.";
}
// kind names what the page was listed as, and why fits the lowercase clauses that follow.
// PageNotRepairable(7, "data page", WhyOtherRelation(130)) gives "Page #7 listed as data page is
// not written: the page belongs to relation #130".
inline std::string PageNotRepairable(std::int64_t p, const std::string& kind, const std::string& why) {
    return "Page #" + N(p) + " listed as " + kind + " is not written: " + why;
}
inline constexpr const char* kWhyHeaderOrPip = "it is the header page or a page inventory page";
inline constexpr const char* kWhyBeyondEnd = "it lies beyond the end of the database";
inline std::string WhyOtherRelation(std::int64_t owner) { return "the page belongs to relation #" + N(owner); }
inline std::string WhyOtherKind(const std::string& kind) { return "the page holds a good " + kind; }
// perTip is how many transactions one page holds, and expected is the page count reported with it.
// Both pass through N as signed values.
inline std::string TransactionsOnPage(std::int64_t perTip, std::int64_t expected) {
    return "Transactions on page " + N(perTip) + ", expected TIPS count = " + N(expected);
}
inline constexpr const char* kNoTips = "Error - no TIPs found. Database is corrupted too heavily.";
inline std::string FoundTips(std::int64_t n) { return "Found " + N(n) + " TIPs."; }
inline constexpr const char* kFirstTipCorrupted = "Cannot repair TIPs - first TIP page is corrupted.";
inline std::string BadTipOverEnd(std::int64_t p) { return "Found bad TIP page with #" + N(p) + "- fixing..."; }
inline constexpr const char* kBadTip = "Found bad TIP page - fixing...";
inline std::string TipFixed(std::int64_t next) { return "Fixed. Next TIP number = " + N(next); }
// Our own: what a rebuilt transaction inventory page says of its transactions.
inline std::string TipRebuiltCommitted(std::int64_t p, std::uint64_t first, std::uint64_t last) {
    // The range reads as "first to last" with both ends included. Both are unsigned and printed in
    // full.
    return "Transaction inventory page #" + N(p) + " was rebuilt: transactions " + std::to_string(first) + " to " +
           std::to_string(last) + " are taken as committed.";
}
inline std::string TipRepairFailed(const std::string& why) { return "Critical error while reparing TIP: " + why; }

// --- relations ----------------------------------------------------------------------------------------
inline std::string RelationsDetected(std::int64_t n) { return N(n) + " relations detected."; }
inline constexpr const char* kPointerRepairError = "Relations Pointer page repairing shows error.";
inline std::string RepairingRelation(const std::string& name, std::int64_t id) {
    return "Repairing " + name + " (" + N(id) + ")...";
}
inline std::string RelationRepairPartial(const std::string& name, std::int64_t id) {
    return "Repair of " + name + " (" + N(id) + "): PARTIALLY FAIL";
}
inline std::string RelationRepairOk(const std::string& name, std::int64_t id) {
    return "Repair of " + name + " (" + N(id) + "): OK";
}
inline std::string RelationsRepairErrors(std::int64_t n) { return "Relations repairing found " + N(n) + " errors."; }
inline std::string PointerRepairFailed(std::int64_t r) { return "Cannot repair pointer pages for relation#" + N(r); }
inline std::string PointerPageCreated(std::int64_t pp) { return "Created new pointer page #" + N(pp); }
// Our own: the slots of a rebuilt pointer page come from the data pages the census found.
inline std::string PointerPageRefilled(std::int64_t pp, std::int64_t dataPages) {
    // dataPages is the number of data pages placed in the rebuilt pointer page pp.
    return "Pointer page #" + N(pp) + " holds " + N(dataPages) + " data page(s) found in the database.";
}
inline std::string CurrentPointerPage(std::int64_t pp) { return "PP#" + N(pp); }
inline std::string DataPageLinkOverEndFixing(std::int64_t pp, std::int64_t d) {
    return DataPageLinkOverEnd(pp, d) + ". Fixing... ";
}
inline constexpr const char* kFixed = "Fixed";
inline std::string SimpleCheckFailedFixing(std::int64_t d) { return "Error while simple checking datapage #" + N(d) + ". Fixing..."; }
inline std::string DataPageHadErrors(std::int64_t d) { return "Data page#" + N(d) + " had errors. It was fixed."; }
inline std::string DataPageCheckErrorFixing(std::int64_t d) { return "Error while checking data page #" + N(d) + ". Fixing..."; }
inline std::string WrongTypeFixing(std::int64_t d, const std::string& kind) {
    // kind is printed after "found = " as given, while the expected type is written into the text
    // itself.
    return "Wrong type for page #" + N(d) + ". Expected data page (5), found = " + kind + ". Fixing...";
}
inline std::string PointerPageRepairFailed(std::int64_t pp, const std::string& why) {
    return "Error while repairing pointer page #" + N(pp) + ". Error is: " + why;
}
inline constexpr const char* kBadFormatFixed = "Bad format was fixed";
inline std::string BadRdbPagesRecord(std::int64_t d, std::int64_t slot, std::int64_t f) {
    return "Bad record in RDB$PAGES page#" + N(d) + " record#" + N(slot) + " f= " + N(f);
}
inline constexpr const char* kBadRecordFixed = "Bad record was fixed";
// The transaction number is printed only when it fits a signed 32-bit integer.
std::string RecWrongTransaction(std::int64_t slot, std::int64_t d, std::uint64_t tr);
inline std::string WrongTransactionFixed(std::int64_t slot) { return "Wrong tr rec#" + N(slot) + " was fixed"; }
inline std::string DeltaBadLink(std::int64_t slot, std::int64_t d, std::int64_t b) {
    return "Delta#" + N(slot) + " on DP#" + N(d) + " - bad BACKVERSION link:" + N(b);
}
// DeltaBadLink and RecBadBackLink differ only in their first word, "Delta#" or "Rec#", and both
// take the slot, the data page and the link in that order.
inline std::string RecBadBackLink(std::int64_t slot, std::int64_t d, std::int64_t b) {
    return "Rec#" + N(slot) + " on DP#" + N(d) + " has bad BACKVERSION link:" + N(b);
}
// Our own: the record is kept and only its link to the lost older version is cut.
inline std::string BackLinkCut(std::int64_t slot) {
    return "Back pointer in rec#" + N(slot) + " was cut: the record is kept without its older versions";
}

// Our own: a data page whose page header was torn, taken as one by its body, gets a new page header.
inline std::string DataPageHeaderRestamped(std::int64_t p, std::int64_t relation) {
    return "Data page #" + N(p) + " of relation #" + N(relation) + " had a torn page header over a whole body: its page "
           "header was written anew (type, flags, stamp) and its records kept.";
}
// Our own: a page whose only fault was its page number (or checksum constant) is stamped again and kept.
inline std::string PageStampFixed(std::int64_t p) {
    return "Page #" + N(p) + " carried a wrong page number or checksum field; the field was set right and the page kept.";
}

// --- page inventory pages -----------------------------------------------------------------------------
inline constexpr const char* kStartingPipRepair = "Starting PIPs repair";
inline constexpr const char* kFinishedPipRepair = "Finished PIPs repair: Ok";
inline constexpr const char* kPipRepairFailed = "Error during PIPs repair";
inline std::string PipCreated(std::int64_t a) { return "Created new PIP page #" + N(a); }
// Our own: what the new page inventory page marks.
inline std::string PipBuiltFromCensus(std::int64_t a, std::int64_t used, std::int64_t free) {
    // used and free are the counts the new page marks. Nothing here checks how they relate to each
    // other or to the file's size.
    return "Page inventory page #" + N(a) + " was built from the pages found: " + N(used) + " in use, " + N(free) + " free.";
}

// --- what the file shows against what the header says --------------------------------------------------
// Our own, every one of them: why the header page is no header of this database, and what then follows.
inline std::string HeaderTypeLost(int type) { return "its type byte is " + N(type) + ", not 1 (header page)"; }
// header is the size the header page gives, and pages is the size the file's pages are read with.
// JudgeHeader passes header.PageSize() and image.PageSize() when the two differ and stores the
// clause in lostWhy, as it does with HeaderTypeLost.
inline std::string HeaderPageSizeLost(std::int64_t header, std::int64_t pages) {
    return "it gives page size " + N(header) + "; the file's pages are " + N(pages) + " bytes";
}
// why is a loss reason such as the clauses above or an exception's what() text, which JudgeHeader
// also stores as lostWhy. shown is the highest transaction the file shows. With HeaderTypeLost(0)
// and 500, the text reads "...: its type byte is 0, not 1 (header page). Its page size...", and
// the records part ends "up to 500. No record...".
inline std::string HeaderLost(const std::string& why, std::uint64_t shown) {
    return "The header page is no header of this database: " + why +
           ". Its page size and version were taken from the file's own pages; the records show transactions up to " +
           std::to_string(shown) + ". No record is judged by this header.";
}
inline constexpr const char* kHeaderLostEstimate =
    "The header page is lost. Direct Fix rebuilds it from what the file shows before it repairs anything else.";
inline std::string HeaderBehind(std::uint64_t next, std::uint64_t tip, std::uint64_t record) {
    // next is the header's own number. tip is the highest transaction the inventory gives a state
    // to, and record is the highest a record carries. JudgeHeader sets behind when what the file
    // shows exceeds headerNext.
    return "The header's next transaction " + std::to_string(next) + " lies below what the file shows: the transaction "
           "inventory gives a state to transactions up to " + std::to_string(tip) + ", records carry transactions up to " +
           std::to_string(record) + ". Records are judged by the file, not by the header.";
}
inline std::string HeaderCountersWrong(std::uint64_t oldest, std::uint64_t active, std::uint64_t snapshot, std::uint64_t next,
                                       std::uint64_t capacity) {
    // The five numbers are those JudgeHeader tests for countersWrong: next at or above the
    // inventory's capacity, or any oldest counter above next. capacity is printed even when it is
    // 0.
    return "The header's transaction counters do not fit together: oldest " + std::to_string(oldest) + ", oldest active " +
           std::to_string(active) + ", oldest snapshot " + std::to_string(snapshot) + ", next " + std::to_string(next) +
           ", while the transaction inventory holds " + std::to_string(capacity) + " transactions.";
}
inline std::string RunHalted(const std::string& name) {
    // name is a procedure name such as kPipRepairName and is put first. RunHalted(kPipRepairName)
    // gives "Page inventory pages repair: not run. The header page could not be rebuilt, ...".
    return name + ": not run. The header page could not be rebuilt, and no page is repaired on the word of a guessed header.";
}
inline std::string HeaderNotRebuildable(const std::string& why) {
    // why fits the two kWhy clauses that follow, which are lowercase and carry no period because
    // they sit inside the parentheses.
    return "The header page is lost and can not be rebuilt here (" + why +
           "): nothing else is written. Recover the data into a new database instead.";
}
inline constexpr const char* kWhyMultiFile = "a database of several files keeps their names in it";
inline constexpr const char* kWhyInterBaseHeader = "this program does not know every field of this version's header";
inline std::string HeaderRebuilt(std::int64_t pageSize, const std::string& ods, std::int64_t pagesPage, std::uint64_t next,
                                 std::uint64_t oldest, int dialect) {
    // ods arrives already as text. dialect is an int and widens through N's int64_t parameter;
    // next and oldest are unsigned and go through std::to_string.
    return "Header page rebuilt from what the file shows: page size " + N(pageSize) + ", " + ods + ", RDB$PAGES at page #" +
           N(pagesPage) + ", next transaction " + std::to_string(next) + " (the highest the records and the transaction "
           "inventory show), oldest transaction " + std::to_string(oldest) + ", dialect " + N(dialect) + ".";
}
inline std::string HeaderVersionFromRecords(const std::string& written, const std::string& readAs) {
    // written is the version the system relations' records show, and readAs is the one the file
    // was read as. Both arrive as text.
    return "The system relations' records were written by " + written + ", not " + readAs +
           ": the rebuilt header names the version that wrote them.";
}
// why fits one of the three kDialectBy reasons that follow. DialectEvidence(3, kDialectByNewTypes)
// gives "Dialect 3: a column's domain has a type only dialect 3 creates (DATE, TIME or BIGINT)".
inline std::string DialectEvidence(int dialect, const std::string& why) { return "Dialect " + N(dialect) + ": " + why; }
inline constexpr const char* kDialectByScaledDoubles =
    "a column's domain keeps scaled numbers as DOUBLE PRECISION, as only dialect 1 does";
inline constexpr const char* kDialectByNewTypes = "a column's domain has a type only dialect 3 creates (DATE, TIME or BIGINT)";
inline constexpr const char* kDialectByDefault = "nothing in RDB$FIELDS tells, so the engines' default is taken";
// The counters print in the order next, oldest, oldest active, oldest snapshot.
// HeaderCountersWrong prints next after the three oldest ones.
inline std::string HeaderCountersSet(std::uint64_t next, std::uint64_t oldest, std::uint64_t active, std::uint64_t snapshot) {
    return "Header transaction counters set from what the file shows: next " + std::to_string(next) + ", oldest " +
           std::to_string(oldest) + ", oldest active " + std::to_string(active) + ", oldest snapshot " +
           std::to_string(snapshot) + ".";
}
// The first transaction inventory page rebuilt.
inline std::string FirstTipRebuilt(std::int64_t p, std::uint64_t active, std::uint64_t next) {
    // active and next bound the range whose outcome the lost page held, printed as "from active to
    // next". p is the page rebuilt.
    return "The first transaction inventory page #" + N(p) + " was lost and has been rebuilt: transactions below the "
           "oldest active " + std::to_string(active) + " are committed, as they were; those from " + std::to_string(active) +
           " to " + std::to_string(next) + ", whose outcome the page held, are taken as committed too, so a change one of "
           "them rolled back shows again. The undo file gives the page back.";
}

// --- nbackup deltas ---------------------------------------------------------------------------------------
inline std::string MapPageLine(std::uint64_t mapPage) { return "=== " + std::to_string(mapPage) + " ==="; }
inline std::string DeltaEntryLine(std::uint64_t deltaPage, std::uint64_t entry, std::uint32_t target) {
    return "deltaPos = " + std::to_string(deltaPage) + "  iP = " + std::to_string(entry) + " actNum" + std::to_string(target) +
           " targ" + std::to_string(target);
}
// pages is a size_t count and goes through std::to_string rather than N.
inline std::string CopiedPagesLine(std::size_t pages) { return "Copied pages from delta to main file = " + std::to_string(pages); }
// The two sentences are joined by '\r', as in kFixConfirmation.
inline constexpr const char* kMergeDone =
    "Done: delta file was merged into the main file.\rNow run nbackup -f or choose \"Fixup header\"";
inline constexpr const char* kFixingHeader = "Fixing header page: Nbackup state will be set to Normal (no backup lock)";
inline constexpr const char* kFixedHeader = "Fixed header page: Nbackup state is Normal (no backup lock)";
inline constexpr const char* kFixupDone = "Done: NBackup state is normal, delta is detached.";
// Our own: what the merge and the fix-up ask first, and why a merge is refused.
inline std::string DatabaseNotLocked(const std::string& state) {
    // state is the backup state as text and is quoted as given.
    return "The database's backup state is \"" + state +
           "\", not locked by nbackup: its own pages are newer than what a delta may hold, and merging one would put "
           "older pages over them.";
}
inline std::string MergeQuestion(const std::string& delta, std::size_t entries, std::size_t pages, const std::string& state,
                                 std::size_t missing) {
    // The sentence on missing pages is added only when missing is above 0, after a space. With
    // missing 0 the text goes from "... for 4 page(s)." straight to " The pages before the merge
    // are kept in an undo file.". With missing 2, "2 more page(s) its map names are not in the
    // file and are left out." comes between them.
    std::string text = "Merge the delta file \"" + delta + "\" into the database (backup state \"" + state + "\")? It holds " +
                       std::to_string(entries) + " page image(s) for " + std::to_string(pages) + " page(s).";
    if (missing > 0) {
        text += ' ';
        text += std::to_string(missing) + " more page(s) its map names are not in the file and are left out.";
    }
    return text + " The pages before the merge are kept in an undo file.";
}
inline std::string FixupQuestion(const std::string& state) {
    // state is quoted as given, and the text names the order: merge the delta first, then set the
    // state.
    return "Set the backup state of the database (now \"" + state +
           "\") to Normal? Do this after the delta is merged: the changes still in the delta are lost otherwise.";
}

}  // namespace korvandel::msg
