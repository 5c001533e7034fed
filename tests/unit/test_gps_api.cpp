/*
 * Drives the GPS binding through a fake driver library. FakeLoader hands out a chosen module
 * handle and resolves the three driver names to FakeOpen, FakeClose and FakeGet. Those fakes count
 * their calls in the global FakeDriver and return whatever results a test has set there. A test
 * loads the library, opens a device, then polls or requests a position, and checks both what the
 * fakes were asked and the shared values the binding wrote. SetUp resets the driver, the shared
 * state, the binding's globals and the exit-handler chain before every test.
 */
#include "gps/gps_api.h"
#include "core/shared_state.h"
#include "platform/fake_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// What the fake driver library does and what it was asked.
struct FakeDriver {
    // Any non-null pointer works; tests compare hGpsDevice and the device handed to close and get
    // against this same value.
    void* openResult = reinterpret_cast<void*>(0x5150);
    std::uint32_t closeResult = gpsapi::ERROR_SUCCESS;
    std::uint32_t getResult = gpsapi::ERROR_SUCCESS;
    bool getThrows = false;
    GPS_POSITION fill{};  // copied into the caller's record from byte 8 on

    int opens = 0, closes = 0, gets = 0;
    void* openArgs[3] = {};
    // openName, openFlags and getFlags start at values no binding call would pass, so a test that
    // finds nullptr and 0 knows the call really set them.
    const char16_t* openName = reinterpret_cast<const char16_t*>(1);
    std::uint32_t openFlags = 99;
    void* closedDevice = nullptr;
    void* getDevice = nullptr;
    GPS_POSITION received{};  // the record as the binding handed it over
    std::uint32_t maxAge = 0, getFlags = 99;
};
// A single global, because the fakes are plain function pointers handed out by FakeLoader and
// cannot carry state of their own; SetUp replaces it before each test.
FakeDriver driver;

void* FakeOpen(void* a, void* b, const char16_t* name, std::uint32_t flags)
{
    ++driver.opens;
    driver.openArgs[0] = a;
    driver.openArgs[1] = b;
    driver.openName = name;
    driver.openFlags = flags;
    return driver.openResult;
}

std::uint32_t FakeClose(void* device)
{
    ++driver.closes;
    driver.closedDevice = device;
    return driver.closeResult;
}

std::uint32_t FakeGet(void* device, GPS_POSITION* position, std::uint32_t maxAge, std::uint32_t flags)
{
    ++driver.gets;
    driver.getDevice = device;
    // The record is copied before the result is decided, so even a failing or throwing call shows
    // what the binding handed over.
    driver.received = *position;
    driver.maxAge = maxAge;
    driver.getFlags = flags;
    // Lets a test check that an exception out of the driver leaves the five shared values alone.
    if (driver.getThrows)
        throw std::runtime_error("driver fault");
    if (driver.getResult == gpsapi::ERROR_SUCCESS) {
        const auto* from = reinterpret_cast<const unsigned char*>(&driver.fill);
        // The first 8 bytes are skipped so the caller's dwVersion and dwSize stay as the binding
        // set them; only the data after them is overwritten, and only on success, so a failed call
        // leaves the caller's record as it was.
        std::memcpy(reinterpret_cast<unsigned char*>(position) + 8, from + 8, sizeof *position - 8);
    }
    return driver.getResult;
}

// Hands out a chosen handle and the fake functions that are "in" the library.
class FakeLoader final : public platform::ModuleLoader {
public:
    // A handle from 32 up counts as a loaded library; tests set lower values to make the load
    // fail.
    HMODULE handle = 0x7000;
    std::set<std::u16string> present{u"GPSOpenDevice", u"GPSCloseDevice", u"GPSGetPosition"};
    std::vector<std::u16string> loaded, lookedUp;
    std::vector<HMODULE> freed;

    HMODULE Load(const std::u16string& name) override
    {
        loaded.push_back(name);
        return handle;
    }
    FARPROC Symbol(HMODULE module, const std::u16string& name) override
    {
        lookedUp.push_back(name);
        // A foreign module handle or a name removed from present gives nullptr, as a missing
        // export would.
        if (module != handle || present.count(name) == 0)
            return nullptr;
        if (name == u"GPSOpenDevice")
            return reinterpret_cast<FARPROC>(&FakeOpen);
        if (name == u"GPSCloseDevice")
            return reinterpret_cast<FARPROC>(&FakeClose);
        // Any other present name resolves to FakeGet; present only holds the three driver names,
        // so this is GPSGetPosition.
        return reinterpret_cast<FARPROC>(&FakeGet);
    }
    bool Free(HMODULE module) override
    {
        // Records the handle so a test can check which module was released; always reports
        // success.
        freed.push_back(module);
        return true;
    }
};

// An exit handler installed before the binding, so tests can see whether LoadGpsApi chains in
// front of it and UnloadGpsApi puts it back.
void EarlierExitProc() {}

class GpsApiBinding : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts from a zeroed driver whose fill carries a known position; HDOP 4.0
        // rates 30, which is the FixQuality the tests expect.
        driver = FakeDriver{};
        driver.fill.dblLatitude = 45.4642;
        driver.fill.dblLongitude = 9.19;
        driver.fill.flSpeed = 10.0f;
        driver.fill.flHeading = 90.5f;
        driver.fill.flHorizontalDilutionOfPrecision = 4.0f;
        ResetSharedState();
        GpsApiLoaded = false;
        // The binding's globals outlive each test and are cleared by hand; otherwise a load from
        // an earlier test would make LoadGpsApi skip loading.
        hGpsApiLib = 0;
        hGpsDevice = nullptr;
        GpsApiSavedExitProc = nullptr;
        ExitProc = EarlierExitProc;
        // Every Load, Symbol and Free call of the binding goes to this test's loader until
        // TearDown removes it.
        platform::SetModuleLoader(&loader);
    }
    void TearDown() override
    {
        platform::SetModuleLoader(nullptr);
        ExitProc = nullptr;
    }
    // Values no poll here would produce, so ExpectSharedValuesUnchanged can tell whether any of
    // the five was written.
    void SetSharedValues()
    {
        CurLat = 1.5;
        CurLon = 2.5;
        Heading = 33.0;
        Speed = 4.5;
        FixQuality = 20;
    }
    void ExpectSharedValuesUnchanged()
    {
        EXPECT_EQ(CurLat, 1.5);
        EXPECT_EQ(CurLon, 2.5);
        EXPECT_EQ(Heading, 33.0);
        EXPECT_EQ(Speed, 4.5);
        EXPECT_EQ(FixQuality, 20);
    }
    // Total calls into the fake driver, used to show that a missing library or function reaches
    // none of them.
    int DriverCalls() const { return driver.opens + driver.closes + driver.gets; }
    FakeLoader loader;
};

TEST_F(GpsApiBinding, HandlesBelow32CountAsAFailedLoad)
{
    struct Case {
        HMODULE handle;
        bool loaded;
    };
    for (const Case c : {Case{0, false}, Case{1, false}, Case{31, false}, Case{32, true}, Case{0x7000, true}}) {
        // SetUp resets the globals but not the loader's fields, so the handle is set after it and
        // the log of loaded names is cleared at the end of each case.
        SetUp();
        loader.handle = c.handle;
        LoadGpsApi();
        EXPECT_EQ(GpsApiLoaded, c.loaded) << c.handle;
        EXPECT_EQ(loader.loaded, std::vector<std::u16string>{u"gpsapi.dll"});
        if (c.loaded) {
            // A good load puts UnloadGpsApi at the head of the exit chain and keeps the earlier
            // handler to run after it.
            EXPECT_EQ(ExitProc, &UnloadGpsApi);
            EXPECT_EQ(GpsApiSavedExitProc, &EarlierExitProc);
        } else {
            EXPECT_EQ(ExitProc, &EarlierExitProc) << "no handler for a failed load";
        }
        loader.loaded.clear();
    }
}

TEST_F(GpsApiBinding, LoadsOnceButRetriesAfterAFailure)
{
    // The failed first load leaves GpsApiLoaded false, so the second call tries again; the third
    // finds the library loaded and loads nothing, giving two loads in all.
    loader.handle = 31;
    LoadGpsApi();
    loader.handle = 0x7000;
    LoadGpsApi();
    EXPECT_TRUE(GpsApiLoaded);
    LoadGpsApi();
    EXPECT_EQ(loader.loaded.size(), 2u);
    EXPECT_EQ(ExitProc, &UnloadGpsApi);
    EXPECT_EQ(GpsApiSavedExitProc, &EarlierExitProc) << "registered once, not in front of itself";
}

TEST_F(GpsApiBinding, UnloadRunsInTheExitChainAndFreesTheLibrary)
{
    LoadGpsApi();
    ASSERT_TRUE(OpenGpsDevice());
    ExitProc = UnloadGpsApi;  // as registered; the earlier handler follows it
    UnloadGpsApi();
    EXPECT_EQ(ExitProc, &EarlierExitProc);
    EXPECT_EQ(loader.freed, std::vector<HMODULE>{0x7000});
    // Nothing reaches the freed library afterwards.
    loader.lookedUp.clear();
    double lat, lon, head, speed;
    std::int32_t q = 0;
    EXPECT_FALSE(GetGpsPosition(lat, lon, head, speed, q));
    EXPECT_TRUE(loader.lookedUp.empty());
}

TEST_F(GpsApiBinding, MissingLibraryCallsNothing)
{
    loader.handle = 0;
    LoadGpsApi();
    SetSharedValues();
    EXPECT_FALSE(OpenGpsDevice());
    EXPECT_FALSE(PollGpsApi());
    EXPECT_TRUE(CloseGpsDevice());
    EXPECT_EQ(DriverCalls(), 0);
    EXPECT_TRUE(loader.lookedUp.empty());
    ExpectSharedValuesUnchanged();
}

TEST_F(GpsApiBinding, MissingFunctionBehavesAsAMissingLibrary)
{
    LoadGpsApi();
    loader.present.clear();
    SetSharedValues();
    EXPECT_FALSE(OpenGpsDevice());
    EXPECT_FALSE(PollGpsApi());
    // A device on record still does not lead to a close call when GPSCloseDevice cannot be found;
    // the close then reports success.
    hGpsDevice = reinterpret_cast<void*>(0x5150);  // even with a device on record
    EXPECT_TRUE(CloseGpsDevice());
    EXPECT_EQ(DriverCalls(), 0);
    ExpectSharedValuesUnchanged();
    // Open, poll and close each looked their function up once, in call order, before giving up.
    EXPECT_EQ(loader.lookedUp, (std::vector<std::u16string>{u"GPSOpenDevice", u"GPSGetPosition", u"GPSCloseDevice"}));
}

TEST_F(GpsApiBinding, EachCallLooksItsFunctionUpAgain)
{
    LoadGpsApi();
    ASSERT_TRUE(OpenGpsDevice());
    EXPECT_TRUE(PollGpsApi());
    // Removing the name after a good poll makes the next poll fail, so the function pointer is not
    // cached from the first lookup.
    loader.present.erase(u"GPSGetPosition");
    EXPECT_FALSE(PollGpsApi());
    EXPECT_EQ(driver.gets, 1);
    EXPECT_EQ(std::count(loader.lookedUp.begin(), loader.lookedUp.end(), u"GPSGetPosition"), 2);
}

TEST_F(GpsApiBinding, OpenAsksForTheDefaultDeviceAndKeepsWhatItGets)
{
    LoadGpsApi();
    EXPECT_TRUE(OpenGpsDevice());
    // The binding opens with null for both pointer arguments, no device name and flags 0.
    EXPECT_EQ(driver.openArgs[0], nullptr);
    EXPECT_EQ(driver.openArgs[1], nullptr);
    EXPECT_EQ(driver.openName, nullptr);
    EXPECT_EQ(driver.openFlags, 0u);
    EXPECT_EQ(hGpsDevice, driver.openResult);

    // A null handle from the driver is a failed open, and the null is still stored in hGpsDevice.
    driver.openResult = nullptr;
    EXPECT_FALSE(OpenGpsDevice());
    EXPECT_EQ(hGpsDevice, nullptr);
}

TEST_F(GpsApiBinding, ClosesThatNeedNoDriverCall)
{
    LoadGpsApi();
    driver.openResult = nullptr;
    EXPECT_FALSE(OpenGpsDevice());
    // With no device on record, close succeeds without calling the driver.
    EXPECT_TRUE(CloseGpsDevice()) << "after a failed open";
    EXPECT_EQ(driver.closes, 0);

    driver.openResult = reinterpret_cast<void*>(0x5150);
    ASSERT_TRUE(OpenGpsDevice());
    EXPECT_TRUE(CloseGpsDevice());
    EXPECT_EQ(driver.closes, 1);
    EXPECT_EQ(driver.closedDevice, reinterpret_cast<void*>(0x5150));
    EXPECT_EQ(hGpsDevice, nullptr);
    // The first close cleared hGpsDevice, so the second has nothing to do and the close count
    // stays at 1.
    EXPECT_TRUE(CloseGpsDevice()) << "a second close";
    EXPECT_EQ(driver.closes, 1);
}

TEST_F(GpsApiBinding, RefusedCloseKeepsTheDeviceForTheNextTry)
{
    LoadGpsApi();
    ASSERT_TRUE(OpenGpsDevice());
    // Any result other than ERROR_SUCCESS refuses the close; the handle is kept so the next close
    // retries with the same device.
    driver.closeResult = 5;
    EXPECT_FALSE(CloseGpsDevice());
    EXPECT_EQ(hGpsDevice, reinterpret_cast<void*>(0x5150));
    driver.closeResult = gpsapi::ERROR_SUCCESS;
    EXPECT_TRUE(CloseGpsDevice());
    EXPECT_EQ(driver.closes, 2);
    EXPECT_EQ(driver.closedDevice, reinterpret_cast<void*>(0x5150));
    EXPECT_EQ(hGpsDevice, nullptr);
}

TEST_F(GpsApiBinding, PositionRequestUsesAFreshRecordAndTheFixedAge)
{
    LoadGpsApi();
    ASSERT_TRUE(OpenGpsDevice());
    // Filled with 0xAB so the zero count below can only pass when FakeGet really copied in a
    // record that the binding had zeroed.
    std::memset(&driver.received, 0xAB, sizeof driver.received);
    double lat = 0, lon = 0, head = 0, speed = 0;
    std::int32_t q = 7;
    ASSERT_TRUE(GetGpsPosition(lat, lon, head, speed, q));
    EXPECT_EQ(driver.getDevice, reinterpret_cast<void*>(0x5150));
    // The binding asks for a fix no older than 10000 and passes flags 0.
    EXPECT_EQ(driver.maxAge, 10000u);
    EXPECT_EQ(driver.getFlags, 0u);
    EXPECT_EQ(driver.received.dwVersion, 1u);
    EXPECT_EQ(driver.received.dwSize, 344u);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&driver.received);
    // Every byte after the 8 header bytes must be zero as handed over, so no leftover data reaches
    // the driver.
    EXPECT_EQ(std::count(bytes + 8, bytes + sizeof(GPS_POSITION), 0), static_cast<long>(sizeof(GPS_POSITION) - 8));
    EXPECT_EQ(lat, 45.4642);
    EXPECT_EQ(lon, 9.19);
    EXPECT_EQ(head, 90.5);
    EXPECT_EQ(speed, 10.0);
    // HDOP 4.0 from SetUp rates 30, replacing the 7 that q held.
    EXPECT_EQ(q, 30);
}

TEST_F(GpsApiBinding, FailedRequestWritesNothing)
{
    LoadGpsApi();
    ASSERT_TRUE(OpenGpsDevice());
    driver.getResult = gpsapi::ERROR_NOT_READY;
    // Sentinel values show that a failed request leaves every output as it was.
    double lat = -1, lon = -2, head = -3, speed = -4;
    std::int32_t q = -5;
    EXPECT_FALSE(GetGpsPosition(lat, lon, head, speed, q));
    EXPECT_EQ(lat, -1);
    EXPECT_EQ(lon, -2);
    EXPECT_EQ(head, -3);
    EXPECT_EQ(speed, -4);
    EXPECT_EQ(q, -5);
}

TEST_F(GpsApiBinding, PollWritesTheSharedStateInKmh)
{
    LoadGpsApi();
    ASSERT_TRUE(OpenGpsDevice());
    SetSharedValues();
    ASSERT_TRUE(PollGpsApi());
    EXPECT_EQ(CurLat, 45.4642);
    EXPECT_EQ(CurLon, 9.19);
    EXPECT_EQ(Heading, 90.5);
    // The driver's speed of 10.0 becomes 10 × 1.852 = 18.52; EXPECT_NEAR allows for rounding in
    // the product.
    EXPECT_NEAR(Speed, 18.52, 1e-9);
    EXPECT_EQ(FixQuality, 30);
}

TEST_F(GpsApiBinding, FailedOrFaultyPollLeavesAllFiveSharedValues)
{
    LoadGpsApi();
    ASSERT_TRUE(OpenGpsDevice());
    SetSharedValues();
    driver.getResult = gpsapi::ERROR_NOT_READY;
    EXPECT_FALSE(PollGpsApi());
    ExpectSharedValuesUnchanged();
    driver.getResult = gpsapi::ERROR_SUCCESS;
    // A throwing driver makes PollGpsApi return false instead of letting the exception out, and it
    // still writes nothing.
    driver.getThrows = true;
    EXPECT_FALSE(PollGpsApi());
    ExpectSharedValuesUnchanged();
}

// The driver hands its last fix out again until it is older than the maximum
// age; the poll tells a new fix from the same one by the fix time.
TEST_F(GpsApiBinding, TheSameFixHandedOutAgainStopsCountingAfterOneMorePoll)
{
    // 0xFFFFF000 is 4096 ms short of the 32-bit wrap. Fix 11 first comes at 4000 ms and is polled
    // again at 5500 ms, after the wrap, so its 1500 ms age is measured across it.
    platform::ScopedFakeClock clock(0xFFFFF000u);  // across the wrap of the tick count
    LoadGpsApi();
    ASSERT_TRUE(OpenGpsDevice());
    auto fixAt = [](std::uint16_t second) {
        driver.fill.stUTCTime = GPS_FIX_TIME{2024, 3, 0, 17, 12, 30, second, 0};
    };
    fixAt(10);
    struct Step {
        std::uint32_t advanceMs;
        int fixSecond;  // -1: the driver gives no fix time
        bool counts;
    };
    // Read together, a repeated fix time keeps counting while at most 1500 ms have passed since it
    // first came, then stops until the time changes.
    const Step steps[] = {
        {0, 10, true},      // a new fix
        {1000, 10, true},   // the same, one tick later: a tick between two fixes
        {1000, 10, false},  // the same, two ticks later: the receiver is silent
        {1000, 10, false},
        {1000, 11, true},   // it speaks again
        {1500, 11, true},   // up to one and a half ticks after it first came
        {1, 11, false},
        {0, -1, true},      // without a fix time nothing can be told: every fix counts
        {5000, -1, true},
        {0, 11, true},      // the time came back: news again
    };
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(n++);
        clock.clock.Advance(step.advanceMs);
        // A zeroed GPS_FIX_TIME is how the driver gives no fix time.
        if (step.fixSecond < 0)
            driver.fill.stUTCTime = GPS_FIX_TIME{};
        else
            fixAt(static_cast<std::uint16_t>(step.fixSecond));
        SetSharedValues();
        EXPECT_EQ(PollGpsApi(), step.counts);
        if (step.counts)
            EXPECT_EQ(CurLat, 45.4642);
        else
            ExpectSharedValuesUnchanged();
    }

    // A device opened afresh: its first fix is news even when it is the one
    // the last poll saw.
    clock.clock.Advance(5000);
    // The same fix, now 5000 ms older, no longer counts; reopening the device makes the binding
    // forget the last fix time, so it counts again.
    ASSERT_FALSE(PollGpsApi());
    ASSERT_TRUE(OpenGpsDevice());
    EXPECT_TRUE(PollGpsApi());
}

TEST_F(GpsApiBinding, HdopTableInSinglePrecision)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float hdop;
        std::int32_t quality;  // FixQuality comes in as 20
    };
    // Read from the cases: HDOP in (0, 1] rates 50, (1, 4) 40, [4, 7) 30, [7, 9) 20 and [9, 21)
    // 10. Zero, negatives, 21 and up, and both infinities rate 0, while NaN keeps the incoming 20.
    const Case cases[] = {
        {1.0f, 50},   {2.0f, 40},   {3.99f, 40},  {std::nextafter(4.0f, 0.0f), 40}, {4.0f, 30},
        {6.99f, 30},  {7.0f, 20},   {8.99f, 20},  {9.0f, 10},  {20.99f, 10},   {21.0f, 0},
        {500.0f, 0},  {inf, 0},     {0.0f, 0},    {-0.0f, 0},  {-1.0f, 0},     {-inf, 0},
        // The open ranges below 2: a better fix never rates lower.
        {0.5f, 50},   {std::nextafter(1.0f, 2.0f), 40}, {1.5f, 40},
        {nan, 20},
    };
    LoadGpsApi();
    ASSERT_TRUE(OpenGpsDevice());
    for (const Case& c : cases) {
        // Reset before each case so that the NaN case is judged against 20, not against the
        // previous case's result.
        FixQuality = 20;
        driver.fill.flHorizontalDilutionOfPrecision = c.hdop;
        ASSERT_TRUE(PollGpsApi());
        EXPECT_EQ(FixQuality, c.quality) << "HDOP " << c.hdop;
        // The same rating is checked through a poll and through FixQualityFromHdop directly, with
        // 20 as the current quality.
        EXPECT_EQ(FixQualityFromHdop(c.hdop, 20), c.quality) << "HDOP " << c.hdop;
    }
}

}  // namespace
