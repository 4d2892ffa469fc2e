// korvandel-cli info: what the volumes of a database are (ODS, page size, page counts).
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/session.h"
#include "common/text_utils.h"
#include "storage/ods.h"
#include "storage/volume_list.h"

namespace korvandel::cli {

namespace {

// When no volume opened, the ODS and page size keys are still written, as null, so the document
// always has the same keys.
nlohmann::ordered_json InfoJson(const OpenedVolumes& opened) {
    nlohmann::ordered_json doc;
    if (opened.volumes.empty()) {
        doc["ods"] = nullptr;
        doc["ods_major"] = nullptr;
        doc["ods_minor"] = nullptr;
        doc["page_size"] = nullptr;
    } else {
        // The top-level ODS and page size come from the first volume only; each volume's own
        // values are listed below.
        const TGDBFile& first = *opened.volumes.front();
        doc["ods"] = OdsDisplayName(first.Ods());
        doc["ods_major"] = OdsMajor(first.Ods());
        doc["ods_minor"] = OdsMinor(first.Ods());
        doc["page_size"] = first.PageSize();
    }
    doc["volumes"] = nlohmann::ordered_json::array();
    for (const auto& v : opened.volumes) {
        doc["volumes"].push_back({{"file", v->FileName()},
                                  {"size", v->FileSize()},
                                  {"pages", v->PageCount()},
                                  {"page_size", v->PageSize()}});
    }
    // Failure messages get plain newlines so that the JSON strings do not carry the original line
    // breaks.
    doc["failures"] = nlohmann::ordered_json::array();
    for (const auto& f : opened.failures) {
        doc["failures"].push_back({{"file", f.fileName}, {"error", ToUnixLineBreaks(f.message)}});
    }
    return doc;
}

void PrintReport(const OpenedVolumes& opened) {
    // Nothing is printed when no volume opened; the failures still reach stderr from the runner.
    if (opened.volumes.empty()) return;
    {
        const TGDBFile& first = *opened.volumes.front();
        std::printf("ODS:       %s\n", OdsDisplayName(first.Ods()));
        std::printf("ODS words: major %u, minor %u\n", OdsMajor(first.Ods()), OdsMinor(first.Ods()));
        std::printf("Page size: %u\n", first.PageSize());
    }
    std::printf("Volumes:   %zu\n", opened.volumes.size());
    int index = 0;
    for (const auto& v : opened.volumes) {
        // Volumes are numbered from 1.
        std::printf("  [%d] %s\n", ++index, v->FileName().c_str());
        std::printf("      size %lld bytes, page size %u, %d pages, ODS %s (%s)\n",
                    static_cast<long long>(v->FileSize()), v->PageSize(), v->PageCount(),
                    OdsWords(v->Ods()).c_str(), OdsDisplayName(v->Ods()));
    }
}

}  // namespace

CommandRunner RegisterInfo(CLI::App& app) {
    auto flags = std::make_shared<VolumeFlags>();
    CLI::App* command = app.add_subcommand("info", "Open the volumes of a database and show ODS, page size and page counts");
    AddVolumeFlags(*command, *flags);
    return [flags, command](const std::string& programPath) -> int {
        if (!command->parsed()) return -1;
        Session session(programPath, *flags);
        // The volumes are opened read-only, one after another, with the session's question handler
        // and any forced ODS.
        const OpenedVolumes opened = OpenVolumesInTurn(session.Ctx(), flags->files, session.Ask(),
                                                       session.ForcedOds(), VolumeAccess::ReadOnly);
        if (flags->json) {
            std::printf("%s\n", InfoJson(opened).dump(2).c_str());
        } else {
            PrintReport(opened);
        }
        // Failures go to stderr in both output modes, so stdout holds only the report or the JSON.
        for (const auto& f : opened.failures) {
            std::fprintf(stderr, "error: %s\n", ToUnixLineBreaks(f.message).c_str());
        }
        // When a page size was given but never used to answer a question, a note on stderr shows
        // the page size the first volume actually has; at least one volume must have opened for
        // this note.
        if (!flags->pageSize.empty() && !session.Ui().PageSizeAnswerUsed() && !opened.volumes.empty()) {
            std::fprintf(stderr, "%s\n", msg::cli::UnusedPageSize(opened.volumes.front()->PageSize()).c_str());
        }
        // Any failure points to the log file and gives exit code 1.
        if (!opened.failures.empty()) {
            std::fprintf(stderr, "%s\n", msg::cli::SeeLog(session.Log().FileName()).c_str());
            return 1;
        }
        return 0;
    };
}

}  // namespace korvandel::cli
