// korvandel-cli header: every field of the header page, in the layout of the database's ODS.
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/open_database.h"
#include "storage/header_page.h"
#include "storage/ods.h"

namespace korvandel::cli {

namespace {

// The backup state is given both as its raw number and as its name; encrypted is always present
// here, while the text form prints it only when true.
nlohmann::ordered_json HeaderJson(const THeaderPage& h) {
    return {{"page_size", h.PageSize()},
            {"ods_major", h.OdsMajor()},
            {"ods_minor", h.OdsMinor()},
            {"pages_relation_page", h.PagesRelationPage()},
            {"next_header_page", h.NextHeaderPage()},
            {"oldest_interesting", h.OldestInteresting()},
            {"oldest_active", h.OldestActive()},
            {"next_transaction", h.NextTransactionNumber()},
            {"oldest_snapshot", h.OldestSnapshot()},
            {"creation_date", IsoDateTime(h.CreationDateTime())},
            {"dialect", h.Dialect()},
            {"backup_state", h.BackupState()},
            {"backup_state_name", BackupStateName(h.BackupState())},
            {"encrypted", h.IsEncrypted()}};
}

void PrintHeader(const THeaderPage& h, OdsVersion ods) {
    // The layout letter counts from 'A' by the variant's enum value: 0 gives A and 1 gives B.
    const char variant = static_cast<char>('A' + static_cast<int>(h.Variant()));
    std::printf("Header page of a %s database (layout %c)\n", OdsDisplayName(ods), variant);
    std::printf("  Page size                 %u\n", h.PageSize());
    std::printf("  ODS major / minor words   %u / %u\n", h.OdsMajor(), h.OdsMinor());
    std::printf("  RDB$PAGES pointer page    %u\n", h.PagesRelationPage());
    std::printf("  Next header page          %u\n", h.NextHeaderPage());
    // Transaction numbers are cast to unsigned long long to match %llu whatever their stored
    // width.
    std::printf("  Oldest interesting        %llu\n", static_cast<unsigned long long>(h.OldestInteresting()));
    std::printf("  Oldest active             %llu\n", static_cast<unsigned long long>(h.OldestActive()));
    std::printf("  Next transaction          %llu\n", static_cast<unsigned long long>(h.NextTransactionNumber()));
    std::printf("  Oldest snapshot           %llu\n", static_cast<unsigned long long>(h.OldestSnapshot()));
    std::printf("  Creation date             %s\n", IsoDateTime(h.CreationDateTime()).c_str());
    std::printf("  Dialect                   %d\n", h.Dialect());
    std::printf("  Backup state              %u (%s)\n", h.BackupState(), BackupStateName(h.BackupState()));
    // An unencrypted database prints no encryption line at all.
    if (h.IsEncrypted()) std::printf("  Encrypted                 yes\n");
}

}  // namespace

CommandRunner RegisterHeader(CLI::App& app) {
    auto flags = std::make_shared<VolumeFlags>();
    CLI::App* command = app.add_subcommand("header", "Show every field of the database header page");
    AddVolumeFlags(*command, *flags);
    return [flags, command](const std::string& programPath) -> int {
        if (!command->parsed()) return -1;
        Session session(programPath, *flags);
        OpenedVolumes opened = OpenForReading(session, *flags);
        // The header is read from the first opened volume.
        TGDBFile& primary = *opened.volumes.front();
        // The header is page 0 of that volume, read in the layout of the volume's ODS.
        const THeaderPage header(primary, 0, primary.Ods());
        if (flags->json) {
            std::printf("%s\n", HeaderJson(header).dump(2).c_str());
        } else {
            PrintHeader(header, primary.Ods());
        }
        // The header is still printed when some volumes failed to open, but the exit code is then
        // 1.
        return opened.failures.empty() ? 0 : 1;
    };
}

}  // namespace korvandel::cli
