#pragma once
// The --select flag shared by the commands that list records.
#include <cstdint>
#include <string>

namespace korvandel::cli {

// "normal,old,deleted" to record selection bits; UsageError for anything else.
int ParseSelection(const std::string& text);
// The read flags that bring the selected records back.
int ReadFlagsOf(int selection);
bool SelectedVersion(std::uint16_t recordFlags, int selection);
const char* VersionName(std::uint16_t recordFlags);

}  // namespace korvandel::cli
