#include "gps/com_port.h"

#include "platform/clock.h"
#include "platform/utf16.h"

#include <algorithm>
#include <array>
#include <vector>

HANDLE hCOMPort = INVALID_HANDLE_VALUE;

namespace {

thread_local const std::function<void()>* passHook = nullptr;

bool PortOpen() { return hCOMPort != INVALID_HANDLE_VALUE; }

constexpr char RmcMarker[] = "$GPRMC";
constexpr std::size_t RmcMarkerSize = sizeof RmcMarker - 1;

// What the link has learnt of the receiver on the open port. Like hCOMPort it
// is reset on the GUI thread only while the reader is outside ReadCOMPort,
// and otherwise used by ReadCOMPort alone.
struct CycleWatch {
    std::string carry;          // the last bytes seen, for a marker cut between two reads
    std::uint64_t seen = 0;     // bytes received since the open
    std::uint64_t lastRmc = 0;  // where the last RMC started, counted as `seen`
    bool rmcSeen = false;
    std::size_t cycle = 0;      // bytes from one RMC start to the next; 0 while unknown
    bool bytesSeen = false;
    std::uint32_t lastBytesAt = 0;  // tick of the last pass that received bytes
};
CycleWatch watch;

// Takes note of the bytes a pass appended to the text at `at`; `firstRmc`
// becomes where the first RMC that starts in this call's text starts.
void Watch(const char* bytes, std::size_t count, std::size_t at, std::size_t& firstRmc)
{
    const std::string window = watch.carry + std::string(bytes, count);
    const std::size_t carried = watch.carry.size();
    for (std::size_t pos = window.find(RmcMarker); pos != std::string::npos; pos = window.find(RmcMarker, pos + 1)) {
        const std::uint64_t start = watch.seen - carried + pos;
        if (watch.rmcSeen)
            watch.cycle = static_cast<std::size_t>(std::min<std::uint64_t>(start - watch.lastRmc, ReadSizeLimit));
        watch.lastRmc = start;
        watch.rmcSeen = true;
        // A marker begun in an earlier call belongs to that call's text.
        if (firstRmc == std::string::npos && at + pos >= carried)
            firstRmc = at + pos - carried;
    }
    watch.seen += count;
    watch.carry = window.substr(window.size() - std::min(window.size(), RmcMarkerSize - 1));
}

// The size at which this call ends when no burst has ended it (see ReadSizeLimit).
std::size_t SizeLimit(std::size_t firstRmc)
{
    std::size_t cycle = ReadSizeLimit / 2;
    if (watch.cycle > 0)
        cycle = std::clamp(watch.cycle + watch.cycle / 8, ReadMinCycleBytes, ReadSizeLimit / 2);
    if (firstRmc == std::string::npos)
        return 2 * cycle;
    return std::min(2 * cycle, firstRmc + cycle);
}

// Where the sentence starting at `at` has arrived whole, as the parser cuts it:
// its '*' and the two characters after it. A line end or another sentence
// before any '*' also closes it (a damaged sentence, whole as it will ever be).
// npos while more of it is to come.
std::size_t SentenceEnd(const std::string& text, std::size_t at)
{
    const std::size_t stop = text.find_first_of("*\r\n$", at + 1);
    if (stop == std::string::npos)
        return std::string::npos;
    if (text[stop] != '*')
        return stop;
    return stop + 3 <= text.size() ? stop + 3 : std::string::npos;
}

// The sentences of one kind that started in this call's text and arrived whole,
// by where they start.
std::vector<std::size_t> WholeSentences(const std::string& text, const char* tag)
{
    std::vector<std::size_t> starts;
    for (std::size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1))
        if (SentenceEnd(text, at) != std::string::npos)
            starts.push_back(at);
    return starts;
}

// Whether the text holds an RMC and a GSA of one burst, both whole; burst
// starts are where bytes came after a silence (in ascending order).
bool HoldsRmcAndGsaOfOneBurst(const std::string& text, const std::vector<std::size_t>& burstStarts)
{
    const std::vector<std::size_t> rmcs = WholeSentences(text, "$GPRMC");
    if (rmcs.empty())
        return false;
    const std::vector<std::size_t> gsas = WholeSentences(text, "$GPGSA");
    for (const std::size_t rmc : rmcs)
        for (const std::size_t gsa : gsas) {
            const auto [from, to] = std::minmax(rmc, gsa);
            const auto start = std::upper_bound(burstStarts.begin(), burstStarts.end(), from);
            if (start == burstStarts.end() || *start > to)
                return true;
        }
    return false;
}

}  // namespace

ScopedReadPassHook::ScopedReadPassHook(std::function<void()> hook) : hook_(std::move(hook)), previous_(passHook)
{
    passHook = &hook_;
}

ScopedReadPassHook::~ScopedReadPassHook() { passHook = previous_; }

bool OpenCOMPort(const std::string& name)
{
    hCOMPort = INVALID_HANDLE_VALUE;
    watch = CycleWatch{};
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
        std::size_t firstRmc = std::string::npos;
        std::vector<std::size_t> burstStarts;  // where bytes came after a silence
        do {
            DCB dcb;
            // The state query notices a port that was closed or went away.
            if (!PortOpen() || !GetCommState(hCOMPort, &dcb))
                break;
            std::uint32_t got = 0;
            if (!ReadFile(hCOMPort, chunk, ReadChunkBytes, &got, nullptr))
                break;  // a failed read keeps what the earlier passes gave
            if (got > 0) {
                t0 = GetTickCount();
                if (watch.bytesSeen && static_cast<std::uint32_t>(t0 - watch.lastBytesAt) >= ReadBurstGapMs)
                    burstStarts.push_back(text.size());
                watch.bytesSeen = true;
                watch.lastBytesAt = t0;
            }
            Watch(chunk, got, text.size(), firstRmc);
            text.append(chunk, got);
            if (text.size() >= SizeLimit(firstRmc))
                finished = true;
            // A burst's RMC and GSA are in: hand them on now, before the next burst begins.
            if (got > 0 && HoldsRmcAndGsaOfOneBurst(text, burstStarts))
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
