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
// A call also ends once it holds this many bytes. A receiver sending once a
// second never goes quiet for ReadQuietMs, so this is what ends its calls. Any
// 2048 bytes in a row hold one whole burst of up to 1 KiB (RMC, GGA, GSA and
// the GSV of a busy sky), wherever the call started; at 9600 baud the line
// carries at most 960 bytes a second, so a call lasts at least about 2 s.
inline constexpr std::size_t ReadSizeLimit = 2048;

// Opens the device `name` + ":" (for example "com7" opens "com7:") for itself
// alone. False, with no port, when it cannot be opened or the name is too long.
// An open port is not closed first: the caller does that.
bool OpenCOMPort(const std::string& name);

// Queue sizes, 9600 8N1, reads that return at once, DTR and RTS up, both
// queues emptied. Every step runs; true when the queues, the line settings and
// the timeouts were all accepted.
bool SetupCOMPort();

// Applies the baud rate with 8 data bits, no parity and one stop bit over the
// driver's current settings; every other setting stays as the driver had it.
bool SetCOMPortState(std::uint32_t baudRate, char parity, std::uint8_t dataBits, std::uint8_t stopBits);

// Collects what the receiver sends: returns once the line has been quiet for
// ReadQuietMs, once ReadSizeLimit bytes are in, or once the port fails or is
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
