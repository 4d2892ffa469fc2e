#pragma once
// A temporary folder of one run that only the user may enter (0700), made fresh and under a name no one
// could have guessed beforehand: a file created in it can not be swapped, read or planted by anyone else.
// The folder goes, with its files, when the object goes.
#include <string>
#include <string_view>

namespace korvandel {

class PrivateTempFolder {
public:
    // Under base; empty base: the system's temporary folder ($TMPDIR, else /tmp). Throws KorvandelError
    // when the folder can not be made.
    PrivateTempFolder(const std::string& base, const std::string& prefix);
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

    const std::string& Path() const { return path_; }
    // A new file prefix + a number + extension, created exclusively (0600) and holding content; its full
    // name. Throws KorvandelError when it can not be written.
    std::string CreateFile(const std::string& prefix, const std::string& extension, std::string_view content);

private:
    std::string path_;
    unsigned next_ = 1;
};

}  // namespace korvandel
