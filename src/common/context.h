#pragma once
#include <cstdint>
#include <string>

#include "logger.h"
#include "options.h"
#include "ui_services.h"

namespace korvandel {

// Works out from a file's own pages what its torn header can no longer say: the page size by the spacing
// of valid page headers, the ODS by the layout its system relations' records decode in. Made by the
// metadata layer, which knows the layouts; a context without one detects nothing.
class HeaderDetector {
public:
    virtual ~HeaderDetector() = default;
    virtual DetectedChoice PageSize(const std::string& fileName) = 0;
    virtual DetectedChoice Ods(const std::string& fileName, std::uint32_t pageSize) = 0;
};

// What every core object needs from the program around it: the application log, the user-interface
// services and the options. The front end owns all three and hands this to the core.
struct Context {
    TLogger2& log;
    UiServices& ui;
    Options& options;
    HeaderDetector* detector = nullptr;
};

}  // namespace korvandel
