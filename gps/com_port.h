// The serial link to a GPS receiver: one port handle for the whole program,
// opened, set up and closed on the GUI thread, and read over and over by the
// reader thread. Nothing is ever written to the port.
#pragma once

#include "platform/serial_port.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The program's one port, or INVALID_HANDLE_VALUE for no port. Changed only on
// the GUI thread and only while the reader is outside ReadCOMPort.
extern HANDLE hCOMPort;

// Room for the device name in UTF-16, terminator included.
inline constexpr std::size_t ComNameBufferUnits = 80;
inline constexpr std::uint32_t ComQueueSize = 2048;
inline constexpr std::uint32_t ComBaudRate = 9600;
inline constexpr std::uint32_t ComPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
inline constexpr std::uint32_t ReadChunkBytes = 80;
inline constexpr std::uint32_t ReadPauseMs = 10;
// A call ends once the line has been quiet this long.
inline constexpr std::uint32_t ReadQuietMs = 1000;
// A call also ends at a size limit, chosen so that every burst of a receiver
// that sends one a second gets a text of its own, handed on as soon as the
// parser has what it reads of that burst: its RMC and its GSA, each whole (up
// to the '*' and the two checksum digits). The call ends once its text holds
// an RMC and a GSA that started in it and belong to the same burst. A burst
// starts where bytes come after the line was silent for ReadBurstGapMs; with
// no such silence seen between them, an RMC and a GSA count as one burst's. So
// the next call starts within the burst's rest or its silence and ends on the
// next burst's pair, whatever the order of the receiver's sentences.
// A receiver that sends no GSA still gets a text a cycle long: the call also
// ends at a limit that follows the receiver's cycle, the bytes from the start
// of one "$GPRMC" sentence to the start of the next, as last measured on the
// port now open. Let c be that cycle with an eighth more for bursts that grow
// a little (at least ReadMinCycleBytes, at most ReadSizeLimit / 2). The call
// ends once it holds c bytes after the first RMC that starts in it, or 2c
// bytes if no RMC has started in it. Before a cycle is known (a fresh port, or
// a receiver that sends no RMC) c is ReadSizeLimit / 2. ReadSizeLimit is the
// ceiling of any text.
inline constexpr std::size_t ReadSizeLimit = 2048;
inline constexpr std::size_t ReadMinCycleBytes = 96;  // a whole sentence (at most 82 bytes) and more
// Silence on the line that parts two bursts. A receiver sending once a second
// at 9600 baud is silent for hundreds of milliseconds between its bursts, and
// within a burst only for the odd few milliseconds of a USB or Bluetooth link.
inline constexpr std::uint32_t ReadBurstGapMs = 200;
// The longest one call lasts while the receiver sends an RMC at least once a
// second (the GSA-less case bounds it): up to a second until the first RMC
// starts, then the cycle and its eighth (or two cycles and a quarter without
// an RMC), and the last pass. A receiver that falls silent ends the call
// ReadQuietMs after its last byte.
inline constexpr std::uint32_t LongestReadMs = 2 * (1000 + 1000 / 8) + 2 * ReadPauseMs;

// Opens the device `name` + ":" (for example "com7" opens "com7:") for itself
// alone. False, with no port, when it cannot be opened or the name is too long.
// An open port is not closed first: the caller does that. What was learnt of
// the earlier receiver's cycle is forgotten.
bool OpenCOMPort(const std::string& name);

// Queue sizes, 9600 8N1, reads that return at once, DTR and RTS up, both
// queues emptied. Every step runs; true when the queues, the line settings and
// the timeouts were all accepted.
bool SetupCOMPort();

// Applies the baud rate with 8 data bits, no parity and one stop bit over the
// driver's current settings; every other setting stays as the driver had it.
bool SetCOMPortState(std::uint32_t baudRate, char parity, std::uint8_t dataBits, std::uint8_t stopBits);

// Collects what the receiver sends: returns once the line has been quiet for
// ReadQuietMs, once the size limit (above) is reached, or once the port fails or is
// gone, with the bytes collected so far, unchanged (CR, LF, NUL included).
// `portFailed`, when given, tells whether the call ended because there was no
// usable port (none open, its state could not be read, or a read failed):
// such a call returns at once, so a caller that loops must pause after it.
std::string ReadCOMPort(bool* portFailed = nullptr);

// Empties the queues and closes the port, if one is open; never fails.
void CloseCOMPort();

// A function that ReadCOMPort calls after the pause at the end of each pass,
// when it runs on the thread that installed it (the reader parks there when it
// is asked to pause). Calls on any other thread pass no such point.
class ScopedReadPassHook {
public:
    explicit ScopedReadPassHook(std::function<void()> hook);
    ~ScopedReadPassHook();
    ScopedReadPassHook(const ScopedReadPassHook&) = delete;
    ScopedReadPassHook& operator=(const ScopedReadPassHook&) = delete;

private:
    std::function<void()> hook_;
    const std::function<void()>* previous_;
};
