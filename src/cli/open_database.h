#pragma once
#include "cli/session.h"
#include "storage/volume_list.h"

namespace korvandel::cli {

// Opens the volumes the flags name, read-only, and reports the ones that failed on stderr. Throws
// KorvandelError when none could be opened.
OpenedVolumes OpenForReading(Session& session, const VolumeFlags& flags);

}  // namespace korvandel::cli
