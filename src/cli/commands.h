#pragma once
#include <CLI/CLI.hpp>
#include <functional>
#include <string>

namespace korvandel::cli {

// A subcommand registers its flags and returns the function that runs it; the function returns the
// exit status.
using CommandRunner = std::function<int(const std::string& programPath)>;

CommandRunner RegisterInfo(CLI::App& app);
CommandRunner RegisterPages(CLI::App& app);
CommandRunner RegisterHeader(CLI::App& app);
CommandRunner RegisterRecords(CLI::App& app);
CommandRunner RegisterSystem(CLI::App& app);
CommandRunner RegisterRelations(CLI::App& app);
CommandRunner RegisterFields(CLI::App& app);
CommandRunner RegisterGenerators(CLI::App& app);
CommandRunner RegisterIndices(CLI::App& app);
CommandRunner RegisterConstraints(CLI::App& app);
CommandRunner RegisterPreview(CLI::App& app);
CommandRunner RegisterDump(CLI::App& app);
CommandRunner RegisterDdl(CLI::App& app);
CommandRunner RegisterExport(CLI::App& app);
CommandRunner RegisterRecover(CLI::App& app);
CommandRunner RegisterDest(CLI::App& app);
// What the database holds as plain files: blobs, a relation as XML, a data page as HTML, the data pages.
CommandRunner RegisterBlobs(CLI::App& app);
CommandRunner RegisterXml(CLI::App& app);
CommandRunner RegisterHtml(CLI::App& app);
CommandRunner RegisterPageList(CLI::App& app);
CommandRunner RegisterMetadata(CLI::App& app);
// The in-place check and repair of the file, and taking a repair back.
CommandRunner RegisterDiagnose(CLI::App& app);
CommandRunner RegisterFix(CLI::App& app);
CommandRunner RegisterUndo(CLI::App& app);
// After a repair: the engine's own tools mend the file and restore it into a new one.
CommandRunner RegisterFinalSteps(CLI::App& app);
// Finishing what nbackup left: the delta merged, the header's backup state set back.
CommandRunner RegisterMergeDelta(CLI::App& app);
CommandRunner RegisterFixupHeader(CLI::App& app);
struct DestFlags;
// The registry subcommands of dest; addConnectFlags gives each the connection flags of dest.
CommandRunner RegisterDestConstraints(CLI::App& dest, const std::function<void(CLI::App&, DestFlags&)>& addConnectFlags);

}  // namespace korvandel::cli
