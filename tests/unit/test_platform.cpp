/*
 * Tests the platform layer: a fake 32-bit tick clock and its wrap, the real clock, module file
 * names and dlopen loading, the exit-procedure chain, and path conversion.
 */
#include "platform/clock.h"
#include "platform/dynlib.h"
#include "platform/fake_clock.h"
#include "platform/program_folder.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Clock, FakeClockAdvancesOnlyWhenSleptOnAndWraps)
{
    platform::ScopedFakeClock fake(0xFFFFFF00u);
    EXPECT_EQ(GetTickCount(), 0xFFFFFF00u);
    // 0xFFFFFF00 + 0x200 wraps modulo 2³² to 0x100.
    Sleep(0x200);
    EXPECT_EQ(GetTickCount(), 0x100u);
    EXPECT_EQ(fake.clock.Slept(), 0x200u);
}

TEST(Clock, SystemClockMovesForward)
{
    const std::uint32_t before = GetTickCount();
    Sleep(20);
    // Unsigned subtraction gives the right difference across a wrap, and 15 leaves slack for the
    // timer.
    EXPECT_GE(static_cast<std::uint32_t>(GetTickCount() - before), 15u);
}

TEST(ModuleNames, MapToSharedObjectsInTheProgramFolder)
{
    EXPECT_EQ(platform::ModuleFileName(u"gpsapi.dll"), "gpsapi.so");
    // Names are lower-cased and .dll becomes .so.
    EXPECT_EQ(platform::ModuleFileName(u"Lensgrab.dll"), "lensgrab.so");
    EXPECT_EQ(platform::ModuleFileName(u"AYGSHELL.DLL"), "aygshell.so");
}

TEST(ModuleLoader, MissingModuleGivesHandleZero)
{
    platform::DlopenLoader loader("/nonexistent-folder");
    EXPECT_EQ(loader.Load(u"gpsapi.dll"), 0u);
    EXPECT_EQ(loader.Symbol(0, u"GPSOpenDevice"), nullptr);
    platform::DlopenLoader here;
    // A name that climbs out of the folder also gives handle 0.
    EXPECT_EQ(here.Load(u"../etc/passwd"), 0u);
}

namespace {
std::vector<int> ran;
TExitProc savedA = nullptr;
TExitProc savedB = nullptr;
// Each handler puts back the ExitProc saved before it was installed, so the handlers run newest
// first.
void HandlerA() { ExitProc = savedA; ran.push_back(1); }
void HandlerB() { ExitProc = savedB; ran.push_back(2); }
}  // namespace

TEST(ExitProcs, LatestRegisteredRunsFirstAndReinstatesTheEarlierOne)
{
    ran.clear();
    savedA = ExitProc;
    ExitProc = HandlerA;
    savedB = ExitProc;
    ExitProc = HandlerB;
    RunExitProcs();
    EXPECT_EQ(ran, (std::vector<int>{2, 1}));
    EXPECT_EQ(ExitProc, nullptr);
}

TEST(Paths, BackslashesBecomeSlashesAtTheBoundary)
{
    EXPECT_EQ(platform::ToLinuxPath("/opt/q/sounds\\start.WAV"), "/opt/q/sounds/start.WAV");
    platform::SetProgramFolderForTesting("/tmp/x");
    EXPECT_EQ(platform::ExecutableFolder(), "/tmp/x/");
    platform::SetProgramFolderForTesting("");
    EXPECT_EQ(platform::ExecutableFolder().back(), '/');
}
