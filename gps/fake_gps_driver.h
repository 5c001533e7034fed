// A GPS driver library for tests: "gpsapi.dll" served from memory through the
// module loader, with the three entry points scripted and their calls counted.
#pragma once

#include "gps/gps_api.h"
#include "gps/gps_position.h"
#include "platform/dynlib.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

namespace gpsfake {

class FakeGpsDriver;
inline FakeGpsDriver* current = nullptr;

// While it lives, LoadGpsApi loads this fake instead of a file. The binding's
// state starts unloaded and is put back to unloaded at the end, together with
// the end-of-program chain as it was.
class FakeGpsDriver final : public platform::ModuleLoader {
public:
    // What the library does.
    bool present = true;  // false: the library is missing
    void* openResult = reinterpret_cast<void*>(0x5150);  // null: the open is refused
    std::uint32_t closeResult = gpsapi::ERROR_SUCCESS;
    bool closeThrows = false;
    std::function<void()> whileClosing;  // runs inside each close, before its answer
    std::uint32_t getResult = gpsapi::ERROR_SUCCESS;
    GPS_POSITION fill{};  // what a successful read copies into the record (from byte 8 on)
    std::function<void()> beforeGet;  // runs at each read, before fill is copied (may change fill)

    // What it was asked.
    int opens = 0;
    int closes = 0;
    int gets = 0;

    FakeGpsDriver()
    {
        savedExitProc_ = ExitProc;
        ResetBinding();
        current = this;
        platform::SetModuleLoader(this);
    }
    ~FakeGpsDriver() override
    {
        platform::SetModuleLoader(nullptr);
        current = nullptr;
        ResetBinding();
        ExitProc = savedExitProc_;
    }
    FakeGpsDriver(const FakeGpsDriver&) = delete;
    FakeGpsDriver& operator=(const FakeGpsDriver&) = delete;

    // A fix to hand out: position, speed in knots, course, HDOP.
    void Fix(double latitude, double longitude, float knots, float course, float hdop)
    {
        fill.dblLatitude = latitude;
        fill.dblLongitude = longitude;
        fill.flSpeed = knots;
        fill.flHeading = course;
        fill.flHorizontalDilutionOfPrecision = hdop;
    }
    int Calls() const { return opens + closes + gets; }

    HMODULE Load(const std::u16string&) override { return present ? kHandle : 0; }
    FARPROC Symbol(HMODULE module, const std::u16string& name) override
    {
        if (module != kHandle)
            return nullptr;
        if (name == u"GPSOpenDevice")
            return reinterpret_cast<FARPROC>(&Open);
        if (name == u"GPSCloseDevice")
            return reinterpret_cast<FARPROC>(&Close);
        if (name == u"GPSGetPosition")
            return reinterpret_cast<FARPROC>(&Get);
        return nullptr;
    }
    bool Free(HMODULE) override { return true; }

private:
    static constexpr HMODULE kHandle = 0x7000;

    static void ResetBinding()
    {
        GpsApiLoaded = false;
        hGpsApiLib = 0;
        hGpsDevice = nullptr;
        GpsApiSavedExitProc = nullptr;
    }
    static void* Open(void*, void*, const char16_t*, std::uint32_t)
    {
        ++current->opens;
        return current->openResult;
    }
    static std::uint32_t Close(void*)
    {
        ++current->closes;
        if (current->whileClosing)
            current->whileClosing();
        if (current->closeThrows)
            throw std::runtime_error("driver fault while closing");
        return current->closeResult;
    }
    static std::uint32_t Get(void*, GPS_POSITION* position, std::uint32_t, std::uint32_t)
    {
        ++current->gets;
        if (current->beforeGet)
            current->beforeGet();
        if (current->getResult == gpsapi::ERROR_SUCCESS) {
            const auto* from = reinterpret_cast<const unsigned char*>(&current->fill);
            std::memcpy(reinterpret_cast<unsigned char*>(position) + 8, from + 8, sizeof *position - 8);
        }
        return current->getResult;
    }

    TExitProc savedExitProc_ = nullptr;
};

}  // namespace gpsfake
