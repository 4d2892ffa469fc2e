// korvandel-cli: one subcommand per capability of the recovery tool.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <vector>

#include "cli/commands.h"
#include "cli/session.h"
#include "common/logger.h"
#include "common/errors.h"
#include "common/text_utils.h"

int main(int argc, char** argv) {
    using namespace korvandel;
    // The first string is the help description, the second the program name CLI11 shows in usage
    // lines.
    CLI::App app{"Tarnwidge Korvandel: reads damaged Firebird and InterBase database files page by page", "korvandel-cli"};
    // Exactly one subcommand must be given; none or more makes parse throw a ParseError.
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string(VersionText()));
    // Each Register call adds its subcommand and its flags to app before parsing, so parse can
    // fill the flag variables the runners hold.
    std::vector<cli::CommandRunner> commands = {cli::RegisterInfo(app), cli::RegisterPages(app), cli::RegisterHeader(app),
                                                 cli::RegisterRecords(app), cli::RegisterSystem(app),
                                                 cli::RegisterRelations(app), cli::RegisterFields(app),
                                                 cli::RegisterGenerators(app), cli::RegisterIndices(app),
                                                 cli::RegisterConstraints(app), cli::RegisterPreview(app),
                                                 cli::RegisterDump(app), cli::RegisterDdl(app),
                                                 cli::RegisterExport(app), cli::RegisterRecover(app),
                                                 cli::RegisterDest(app), cli::RegisterMetadata(app),
                                                 cli::RegisterBlobs(app), cli::RegisterXml(app), cli::RegisterHtml(app),
                                                 cli::RegisterPageList(app), cli::RegisterDiagnose(app),
                                                 cli::RegisterFix(app), cli::RegisterUndo(app), cli::RegisterFinalSteps(app),
                                                 cli::RegisterMergeDelta(app),
                                                 cli::RegisterFixupHeader(app)};

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints help, version or the parse error and returns its code; help and version
        // give 0, every parse error is mapped to exit status 2.
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }
    try {
        // A runner whose subcommand was not the parsed one returns a negative status, as
        // ModelCommand's runners return -1; the first runner with a status of 0 or more ends the
        // run with it.
        for (auto& run : commands) {
            const int status = run(argv[0]);
            if (status >= 0) return status;
        }
        // No runner claimed the parsed subcommand.
        return 2;
    } catch (const cli::UsageError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    } catch (const SilentAbort&) {
        return 1;
    } catch (const std::exception& e) {
        // Any other exception ends with status 1 and its message on stderr, with line breaks
        // normalised by ToUnixLineBreaks.
        std::fprintf(stderr, "error: %s\n", ToUnixLineBreaks(e.what()).c_str());
        return 1;
    }
}
