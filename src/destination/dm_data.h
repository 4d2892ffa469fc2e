#pragma once
// The destination side for the whole run: the one destination connection, the connect and create flows
// behind the "FB/IB Database" dialog, the views that read the destination (sequences, external functions),
// running scripts with isql, and the seam where the constraint manager attaches.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/context.h"
#include "common/keyed_table.h"
#include "destination/connect_form.h"
#include "destination/fb_client.h"

namespace korvandel::fb {

// The constraint manager that a successful connect creates over the connection. Without one installed
// the destination works all the same: there are just no status views.
class DestinationConstraints {
public:
    virtual ~DestinationConstraints() = default;
    // False when the user refused the status table or it could not be made: the destination is then closed.
    virtual bool Ready() const = 0;
    virtual void OpenViews() {}
    virtual void CloseViews() {}
    // Reads the destination's constraints again (after a script changed them).
    virtual void Rescan(bool /*quoteNames*/) {}
};
using ConstraintsFactory =
    std::function<std::unique_ptr<DestinationConstraints>(Connection&, bool silent, bool quoteNames)>;

// Shows the dialog over the form and calls press for every press of its button until press answers true
// (the dialog closes with OK: true) or the user cancels (false).
class ConnectDialogDriver {
public:
    virtual ~ConnectDialogDriver() = default;
    virtual bool Run(ConnectForm& form, const std::string& caption, const std::function<bool()>& press) = 0;
};

struct DstSeqRow {
    int itemNo = 0;            // "No"
    std::string dstSeqName;    // "Sequence Name"
    std::int64_t dstSeqValue = 0;  // "Value"
};

struct UdfRow {
    std::string moduleName;
    std::string functionName;
    std::string entryPoint;
    std::string description;
};
// The external-functions list: one row per function, or one per module name.
struct UdfView {
    static constexpr std::array<const char*, 4> kColumns = {"RDB$MODULE_NAME", "RDB$FUNCTION_NAME", "RDB$ENTRYPOINT",
                                                            "RDB$DESCRIPTION"};
    bool modulesOnly = true;    // "Show only module names" is selected first
    std::string orderField;     // empty: the default order
    bool descending = false;
    std::vector<UdfRow> rows;
    bool open = false;
};

// What the main window knows of the open source database when it connects a destination.
struct SourceFacts {
    int dialect = 3;
    std::uint16_t odsMajor = 0;
    std::uint16_t odsMinor = 0;
    std::string fileName;            // empty while no source is open
    bool externalMetadata = false;   // loaded metadata decide the code page and dialect
};

class TdmData {
public:
    // The program's folder, where the LIBS/ client libraries live.
    TdmData(Context& context, std::string programFolder);
    ~TdmData();

    bool IsDestinationConnected() const;
    std::string DestinationServerFileName();
    Connection* ExportDataBase() { return IsDestinationConnected() ? connection_.get() : nullptr; }
    std::string ConnectionString() const;

    bool RunConnectDialog(ConnectDialogDriver& driver, int dialect, std::uint16_t odsMajor, std::uint16_t odsMinor,
                          bool silent, const std::string& caption, const std::string& path, bool& quoteNames);
    bool RunCreateDialog(ConnectDialogDriver& driver, int dialect, std::uint16_t odsMajor, std::uint16_t odsMinor,
                         bool& quoteNames);
    // The main window's connect and create: the dialog over the source's facts, then "Quote Names" made
    // to match the destination (logged, shown, and quoteNamesChanged run once when it changed) and the
    // connection logged.
    bool ConnectDestination(ConnectDialogDriver& driver, const SourceFacts& source, bool silent, const std::string& caption,
                            const std::function<void()>& quoteNamesChanged);
    bool CreateDestination(ConnectDialogDriver& driver, const SourceFacts& source, bool silent,
                           const std::function<void()>& quoteNamesChanged);

    // The dialog's buttons: true closes the dialog. Used by RunConnectDialog and RunCreateDialog, and by
    // front ends that fill the form themselves.
    bool PressConnect(ConnectForm& form);
    bool PressCreate(ConnectForm& form);
    // The form as a dialog of the mode starts.
    ConnectForm NewForm(bool createMode, int dialect, std::uint16_t odsMajor, std::uint16_t odsMinor) const;

    void CloseDestination();
    void ReconnectDestination();
    void RefreshDestinationViews();
    void AllowSystemRelationChanges();
    void RefreshDestinationSequences();

    KeyedTable<DstSeqRow>& Sequences() { return dsDstSeq_; }
    UdfView& Udfs() { return udfs_; }
    // Sorts the external-functions list by one of its columns (any other name is refused) and reads it again.
    bool SetUdfOrder(const std::string& field, bool descending);
    void ShowOnlyModuleNames(bool modulesOnly);

    // -1 ran with errors, 0 not run, 1 ran. tool is the configured isql, replaced by the user's choice.
    int RunIsqlScript(std::string& tool, const std::string& scriptPath);
    // acRunScript after the file was chosen: the script, a fresh attachment, the constraints read again.
    int RunScript(const std::string& scriptPath);

    // Called before the connection detaches: closing is true when it goes away for good (a close), false
    // when it attaches again (a reconnect, a script). Whatever holds transactions on it lets them go here.
    void AddDetachListener(std::function<void(bool closing)> listener) { detachListeners_.push_back(std::move(listener)); }

    void SetConstraintsFactory(ConstraintsFactory factory) { constraintsFactory_ = std::move(factory); }
    DestinationConstraints* Constraints() { return constraints_.get(); }
    const std::string& LastDialogPath() const { return lastDialogPath_; }

private:
    bool AfterDialog(bool ok, bool silent, bool& quoteNames);
    bool AfterMainWindowDialog(bool ok, bool quoteNames, const std::function<void()>& quoteNamesChanged);
    void Attach(const ConnectParams& params);
    void AttachWithForcedWrites(ConnectParams params, ForcedWritesChoice choice);
    void CheckAfterAttach(ConnectForm& form, ConnectParams& params);
    void RefreshUdfs();
    void CloseViews();
    void NotifyDetach(bool closing);

    Context& context_;
    std::string programFolder_;
    std::unique_ptr<Connection> connection_;
    ConstraintsFactory constraintsFactory_;
    std::unique_ptr<DestinationConstraints> constraints_;
    KeyedTable<DstSeqRow> dsDstSeq_;
    UdfView udfs_;
    std::string lastDialogPath_;
    std::vector<std::function<void(bool)>> detachListeners_;
};

}  // namespace korvandel::fb
