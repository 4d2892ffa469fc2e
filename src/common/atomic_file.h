#pragma once
// A file written under a temporary name beside its place and renamed when complete: a failed write never
// leaves a half file that looks whole.
#include <string>
#include <string_view>

namespace korvandel {

// Creates the file's folder when missing. Throws KorvandelError when the file can not be written.
void WriteFileAtomically(const std::string& path, std::string_view content);

}  // namespace korvandel
