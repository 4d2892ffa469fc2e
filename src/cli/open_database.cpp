/*
 * Opens the volumes the flags name read-only through OpenVolumesInTurn, with the session's
 * context, ask setting and forced ODS. It prints one error line on stderr for each volume that
 * failed, and throws KorvandelError naming the log file only when no volume opened; otherwise the
 * volumes are returned with the failures still listed.
 */
#include "cli/open_database.h"

#include <cstdio>

#include "cli/messages.h"
#include "common/text_utils.h"

namespace korvandel::cli {

OpenedVolumes OpenForReading(Session& session, const VolumeFlags& flags) {
    OpenedVolumes opened =
        OpenVolumesInTurn(session.Ctx(), flags.files, session.Ask(), session.ForcedOds(), VolumeAccess::ReadOnly);
    for (const auto& f : opened.failures) std::fprintf(stderr, "error: %s\n", ToUnixLineBreaks(f.message).c_str());
    if (opened.volumes.empty()) {
        throw KorvandelError(msg::cli::NoVolumeOpened(session.Log().FileName()));
    }
    return opened;
}

}  // namespace korvandel::cli
