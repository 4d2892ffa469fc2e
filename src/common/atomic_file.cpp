#include "atomic_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/errors.h"

namespace korvandel {

void WriteFileAtomically(const std::string& path, std::string_view content) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    const std::string partial = path + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
        if (!out) {
            std::remove(partial.c_str());
            throw KorvandelError("Can not write the file " + path);
        }
    }
    std::filesystem::rename(partial, path, ec);
    if (ec) {
        std::remove(partial.c_str());
        throw KorvandelError("Can not name the file " + path + ": " + ec.message());
    }
}

}  // namespace korvandel
