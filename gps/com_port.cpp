#include "gps/com_port.h"

#include "platform/clock.h"
#include "platform/dynlib.h"

#include <array>

HANDLE hCOMPort = INVALID_HANDLE_VALUE;

namespace {

thread_local const std::function<void()>* passHook = nullptr;

bool PortOpen() { return hCOMPort != INVALID_HANDLE_VALUE; }

}  // namespace

ScopedReadPassHook::ScopedReadPassHook(std::function<void()> hook) : hook_(std::move(hook)), previous_(passHook)
{
    passHook = &hook_;
}

ScopedReadPassHook::~ScopedReadPassHook() { passHook = previous_; }

bool OpenCOMPort(const std::string& name)
{
    hCOMPort = INVALID_HANDLE_VALUE;
    try {
        const std::u16string device = platform::Widen(name + ":");
        if (device.size() + 1 > ComNameBufferUnits)
            return false;
        std::array<char16_t, ComNameBufferUnits> buffer{};
        device.copy(buffer.data(), device.size());
        hCOMPort = CreateFileW(buffer.data(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    } catch (...) {
        hCOMPort = INVALID_HANDLE_VALUE;
    }
    return PortOpen();
}

bool SetupCOMPort()
{
    const bool queues = SetupComm(hCOMPort, ComQueueSize, ComQueueSize);
    const bool state = SetCOMPortState(ComBaudRate, 'n', 8, 1);
    bool timeouts = false;
    try {
        COMMTIMEOUTS t;
        t.ReadIntervalTimeout = MAXDWORD;
        t.ReadTotalTimeoutMultiplier = 0;
        t.ReadTotalTimeoutConstant = 0;
        t.WriteTotalTimeoutMultiplier = 100;
        t.WriteTotalTimeoutConstant = 1000;
        timeouts = SetCommTimeouts(hCOMPort, &t);
        // Raising the lines powers some receivers; their answers do not matter.
        EscapeCommFunction(hCOMPort, SETDTR);
        EscapeCommFunction(hCOMPort, SETRTS);
        PurgeComm(hCOMPort, ComPurgeAll);
    } catch (...) {
        return false;
    }
    return queues && state && timeouts;
}

bool SetCOMPortState(std::uint32_t baudRate, char /*parity*/, std::uint8_t /*dataBits*/, std::uint8_t /*stopBits*/)
{
    try {
        DCB dcb;
        if (!GetCommState(hCOMPort, &dcb))
            return false;
        // The frame is always 8N1, the one format a GPS receiver speaks here.
        dcb.DCBlength = 28;
        dcb.BaudRate = baudRate;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        return SetCommState(hCOMPort, &dcb);
    } catch (...) {
        return false;
    }
}

std::string ReadCOMPort(bool* portFailed)
{
    std::string text;
    bool failed = true;  // until the call ends by its quiet period or size limit
    try {
        std::uint32_t t0 = GetTickCount();
        bool finished = false;
        char chunk[ReadChunkBytes];
        do {
            DCB dcb;
            // The state query notices a port that was closed or went away.
            if (!PortOpen() || !GetCommState(hCOMPort, &dcb))
                break;
            std::uint32_t got = 0;
            if (!ReadFile(hCOMPort, chunk, ReadChunkBytes, &got, nullptr))
                break;  // a failed read keeps what the earlier passes gave
            if (got > 0)
                t0 = GetTickCount();
            text.append(chunk, got);
            if (text.size() >= ReadSizeLimit)
                finished = true;
            // Unsigned difference: right across the wrap of the tick count.
            if (static_cast<std::uint32_t>(GetTickCount() - t0) >= ReadQuietMs)
                finished = true;
            Sleep(ReadPauseMs);
            if (passHook)
                (*passHook)();
        } while (!finished);
        failed = !finished;  // a break: the port failed or is gone
    } catch (...) {
        // Whatever went wrong ends the call with what it has.
    }
    if (portFailed)
        *portFailed = failed;
    return text;
}

void CloseCOMPort()
{
    if (!PortOpen())
        return;
    PurgeComm(hCOMPort, ComPurgeAll);
    CloseHandle(hCOMPort);
    hCOMPort = INVALID_HANDLE_VALUE;
}
