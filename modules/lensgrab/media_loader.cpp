/*
 * Loads the media helper once and hands its table to every caller. LoadMedia holds mediaMutex,
 * returns the cached table when there is one, and otherwise loads the helper from the module's own
 * folder and checks its version. The table is cached only on success, so every failure lets a
 * later call retry.
 */
#include "modules/lensgrab/media_loader.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace lensgrab {

namespace {

std::mutex mediaMutex;
const LensgrabMedia* media = nullptr;

// The folder this module was loaded from; the helper is always the one beside
// it, never one found on a search path.
std::string ModuleFolder()
{
    // dladdr on a static inside this library reports this module's file, not the program's.
    static const int anchor = 0;
    Dl_info info{};
    if (::dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr)
        return {};
    const std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    // A bare file name without a slash means the current folder.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

const LensgrabMedia* LoadMedia(std::string& error)
{
    const std::lock_guard<std::mutex> lock(mediaMutex);
    if (media != nullptr)
        return media;
    const std::string folder = ModuleFolder();
    if (folder.empty()) {
        error = "The camera module cannot find its own folder";
        return nullptr;
    }
    const std::string path = folder + "/" + LensgrabMediaFile;
    // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here.
    // RTLD_NODELETE keeps the library mapped even after the dlclose below.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        error = "The camera's media libraries cannot be loaded: " + std::string(why != nullptr ? why : path);
        return nullptr;
    }
    const auto entry = reinterpret_cast<LensgrabMediaEntryFn>(::dlsym(handle, LensgrabMediaEntryName));
    const LensgrabMedia* table = entry != nullptr ? entry() : nullptr;
    // A missing entry or a table from another build version is rejected.
    if (table == nullptr || table->version != LensgrabMediaVersion) {
        ::dlclose(handle);
        error = path + " does not belong to this camera module";
        return nullptr;
    }
    media = table;
    return media;
}

}  // namespace lensgrab
