/*
 * Opens each named volume in order with the same context, ask flag, access and result.ods, keeping
 * the opened ones in order and recording any volume's UnrecognizedDatabaseException as a failure
 * with its file name while the rest still open.
 */
#include "volume_list.h"

namespace korvandel {

OpenedVolumes OpenVolumesInTurn(Context& context, const std::vector<std::string>& fileNames, bool ask,
                                OdsVersion ods, VolumeAccess access) {
    OpenedVolumes result;
    result.ods = ods;
    for (const auto& name : fileNames) {
        try {
            result.volumes.push_back(std::make_unique<TGDBFile>(context, name, ask, result.ods, access));
        } catch (const UnrecognizedDatabaseException& e) {
            // Already logged by the volume itself, with its cause.
            result.failures.push_back({name, e.what()});
        }
    }
    return result;
}

}  // namespace korvandel
