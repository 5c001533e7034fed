// Libraries loaded by name from a folder, with real dlopen: two small test
// modules, one exporting QmProbeAnswer and one without it.
#include "platform/dynlib.h"
#include "platform/program_folder.h"
#include "platform/utf16.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using ProbeFn = int (*)();

TEST(DynlibModules, LoadsByNameAndFindsOnlyWhatIsExported)
{
    platform::DlopenLoader loader(QM_TEST_MODULE_DIR);
    const HMODULE probe = loader.Load(u"Probe.dll");
    // The test counts a handle of 32 or more as a loaded module; lower values mean failure.
    ASSERT_GE(probe, 32u);
    const auto answer = reinterpret_cast<ProbeFn>(loader.Symbol(probe, u"QmProbeAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    // A name the module does not export gives a null address rather than an error.
    EXPECT_EQ(loader.Symbol(probe, u"QmProbeMissing"), nullptr);

    const HMODULE bare = loader.Load(u"probe_bare.dll");
    ASSERT_GE(bare, 32u);
    // Each module gets its own handle, so symbols are looked up only in the module that handle
    // names.
    EXPECT_NE(bare, probe);
    EXPECT_EQ(loader.Symbol(bare, u"QmProbeAnswer"), nullptr);
    EXPECT_NE(loader.Symbol(bare, u"QmProbeOther"), nullptr);

    EXPECT_TRUE(loader.Free(bare));
    EXPECT_TRUE(loader.Free(probe));
    // Freeing handle zero reports failure instead of acting on any loaded module.
    EXPECT_FALSE(loader.Free(0));
}

TEST(DynlibModules, FilesThatAreNotModulesGiveHandleZero)
{
    char pattern[] = "/tmp/qm-modules-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    std::ofstream(folder + "/broken.so") << "not a shared object\n";
    std::ofstream(folder + "/empty.so");
    platform::DlopenLoader loader(folder);
    // Garbage content, an empty file, a missing file and an empty name all end in handle zero.
    for (const char16_t* name : {u"broken.dll", u"empty.dll", u"absent.dll", u""})
        EXPECT_EQ(loader.Load(name), 0u) << platform::Narrow(name);
    std::filesystem::remove_all(folder);
}

TEST(DynlibModules, PlatformCallsLookInTheProgramFolder)
{
    // With no loader set, the platform calls fall back to searching the program folder.
    platform::SetModuleLoader(nullptr);
    platform::SetProgramFolderForTesting(QM_TEST_MODULE_DIR);
    // The upper-case name still finds the module, so the lookup is expected to ignore case.
    const HMODULE probe = LoadLibraryW(u"PROBE.DLL");
    ASSERT_GE(probe, 32u);
    const auto answer = reinterpret_cast<ProbeFn>(GetProcAddressW(probe, u"QmProbeAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_TRUE(FreeLibrary(probe));
    // Clearing the folder makes the same module unreachable by name.
    platform::SetProgramFolderForTesting("");
    EXPECT_EQ(LoadLibraryW(u"probe.dll"), 0u) << "not beside this test program";
}

}  // namespace
