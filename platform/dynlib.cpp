/*
 * Maps module names to shared objects in one folder and loads them with dlopen, behind a loader
 * that tests can replace through SetModuleLoader. LoadLibraryW, GetProcAddressW and FreeLibrary
 * all forward to whichever loader is current. RunExitProcs drains the handler chain that bindings
 * build through ExitProc.
 */
#include "platform/dynlib.h"

#include "platform/program_folder.h"
#include "platform/utf16.h"

#include <dlfcn.h>

#include <atomic>
#include <cctype>

namespace platform {

std::string ModuleFileName(const std::u16string& name)
{
    // The whole name is lower-cased and only a trailing ".dll" is swapped: "Lensgrab.DLL" becomes
    // "lensgrab.so", while "gps.dll.bak" stays "gps.dll.bak".
    std::string file = Narrow(name);
    for (char& ch : file)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::string dll = ".dll";
    if (file.size() >= dll.size() && file.compare(file.size() - dll.size(), dll.size(), dll) == 0)
        file.replace(file.size() - dll.size(), dll.size(), ".so");
    return file;
}

DlopenLoader::DlopenLoader(std::string folder) : folder_(std::move(folder)) {}

HMODULE DlopenLoader::Load(const std::u16string& name)
{
    const std::string file = ModuleFileName(name);
    // Only a plain file name is looked for, and only in the program folder.
    if (file.empty() || file.find('/') != std::string::npos || file.find('\\') != std::string::npos)
        return 0;
    // An empty folder_ means the executable's folder, looked up again on every load; a separator
    // is added only when the folder lacks one.
    std::string folder = folder_.empty() ? ExecutableFolder() : folder_;
    if (folder.back() != '/')
        folder += '/';
    // RTLD_NOW resolves every symbol at load time, so a library with unresolved symbols gives a
    // null handle here, which converts to HMODULE 0.
    void* handle = dlopen((folder + file).c_str(), RTLD_NOW | RTLD_LOCAL);
    return reinterpret_cast<HMODULE>(handle);
}

FARPROC DlopenLoader::Symbol(HMODULE module, const std::u16string& name)
{
    if (module == 0)
        return nullptr;
    return dlsym(reinterpret_cast<void*>(module), Narrow(name).c_str());
}

bool DlopenLoader::Free(HMODULE module)
{
    if (module == 0)
        return false;
    return dlclose(reinterpret_cast<void*>(module)) == 0;
}

namespace {
DlopenLoader programFolderLoader;
std::atomic<ModuleLoader*> installedLoader{nullptr};
}  // namespace

ModuleLoader& CurrentModuleLoader()
{
    ModuleLoader* l = installedLoader.load(std::memory_order_acquire);
    return l ? *l : programFolderLoader;
}

void SetModuleLoader(ModuleLoader* loader) { installedLoader.store(loader, std::memory_order_release); }

}  // namespace platform

HMODULE LoadLibraryW(const std::u16string& name) { return platform::CurrentModuleLoader().Load(name); }
FARPROC GetProcAddressW(HMODULE module, const std::u16string& name) { return platform::CurrentModuleLoader().Symbol(module, name); }
bool FreeLibrary(HMODULE module) { return platform::CurrentModuleLoader().Free(module); }

TExitProc ExitProc = nullptr;

void RunExitProcs()
{
    // ExitProc is cleared before each call, so a handler that reinstates the one it remembered
    // keeps the chain going. With bindings A then B registered, B runs first, restores A, and A
    // runs next.
    while (ExitProc != nullptr) {
        TExitProc current = ExitProc;
        ExitProc = nullptr;  // a handler that remembered nothing ends the chain
        current();
    }
}
