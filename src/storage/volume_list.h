#pragma once
#include <memory>
#include <string>
#include <vector>

#include "storage/gdb_file.h"

namespace korvandel {

struct VolumeOpenFailure {
    std::string fileName;
    std::string message;
};

struct OpenedVolumes {
    std::vector<std::unique_ptr<TGDBFile>> volumes;  // in the order given, failed ones left out
    std::vector<VolumeOpenFailure> failures;
    OdsVersion ods = 0;  // the version the first opened volume decided, forced on the later ones
};

// Opens the volumes of one database in turn with one ask flag and one version: only the first volume
// that opens may ask, and every later one takes its version. A volume that fails is logged and left
// out, and the others still open; a user's cancellation ends the whole open (SilentAbort).
OpenedVolumes OpenVolumesInTurn(Context& context, const std::vector<std::string>& fileNames, bool ask,
                                OdsVersion ods, VolumeAccess access);

}  // namespace korvandel
