// Libraries loaded by name at run time, and the end-of-program handler chain
// that releases them.
//
// A module name such as "gpsapi.dll" or "Lensgrab.dll" maps to a shared object
// in the program folder: the name in lower case with ".dll" replaced by ".so"
// ("gpsapi.so", "lensgrab.so", "aygshell.so"). A missing file, a file that is
// not a loadable module, or a missing symbol is a normal case: the handle is 0
// and the caller takes its other branch.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

using HMODULE = std::uintptr_t;  // a value below 32 counts as a failed load
using FARPROC = void*;

namespace platform {

class ModuleLoader {
public:
    virtual ~ModuleLoader() = default;
    virtual HMODULE Load(const std::u16string& name) = 0;
    virtual FARPROC Symbol(HMODULE module, const std::u16string& name) = 0;
    virtual bool Free(HMODULE module) = 0;
};

// dlopen/dlsym/dlclose on files in a folder (the program folder by default).
class DlopenLoader final : public ModuleLoader {
public:
    explicit DlopenLoader(std::string folder = {});  // "" = the program folder
    HMODULE Load(const std::u16string& name) override;
    FARPROC Symbol(HMODULE module, const std::u16string& name) override;
    bool Free(HMODULE module) override;

private:
    std::string folder_;
};

// The file a module name maps to: lower case, ".dll" becomes ".so".
std::string ModuleFileName(const std::u16string& name);

ModuleLoader& CurrentModuleLoader();
void SetModuleLoader(ModuleLoader* loader);  // nullptr goes back to the program folder loader

}  // namespace platform

HMODULE LoadLibraryW(const std::u16string& name);
FARPROC GetProcAddressW(HMODULE module, const std::u16string& name);
bool FreeLibrary(HMODULE module);

// The end-of-program handler chain. Each binding that loads a library remembers
// the handler registered before it in its own variable and puts itself here;
// when it runs it first re-instates the one it remembered, then frees its library.
using TExitProc = void (*)();
extern TExitProc ExitProc;
// Runs the chain at program end: the latest handler first, until none is left.
void RunExitProcs();
