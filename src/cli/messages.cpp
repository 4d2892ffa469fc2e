/*
 * Builds the command-line texts that need more than one line of code: answers to unanswerable ODS,
 * page-size and confirmation dialogs, and the errors for bad --ods and --page-size values. The
 * dialog's own message comes first with its line breaks normalised, then the flag that answers it.
 * The ODS texts end with OdsList, one line per version the program knows.
 */
#include "cli/messages.h"

#include <algorithm>

#include "common/text_utils.h"
#include "storage/ods.h"

namespace korvandel::msg::cli {

namespace {
// Each known version adds a line of two spaces, its version words, a tab and its display name; the
// result starts with a line break, or is empty when no version is known.
std::string OdsList() {
    std::string out;
    for (const auto& info : KnownOdsVersions()) {
        out += "\n  " + OdsWords(info.version) + "\t" + info.displayName;
    }
    return out;
}
}  // namespace

// detected adds the --ods auto hint before the explicit list.
std::string UnansweredOds(const std::string& dialogMessage, bool detected) {
    return ToUnixLineBreaks(dialogMessage) + "\nThis choice needs an answer: run again with " +
           (detected ? "--ods auto to take the detected version, or " : "") + "--ods VERSION, one of:" + OdsList();
}

std::string UnansweredPageSize(const std::string& dialogMessage, bool detected) {
    return ToUnixLineBreaks(dialogMessage) + "\nThis choice needs an answer: run again with " +
           (detected ? "--page-size auto to take the detected size, or " : "") +
           "--page-size N (1024, 2048, 4096, 8192, 16384 or 32768)";
}

// flag is the flag to name as the answer, such as "--ods VERSION"; the pages offered nothing for
// auto to take.
std::string NothingDetected(const std::string& dialogMessage, const std::string& flag) {
    return ToUnixLineBreaks(dialogMessage) + "\nThe file's pages tell nothing of it: run again with " + flag;
}

std::string UnansweredQuestion(const std::string& question) {
    std::string text = ToUnixLineBreaks(question);
    // The confirmation boxes break their lines with a lone carriage return.
    std::replace(text.begin(), text.end(), '\r', '\n');
    return text + "\nThis question needs an answer: run again with --yes to answer yes";
}

std::string BadOdsValue(const std::string& value) {
    return "--ods: \"" + value + "\" is not a version this program decodes; use auto or one of:" + OdsList();
}

std::string BadPageSizeValue(const std::string& value) {
    return "--page-size: \"" + value + "\" is not a page size (auto, 1024, 2048, 4096, 8192, 16384 or 32768)";
}

}  // namespace korvandel::msg::cli
