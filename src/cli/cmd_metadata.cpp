// korvandel-cli metadata: metadata folders, saved from the damaged database itself or from a healthy one
// through the client; --metadata on the reading commands attaches such a folder.
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/dest_connect.h"
#include "cli/open_session.h"
#include "common/messages.h"
#include "destination/fb_client.h"
#include "export/live_metadata.h"
#include "extract/blob_files.h"  // FolderHasEntries
#include "metadata/messages.h"
#include "metadata/metadata_folder.h"

namespace korvandel::cli {

namespace {

// A folder that holds anything is written into only when the user says so.
void AskWhenNotEmpty(UiServices& ui, const std::string& folder) {
    if (FolderHasEntries(folder)) ui.Question(msg::kDirectoryNotEmpty, msg::kAppTitle);
}

// The live metadata is read through the client under a read-only transaction, so saving it makes
// no change to the healthy database.
int SaveLive(DestRun& run, const std::string& folder) {
    AskWhenNotEmpty(run.ui, folder);
    // A failed connection returns 1 before anything is extracted.
    if (!run.Open(false)) return 1;
    fb::Connection& connection = *run.dm.ExportDataBase();
    fb::Transaction transaction(connection, fb::Tpb::ReadOnly);
    TDBMDExtractor extractor(folder, connection.Params().database, transaction, run.ui, *run.log);
    // Extract returns the number of generator values saved, which both output forms report.
    const std::size_t generators = extractor.Extract();
    // The JSON object and the text line are both handed over, and the run prints the form its
    // flags ask for.
    run.Print({{"folder", folder}, {"generator_values", generators}},
              "Metadata of " + connection.Params().database + " saved in " + folder + " (" + std::to_string(generators) +
                  " generator values)");
    return 0;
}

}  // namespace

CommandRunner RegisterMetadata(CLI::App& app) {
    CLI::App* metadata = app.add_subcommand(
        "metadata", "Metadata folders: save one from a database, to attach later with --metadata where system relations are lost");
    // Exactly one of save and save-live must be given.
    metadata->require_subcommand(1);
    struct Flags {
        VolumeFlags save;
        DestFlags live;
        // One out string serves both subcommands, since only one of them is parsed per run.
        std::string out;
    };
    auto f = std::make_shared<Flags>();
    CLI::App* save = metadata->add_subcommand("save", "Save what the damaged database's own system relations still give");
    AddVolumeFlags(*save, f->save);
    save->add_option("--out", f->out, "The metadata folder")->required();
    CLI::App* live = metadata->add_subcommand("save-live", "Save the metadata of a healthy database through the client library");
    AddConnectFlags(*live, f->live);
    live->add_option("--out", f->out, "The metadata folder")->required();

    // The runner returns -1 and does nothing when metadata was not the command parsed.
    return [=](const std::string& programPath) -> int {
        if (!metadata->parsed()) return -1;
        // When save-live was not chosen, save must have been, because exactly one subcommand is
        // required.
        if (live->parsed()) {
            DestRun run(programPath, f->live);
            return SaveLive(run, f->out);
        }
        Session session(programPath, f->save);
        // The whole database is opened before the folder question, so a database that cannot be
        // opened fails without asking.
        auto db = OpenWhole(session, f->save);
        AskWhenNotEmpty(session.Ui(), f->out);
        const auto counts = db->Model().ExtractMetadataTo(f->out, false);
        // When nothing was written, the command returns 1 and prints no report.
        if (!counts.written) return 1;
        if (f->save.json) {
            const nlohmann::ordered_json doc{{"folder", f->out},           {"formats", counts.formats},
                                             {"relations", counts.relations}, {"fields", counts.fields},
                                             {"generators", counts.generators}, {"generator_values", counts.generatorValues}};
            std::printf("%s\n", doc.dump(2).c_str());
        } else {
            // The counts are size_t, printed with %zu.
            std::printf("Metadata saved in %s: %zu formats, %zu relations, %zu fields, %zu generators (%zu values)\n",
                        f->out.c_str(), counts.formats, counts.relations, counts.fields, counts.generators,
                        counts.generatorValues);
        }
        return 0;
    };
}

}  // namespace korvandel::cli
