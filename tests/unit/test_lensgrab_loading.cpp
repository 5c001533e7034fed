// The camera module is loaded at every start of the program, so loading it must
// not bring in its media libraries: GStreamer and exiv2 come with the first
// capture. This test program links neither, and reads its own memory map.
#include "favorites/camera_binding.h"
#include "favorites/camera_capture.h"
#include "platform/dynlib.h"
#include "platform/fake_version.h"
#include "platform/program_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// The media libraries mapped into this process, by file name.
std::set<std::string> MappedMediaLibraries()
{
    std::set<std::string> found;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const std::size_t slash = line.rfind('/');
        if (slash == std::string::npos)
            continue;
        const std::string name = line.substr(slash + 1);
        if (name.rfind("libgst", 0) == 0 || name.rfind("libexiv2", 0) == 0)
            found.insert(name);
    }
    return found;
}

bool Has(const std::set<std::string>& names, const std::string& prefix)
{
    for (const std::string& name : names)
        if (name.rfind(prefix, 0) == 0)
            return true;
    return false;
}

TEST(LensgrabLoading, MediaLibrariesComeWithTheFirstCaptureNotWithTheModule)
{
    ASSERT_TRUE(MappedMediaLibraries().empty()) << "this test program links none of them";
    std::string pattern = (fs::temp_directory_path() / "qm-lensgrab-loading-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    // The module reads the camera from the registry file beside this program.
    const fs::path registry = fs::path(platform::ExecutableFolder()) / "registry.txt";
    std::ofstream(registry) << "[HKEY_LOCAL_MACHINE\\Software\\Quellmark\\Camera]\nDevice = \"test\"\n";

    platform::ScopedFakeVersion version{5};
    platform::DlopenLoader programFolder{QM_TEST_PROGRAM_DIR};
    platform::SetModuleLoader(&programFolder);
    CameraBinding_Init();
    ASSERT_NE(fnCameraCapture, nullptr) << "lensgrab.so binds fnCameraCapture";
    EXPECT_TRUE(MappedMediaLibraries().empty()) << "loaded with the module: " << *MappedMediaLibraries().begin();

    const fs::path photo = folder / "shoots" / "45464203_9189982.jpg";
    std::string detail;
    const std::optional<std::string> failure = CapturePhoto(45.464203, 9.189982, photo.string(), true, &detail);
    EXPECT_FALSE(failure.has_value()) << *failure << ": " << detail;
    EXPECT_TRUE(fs::is_regular_file(photo));
    const std::set<std::string> after = MappedMediaLibraries();
    EXPECT_TRUE(Has(after, "libgstreamer-1.0")) << "the capture loads GStreamer";
    EXPECT_TRUE(Has(after, "libexiv2")) << "the capture loads exiv2";

    RunExitProcs();
    platform::SetModuleLoader(nullptr);
    fs::remove(registry);
    fs::remove_all(folder);
}

// A program folder holding the module without its helper (a partial copy):
// the capture fails with a reason, the program goes on.
TEST(LensgrabLoading, WithoutItsHelperTheCaptureFailsWithAReason)
{
    std::string pattern = (fs::temp_directory_path() / "qm-lensgrab-alone-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    fs::copy_file(fs::path(QM_TEST_PROGRAM_DIR) / "lensgrab.so", folder / "lensgrab.so");
    const fs::path registry = fs::path(platform::ExecutableFolder()) / "registry.txt";
    std::ofstream(registry) << "[HKEY_LOCAL_MACHINE\\Software\\Quellmark\\Camera]\nDevice = \"test\"\n";

    platform::ScopedFakeVersion version{5};
    platform::DlopenLoader alone{folder.string()};
    platform::SetModuleLoader(&alone);
    CameraBinding_Init();
    ASSERT_NE(fnCameraCapture, nullptr);
    const fs::path photo = folder / "shoots" / "1_2.jpg";
    std::string detail;
    EXPECT_EQ(CapturePhoto(1, 2, photo.string(), true, &detail), "The camera could not take the picture");
    EXPECT_NE(detail.find("lensgrab-media.so"), std::string::npos) << detail;
    EXPECT_FALSE(fs::exists(photo));

    RunExitProcs();
    platform::SetModuleLoader(nullptr);
    fs::remove(registry);
    fs::remove_all(folder);
}

}  // namespace
