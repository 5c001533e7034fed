/*
 * Tests the two start-up bindings, the image loader and the camera library, through a fake module
 * loader and a faked system version; it also tests the version query itself and binds the real
 * aygshell module through the dlopen loader. BindingTest clears the process-wide globals the
 * bindings share (loaded flags, handles, function pointers, saved exit handlers and ExitProc) and
 * installs a FakeLoader that records every load, symbol lookup and free. A test offers modules,
 * calls both Init functions (image loader first), then calls RunExitProcs to walk the ExitProc
 * chain. The order of frees shows that modules are released most recently bound first.
 * ScopedFakeVersion's major, fails and queries fields set what the version query answers and count
 * how often it is asked.
 */
#include "platform/fake_version.h"
#include "favorites/camera_binding.h"
#include "favorites/image_loader_binding.h"
#include "platform/dynlib.h"
#include "platform/utf16.h"
#include "platform/version.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Modules by name with chosen handles and symbols; records every call.
class FakeLoader final : public platform::ModuleLoader {
public:
    // A name that was never offered gets handle 0, which the bindings must treat as a failed load.
    HMODULE Load(const std::u16string& name) override
    {
        loads.push_back(name);
        auto it = handles.find(name);
        return it == handles.end() ? 0 : it->second;
    }
    // Symbols are keyed by handle and name, so a symbol offered under one handle is not found
    // under another; a lookup is recorded even when it misses.
    FARPROC Symbol(HMODULE module, const std::u16string& name) override
    {
        lookups.push_back(name);
        auto it = symbols.find({module, name});
        return it == symbols.end() ? nullptr : it->second;
    }
    // Free always reports success, so the recorded frees show only the order in which exit
    // handlers released modules.
    bool Free(HMODULE module) override
    {
        frees.push_back(module);
        return true;
    }

    std::map<std::u16string, HMODULE> handles;
    std::map<std::pair<HMODULE, std::u16string>, FARPROC> symbols;
    std::vector<std::u16string> loads;
    std::vector<std::u16string> lookups;
    std::vector<HMODULE> frees;
};

HBITMAP FakeImageLoader(const char16_t*) { return nullptr; }
int FakeCapture(const char16_t*, double, double, char16_t*, int) { return 0; }

constexpr HMODULE kAygshell = 0x1000;
constexpr HMODULE kLensgrab = 0x2000;

// EarlierHandler pushes 1 and LaterHandler pushes 3; each puts back the ExitProc it displaced, so
// the chain reaches what was registered before it.
std::vector<int> handlerRuns;
TExitProc savedByEarlier = nullptr;
TExitProc savedByLater = nullptr;
void EarlierHandler() { ExitProc = savedByEarlier; handlerRuns.push_back(1); }
void LaterHandler() { ExitProc = savedByLater; handlerRuns.push_back(3); }

class BindingTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    // Back to the state before start-up, with a fresh fake loader.
    void Reset()
    {
        // The globals below are process-wide and outlive a test case, so every case starts by
        // clearing them; assigning a fresh FakeLoader empties its offers and records.
        loader = FakeLoader();
        ImageLoaderLoaded = false;
        ImageLoaderHandle = 0;
        SHLoadImageFile = nullptr;
        ImageLoaderSavedExitProc = nullptr;
        CameraLibraryLoaded = false;
        CameraLibraryHandle = 0;
        fnCameraCapture = nullptr;
        CameraLibrarySavedExitProc = nullptr;
        // A handler left in the chain by an earlier case would otherwise run in this one's
        // RunExitProcs.
        ExitProc = nullptr;
        handlerRuns.clear();
        platform::SetModuleLoader(&loader);
    }
    void TearDown() override
    {
        ExitProc = nullptr;
        platform::SetModuleLoader(nullptr);
    }

    void OfferAygshell(bool withFunction = true)
    {
        loader.handles[u"aygshell.dll"] = kAygshell;
        if (withFunction)
            loader.symbols[{kAygshell, u"SHLoadImageFile"}] = reinterpret_cast<FARPROC>(&FakeImageLoader);
    }
    void OfferLensgrab()
    {
        loader.handles[u"Lensgrab.dll"] = kLensgrab;
        loader.symbols[{kLensgrab, u"fnCameraCapture"}] = reinterpret_cast<FARPROC>(&FakeCapture);
    }
    static void StartUp()
    {
        ImageLoaderBinding_Init();
        CameraBinding_Init();
    }

    FakeLoader loader;
    // Major version 5 is the lowest that lets the bindings load anything (see VersionTest).
    platform::ScopedFakeVersion version{5};
};

TEST_F(BindingTest, OlderOrUnknownSystemLoadsNothing)
{
    struct Case {
        const char* what;
        std::uint32_t major;
        bool queryFails;
    };
    // A failed query refuses even with major 6, which would otherwise pass.
    const Case cases[] = {{"major version 4", 4, false}, {"major version 0", 0, false}, {"failed query", 6, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        OfferAygshell();
        OfferLensgrab();
        version.version.major = c.major;
        version.version.fails = c.queryFails;
        version.version.queries = 0;
        StartUp();
        EXPECT_TRUE(loader.loads.empty());
        EXPECT_FALSE(ImageLoaderLoaded);
        EXPECT_FALSE(CameraLibraryLoaded);
        EXPECT_EQ(SHLoadImageFile, nullptr);
        EXPECT_EQ(fnCameraCapture, nullptr);
        EXPECT_EQ(ExitProc, nullptr);
        // Both Init calls ask again: 2 queries, 0 loads.
        EXPECT_EQ(version.version.queries, 2);  // each binding asks for itself
    }
}

TEST_F(BindingTest, BothBoundAndReleasedMostRecentlyBoundFirst)
{
    OfferAygshell();
    OfferLensgrab();
    // An earlier handler already in the chain shows that the bindings keep it and call on to it
    // when they finish.
    savedByEarlier = ExitProc;
    ExitProc = EarlierHandler;
    StartUp();
    EXPECT_TRUE(ImageLoaderLoaded);
    EXPECT_TRUE(CameraLibraryLoaded);
    EXPECT_EQ(ImageLoaderHandle, kAygshell);
    EXPECT_EQ(CameraLibraryHandle, kLensgrab);
    EXPECT_EQ(SHLoadImageFile, &FakeImageLoader);
    EXPECT_EQ(fnCameraCapture, &FakeCapture);
    EXPECT_EQ(loader.loads, (std::vector<std::u16string>{u"aygshell.dll", u"Lensgrab.dll"}));
    EXPECT_TRUE(loader.frees.empty());

    // The GPS driver binding registers later, at main-window creation.
    savedByLater = ExitProc;
    ExitProc = LaterHandler;
    // The expected run order is LaterHandler (3), then the camera frees kLensgrab, then the image
    // loader frees kAygshell, then EarlierHandler (1), which leaves ExitProc null.
    RunExitProcs();
    EXPECT_EQ(loader.frees, (std::vector<HMODULE>{kLensgrab, kAygshell}));
    EXPECT_EQ(handlerRuns, (std::vector<int>{3, 1}));
    EXPECT_EQ(ExitProc, nullptr);
}

TEST_F(BindingTest, ImageLoaderWithoutItsFunctionStillCountsAsLoaded)
{
    OfferAygshell(/*withFunction=*/false);
    StartUp();
    EXPECT_TRUE(ImageLoaderLoaded);
    EXPECT_EQ(SHLoadImageFile, nullptr);
    EXPECT_EQ(ExitProc, &UnloadImageLoader);
    RunExitProcs();
    EXPECT_EQ(loader.frees, std::vector<HMODULE>{kAygshell});
}

TEST_F(BindingTest, MissingCameraLibraryLeavesTheImageLoaderAlone)
{
    OfferAygshell();
    StartUp();
    EXPECT_FALSE(CameraLibraryLoaded);
    EXPECT_EQ(fnCameraCapture, nullptr);
    EXPECT_TRUE(ImageLoaderLoaded);
    EXPECT_EQ(SHLoadImageFile, &FakeImageLoader);
    EXPECT_EQ(ExitProc, &UnloadImageLoader);  // no handler for the camera
    RunExitProcs();
    EXPECT_EQ(loader.frees, std::vector<HMODULE>{kAygshell});
}

TEST_F(BindingTest, HandlesBelow32AreFailedLoads)
{
    // Handles 0, 1 and 31 are failures and 32 is the smallest that counts; after a failure no
    // symbol is looked up and nothing is freed.
    const std::pair<HMODULE, bool> cases[] = {{0, false}, {1, false}, {31, false}, {32, true}};
    for (const auto& [handle, loads] : cases) {
        SCOPED_TRACE(handle);
        Reset();
        loader.handles[u"aygshell.dll"] = handle;
        loader.handles[u"Lensgrab.dll"] = handle;
        loader.symbols[{handle, u"SHLoadImageFile"}] = reinterpret_cast<FARPROC>(&FakeImageLoader);
        loader.symbols[{handle, u"fnCameraCapture"}] = reinterpret_cast<FARPROC>(&FakeCapture);
        StartUp();
        EXPECT_EQ(ImageLoaderLoaded, loads);
        EXPECT_EQ(CameraLibraryLoaded, loads);
        EXPECT_EQ(SHLoadImageFile != nullptr, loads);
        EXPECT_EQ(fnCameraCapture != nullptr, loads);
        // One lookup per loaded module: SHLoadImageFile and fnCameraCapture.
        EXPECT_EQ(loader.lookups.size(), loads ? 2u : 0u);
        RunExitProcs();
        EXPECT_EQ(loader.frees, (loads ? std::vector<HMODULE>{handle, handle} : std::vector<HMODULE>{}));
    }
}

TEST_F(BindingTest, SecondLoadAfterASuccessfulOneChangesNothing)
{
    OfferAygshell();
    OfferLensgrab();
    StartUp();
    // The chain is kept so the test can show that a second load leaves it untouched.
    const TExitProc chain = ExitProc;
    LoadImageLoader();
    LoadCameraLibrary();
    EXPECT_EQ(loader.loads.size(), 2u);
    EXPECT_EQ(ExitProc, chain);
    // Nothing was in the chain when the image loader bound, so it saved nullptr; the camera saved
    // the image loader's handler.
    EXPECT_EQ(ImageLoaderSavedExitProc, nullptr);
    EXPECT_EQ(CameraLibrarySavedExitProc, &UnloadImageLoader);
    RunExitProcs();
    EXPECT_EQ(loader.frees, (std::vector<HMODULE>{kLensgrab, kAygshell}));
}

TEST(VersionTest, PassesFromMajorVersion5AsAnUnsignedNumber)
{
    // 0xFFFFFFFF passes, so the major version is compared unsigned rather than read as -1.
    const std::pair<std::uint32_t, bool> cases[] = {{0, false}, {4, false}, {5, true}, {6, true}, {0xFFFFFFFFu, true}};
    platform::ScopedFakeVersion fake;
    for (const auto& [major, passes] : cases) {
        SCOPED_TRACE(major);
        fake.version.major = major;
        EXPECT_EQ(OsVersionAtLeast5(), passes);
    }
    fake.version.fails = true;
    EXPECT_FALSE(OsVersionAtLeast5());
    fake.version.fails = false;
    fake.version.queries = 0;
    OsVersionAtLeast5();
    OsVersionAtLeast5();
    EXPECT_EQ(fake.version.queries, 2);  // nothing cached
}

TEST(VersionTest, QueryNeedsTheRecordSize)
{
    platform::ScopedFakeVersion fake(5);
    OSVERSIONINFOW info{};
    // With a size one short, the query fails and leaves the record as it was, so the major version
    // stays 0.
    info.dwOSVersionInfoSize = sizeof info - 1;
    EXPECT_FALSE(GetVersionExW(&info));
    EXPECT_EQ(info.dwMajorVersion, 0u);
    EXPECT_FALSE(GetVersionExW(nullptr));
    info.dwOSVersionInfoSize = sizeof info;
    EXPECT_TRUE(GetVersionExW(&info));
    EXPECT_EQ(info.dwMajorVersion, 5u);
}

TEST(VersionTest, LinuxReportsVersion5UnlessConfiguredLower)
{
    const std::pair<const char*, std::uint32_t> cases[] = {
        {nullptr, 5}, {"4", 4}, {"0", 0}, {"5", 5}, {"7", 5}, {"44", 5}, {"-1", 5}, {"abc", 5}, {"", 5}, {" 3", 5}};
    for (const auto& [setting, major] : cases) {
        SCOPED_TRACE(setting ? setting : "(unset)");
        // setenv's last argument 1 overwrites a value left by the previous case.
        if (setting)
            ::setenv("QUELLMARK_OS_MAJOR", setting, 1);
        else
            ::unsetenv("QUELLMARK_OS_MAJOR");
        OSVERSIONINFOW info{};
        info.dwOSVersionInfoSize = sizeof info;
        EXPECT_TRUE(GetVersionExW(&info));
        EXPECT_EQ(info.dwMajorVersion, major);
        EXPECT_EQ(OsVersionAtLeast5(), major >= 5);
    }
    ::unsetenv("QUELLMARK_OS_MAJOR");
}

// The real module through the real loader, in a program folder that has
// aygshell.so and, as on a device without a camera, no lensgrab.so.
TEST(RealModules, ImageLoaderBindsAndDecodesWithoutACameraLibrary)
{
    // mkdtemp replaces the XXXXXX in place, so the folder's real name is read back from pattern.
    std::string pattern = (fs::temp_directory_path() / "qm-bin-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    // Only aygshell.so is copied, so the loader bound to this folder finds no camera library.
    fs::copy_file(fs::path(QM_TEST_PROGRAM_DIR) / "aygshell.so", folder / "aygshell.so");
    platform::DlopenLoader programFolder(folder.string());
    platform::SetModuleLoader(&programFolder);
    platform::ScopedFakeVersion version(5);
    // This test does not use BindingTest, so it clears the globals the bindings check by itself.
    ImageLoaderLoaded = CameraLibraryLoaded = false;
    SHLoadImageFile = nullptr;
    fnCameraCapture = nullptr;
    ExitProc = nullptr;

    ImageLoaderBinding_Init();
    CameraBinding_Init();
    EXPECT_TRUE(ImageLoaderLoaded);
    ASSERT_NE(SHLoadImageFile, nullptr);
    EXPECT_FALSE(CameraLibraryLoaded);
    EXPECT_EQ(fnCameraCapture, nullptr);

    const std::u16string photo = platform::Widen(std::string(QM_TEST_JPEG_DIR) + "/red_blue_16x8.jpg");
    HBITMAP bitmap = SHLoadImageFile(photo.c_str());
    EXPECT_EQ(BitmapWidth(bitmap), 16);
    EXPECT_EQ(BitmapHeight(bitmap), 8);
    EXPECT_TRUE(DeleteObject(bitmap));

    // The camera failed to bind and registered nothing, so only the image loader's handler is in
    // the chain.
    EXPECT_EQ(ExitProc, &UnloadImageLoader);
    // Running the chain frees the real module through the dlopen loader before that loader is
    // unset and its folder removed.
    RunExitProcs();
    platform::SetModuleLoader(nullptr);
    fs::remove_all(folder);
}

}  // namespace
