#include "client_library.h"

#include <dlfcn.h>
#include <firebird/Interface.h>

#include <filesystem>

#include "destination/fb_client.h"
#include "destination/messages.h"

namespace korvandel::fb {

namespace {
using GetMaster = Firebird::IMaster* (*)();

std::string Canonical(const std::string& path) {
    std::error_code ec;
    const auto canonical = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : canonical.string();
}

// A second client library must resolve its own symbols, not those of the one already linked in; the
// address sanitizer can not follow that kind of binding, so its builds load plainly.
int LoadFlags() {
#if defined(__SANITIZE_ADDRESS__)
    return RTLD_NOW | RTLD_LOCAL;
#else
    return RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;
#endif
}
}  // namespace

std::string LinkedClientPath() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&Firebird::fb_get_master_interface), &info) == 0 || !info.dli_fname) return {};
    return Canonical(info.dli_fname);
}

std::shared_ptr<ClientLibrary> ClientLibrary::Linked() {
    return std::shared_ptr<ClientLibrary>(new ClientLibrary(Firebird::fb_get_master_interface(), LinkedClientPath()));
}

std::shared_ptr<ClientLibrary> ClientLibrary::Load(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) throw ClientError(msg::ClientLibraryMissing(path));
    if (Canonical(path) == LinkedClientPath()) return Linked();
    // Never closed again: see the class.
    void* handle = ::dlopen(path.c_str(), LoadFlags());
    if (!handle) {
        const char* why = ::dlerror();
        throw ClientError(msg::ClientLibraryUnloadable(path, why ? why : ""));
    }
    auto get = reinterpret_cast<GetMaster>(::dlsym(handle, "fb_get_master_interface"));
    if (!get) throw ClientError(msg::ClientLibraryUnloadable(path, "fb_get_master_interface is missing"));
    return std::shared_ptr<ClientLibrary>(new ClientLibrary(get(), Canonical(path)));
}

}  // namespace korvandel::fb
