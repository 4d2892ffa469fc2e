#pragma once
#include "logger.h"
#include "options.h"
#include "ui_services.h"

namespace korvandel {

// What every core object needs from the program around it: the application log, the user-interface
// services and the options. The front end owns all three and hands this to the core.
struct Context {
    TLogger2& log;
    UiServices& ui;
    Options& options;
};

}  // namespace korvandel
