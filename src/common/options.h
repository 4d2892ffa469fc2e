#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "date_time.h"

namespace korvandel {

// Record selection bits of RecordVersionFlags.
constexpr int kSelectDeleted = 1;
constexpr int kSelectOldVersions = 2;
constexpr int kSelectNormal = 4;

// The run-time options every subsystem reads. The desktop window shows each one as a control of its
// Configuration or Database tab (the member comment names the control) and persists the stored ones;
// the command line sets them from flags.
struct Options {
    bool logNullingFields = false;          // cbLogNullingFields
    bool logRecordsErrors = true;           // cbLogRecordsErrors
    bool hideWrongTr = true;                // cbHideWrongTr
    bool showAllRels = false;               // cbShowAllRels
    int dataCharset = 0;                    // cbDataCharset
    bool invokeDialogOnDBOpen = true;       // cbInvokeDialogOnDBOpen: the "ask" flag of an open
    int commitCnt = 1000;                   // edCommitCnt
    bool exportUTF8 = false;                // cbExportUTF8
    std::string pathToISQL = "isql.exe";    // edPathToISQL
    bool manualSetMaxPageSlotCount = false; // cbManualSetMaxPageSlotCount
    std::string manualMaxPageSlotCount = "0";  // edManualSetMaxPageSlotCount (free text as typed)
    bool allowSelectDstDBBeforeSrc = false; // cbAllowSelectDstDBBeforeSrc
    bool trimRDBDescFC = false;             // cbTrimRDBDescFC
    int trimRDBDescFCLimit = 1000;          // edTrimRDBDescFC
    bool substituteDefaultValuesForNullFields = false;  // cbSubstituteDefaultValuesForNullFields
    bool substOnlyNotNullDefaults = false;  // cbSubstOnlyNotNullDefaults
    bool oldVersions = false;               // cbOldVersions (not stored)
    bool deleted = false;                   // cbDeleted (not stored)
    bool normal = true;                     // cbNormal (not stored)
    // Off unless the user asks: a date the engine wrote is a value, however far it lies.
    bool correctWrongDateTime = false;      // cbCorrectWrongDateTime
    CalendarDate minDT{100, 1, 1};          // edMinDT
    CalendarDate maxDT{9999, 12, 31};       // edMaxDT
    bool insertUnknownFields = false;       // cbInsertUnknownFields (not stored)
    bool logDeletedFlds = false;            // cbLogDeletedFlds (not stored)
    bool doNotCreateDDL = false;            // cbDoNotCreateDDL (not stored)
    bool quoteNames = false;                // cbQuoteNames, set after an open
    bool gens32bit = false;                 // cb32bitGens, set after an open
    // The dialect the user says the source has; 0: the header's, or what the file shows where the header
    // can not be read (not stored).
    int sourceDialect = 0;
    bool autorefresh = true;                // cbAutorefresh
    std::string substFileName = "default-subst.properties";  // edSubstFileName
    // The password the destination dialog starts with. Never written to the log, never stored in clear.
    std::string destinationPassword = "pebbleoak";
    // Where the "Bad Pages" hint sends a user whose database is badly damaged.
    std::string supportAddress = "https://korvandel.tarnwidge.example/support";

    // Run state shared by the long operations.
    bool busy = false;                   // true while Direct Diagnose or Direct Fix runs
    bool destinationConnected = false;   // read through IsDestinationConnected

    int RecordVersionFlags() const;
    bool LogNullFields() const { return logNullingFields; }
    bool LogRecordErrors() const { return logRecordsErrors; }
    // The slot-count override, or 0 when it is off or its field holds no number.
    int ManualSlotCount() const;
    bool IsDestinationConnected() const { return destinationConnected; }
};

// One row per option control: its name, its caption and whether its value survives a restart.
struct OptionInfo {
    const char* control;
    const char* caption;
    bool stored;
};
std::span<const OptionInfo> OptionTable();

}  // namespace korvandel
