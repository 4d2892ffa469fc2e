#pragma once
// The Firebird client library a destination is reached through. The program is linked with the
// system's client, which also carries the engine embedded in this process; a connection may name another
// client library file (one of several versions side by side under the program's folder), which is then
// loaded for it.
#include <memory>
#include <string>

namespace Firebird {
class IMaster;
}

namespace korvandel::fb {

class ClientLibrary {
public:
    // The client this program is linked with.
    static std::shared_ptr<ClientLibrary> Linked();
    // The client in the file; the linked one when the file is the linked library. ClientError when the
    // file is missing or is no Firebird client.
    static std::shared_ptr<ClientLibrary> Load(const std::string& path);

    Firebird::IMaster* Master() const { return master_; }
    const std::string& Path() const { return path_; }

    // Client libraries start threads and register exit handlers: once loaded, one stays loaded.
    ~ClientLibrary() = default;

private:
    ClientLibrary(Firebird::IMaster* master, std::string path) : master_(master), path_(std::move(path)) {}
    Firebird::IMaster* master_;
    std::string path_;
};

// The file of the linked client library (empty when the system does not tell).
std::string LinkedClientPath();

}  // namespace korvandel::fb
