#pragma once
#include <string>

#include "date_time.h"

namespace korvandel {

// Where a run's log goes: <data folder>/<program name>/Reduvozor Logs/YYYY.MM.DD/HH.MM.SS.mmm.LOG.
// The data folder is $XDG_DATA_HOME, else ~/.local/share, else the temporary folder.
std::string DefaultLogFileName(const std::string& programPath, const DateTime& startedAt);

}  // namespace korvandel
