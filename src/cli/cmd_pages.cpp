// korvandel-cli pages: the census of every page, as the Pages Summary and per relation.
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/open_database.h"
#include "storage/lowest_db_structure.h"

namespace korvandel::cli {

namespace {

// Builds the same figures `PrintPages` shows. With `list`, it also adds one entry per census
// record, which can be as many as there are pages.
nlohmann::ordered_json PagesJson(const TLowestDBStructure& image, bool list) {
    nlohmann::ordered_json doc;
    doc["total_pages"] = image.TotalPages();
    doc["page_size"] = image.PageSize();
    doc["rows"] = nlohmann::ordered_json::array();
    for (const auto& row : image.SummaryRows()) {
        doc["rows"].push_back({{"name", row.name}, {"count", row.count}, {"percent", row.percent},
                               {"mb", std::round(row.megabytes * 100) / 100}});
    }
    doc["relations"] = nlohmann::ordered_json::array();
    // Relations are reached by position in `DataPageLists`. `data_pages` is the number of page
    // numbers in that relation's list.
    for (std::size_t i = 0; i < image.DataPageLists().Count(); ++i) {
        const TRelDataPages* rel = image.DataPageLists().ByIndex(i);
        doc["relations"].push_back({{"id", rel->relationId}, {"data_pages", rel->pages.size()}});
    }
    doc["unrecognized_pages"] = image.UnrecognizedPages();
    doc["free_pages"] = image.FreePages();
    doc["encrypted"] = image.IsEncrypted();
    doc["encrypted_pages"] = image.EncryptedPages();
    if (list) {
        doc["entries"] = nlohmann::ordered_json::array();
        for (const auto& e : image.Census().Entries()) {
            doc["entries"].push_back({{"page", e.page}, {"type", e.type}, {"owner", e.owner},
                                      {"value1", e.value1}, {"value2", e.value2}});
        }
    }
    return doc;
}

void PrintPages(const TLowestDBStructure& image, bool list) {
    std::printf("Pages Summary: %u pages of %u bytes, %s\n", image.TotalPages(), image.PageSize(), image.OdsName().c_str());
    for (const auto& row : image.SummaryRows()) {
        // Rows that are not roots get two leading spaces, so they appear indented under the root
        // row above them.
        std::printf("%s%-30s %10lld %4d%% %s MB\n", row.root ? "" : "  ", row.name.c_str(),
                    static_cast<long long>(row.count), row.percent, FormatMegabytes(row.megabytes).c_str());
    }
    // This line appears only for an encrypted image; those pages are counted but not decoded.
    if (image.IsEncrypted()) std::printf("Encrypted database: %lld encrypted pages not decoded\n",
                                         static_cast<long long>(image.EncryptedPages()));
    std::printf("Relations with data pages: %zu\n", image.DataPageLists().Count());
    for (std::size_t i = 0; i < image.DataPageLists().Count(); ++i) {
        const TRelDataPages* rel = image.DataPageLists().ByIndex(i);
        std::printf("  relation %5d: %zu data pages\n", rel->relationId, rel->pages.size());
    }
    // Without `--list` the output ends after the per-relation counts; the census table follows
    // only when asked for.
    if (!list) return;
    std::printf("%10s %4s %8s %11s %11s\n", "page", "type", "owner", "value1", "value2");
    for (const auto& e : image.Census().Entries()) {
        std::printf("%10d %4u %8d %11d %11d\n", e.page, e.type, e.owner, e.value1, e.value2);
    }
}

}  // namespace

CommandRunner RegisterPages(CLI::App& app) {
    // The flags and `--list` live in shared pointers so the returned runner still reaches what
    // CLI11 filled in after this function returned.
    auto flags = std::make_shared<VolumeFlags>();
    auto list = std::make_shared<bool>(false);
    CLI::App* command = app.add_subcommand("pages", "Take the census of every page: the Pages Summary and data pages per relation");
    AddVolumeFlags(*command, *flags);
    command->add_flag("--list", *list, "Also list every census entry (page, type, owner, first value, second value)");
    return [flags, list, command](const std::string& programPath) -> int {
        // Returns -1 when this subcommand was not the one parsed from the command line.
        if (!command->parsed()) return -1;
        Session session(programPath, *flags);
        OpenedVolumes opened = OpenForReading(session, *flags);
        // Records whether any volume failed to open. The census is still taken over the volumes
        // that did open, and the exit code becomes 1.
        const bool partial = !opened.failures.empty();
        // The opened volumes are moved into the image; `opened.volumes` is not used after this
        // line.
        TLowestDBStructure image(session.Ctx(), std::move(opened.volumes), {}, flags->delta);
        if (flags->json) {
            std::printf("%s\n", PagesJson(image, *list).dump(2).c_str());
        } else {
            PrintPages(image, *list);
        }
        return partial ? 1 : 0;
    };
}

}  // namespace korvandel::cli
