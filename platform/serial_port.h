// The serial port operations the program calls, under the names it calls them
// by, with small records of our own for the line settings and the timeouts.
//
// A device name "comN:" (N a decimal number up to 255, "com" in any case) is
// resolved by one rule: "<program folder>/dev/comN" when that exists (a link to
// any tty, such as /dev/ttyACM0 or a simulator's pseudo-terminal), otherwise
// /dev/ttyS(N-1). Any other name cannot be opened.
//
// Everything goes through a replaceable SerialPorts service: the Linux one works
// on termios ttys; FakeSerialPorts (fake_serial_ports.h) replays a script for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using HANDLE = void*;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

// CreateFileW arguments.
inline constexpr std::uint32_t GENERIC_READ = 0x80000000u;
inline constexpr std::uint32_t GENERIC_WRITE = 0x40000000u;
inline constexpr std::uint32_t OPEN_EXISTING = 3;
inline constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;

inline constexpr std::uint32_t MAXDWORD = 0xFFFFFFFFu;

// Line settings. The program reads the record, changes the frame format and
// writes it back, so every other field travels through unchanged.
inline constexpr std::uint8_t NOPARITY = 0;
inline constexpr std::uint8_t ODDPARITY = 1;
inline constexpr std::uint8_t EVENPARITY = 2;
inline constexpr std::uint8_t MARKPARITY = 3;
inline constexpr std::uint8_t SPACEPARITY = 4;
inline constexpr std::uint8_t ONESTOPBIT = 0;
inline constexpr std::uint8_t ONE5STOPBITS = 1;
inline constexpr std::uint8_t TWOSTOPBITS = 2;
inline constexpr std::uint8_t RTS_CONTROL_DISABLE = 0;
inline constexpr std::uint8_t RTS_CONTROL_ENABLE = 1;
inline constexpr std::uint8_t RTS_CONTROL_HANDSHAKE = 2;

struct DCB {
    std::uint32_t DCBlength = 0;  // the record's size on the device, 28
    std::uint32_t BaudRate = 0;
    bool fParity = false;         // check parity of received bytes
    bool fOutxCtsFlow = false;    // hardware flow control
    std::uint8_t fRtsControl = RTS_CONTROL_DISABLE;
    bool fOutX = false;           // XON/XOFF on output
    bool fInX = false;            // XON/XOFF on input
    std::uint8_t ByteSize = 8;
    std::uint8_t Parity = NOPARITY;
    std::uint8_t StopBits = ONESTOPBIT;
    char XonChar = 0x11;
    char XoffChar = 0x13;
};

struct COMMTIMEOUTS {
    std::uint32_t ReadIntervalTimeout = 0;
    std::uint32_t ReadTotalTimeoutMultiplier = 0;
    std::uint32_t ReadTotalTimeoutConstant = 0;
    std::uint32_t WriteTotalTimeoutMultiplier = 0;
    std::uint32_t WriteTotalTimeoutConstant = 0;
};

// EscapeCommFunction codes.
inline constexpr std::uint32_t SETRTS = 3;
inline constexpr std::uint32_t CLRRTS = 4;
inline constexpr std::uint32_t SETDTR = 5;
inline constexpr std::uint32_t CLRDTR = 6;

// PurgeComm flags.
inline constexpr std::uint32_t PURGE_TXABORT = 0x0001;
inline constexpr std::uint32_t PURGE_RXABORT = 0x0002;
inline constexpr std::uint32_t PURGE_TXCLEAR = 0x0004;
inline constexpr std::uint32_t PURGE_RXCLEAR = 0x0008;

namespace platform {

// The serial device service. Every operation returns false (or
// INVALID_HANDLE_VALUE) on failure, including for a handle that is not open.
class SerialPorts {
public:
    virtual ~SerialPorts() = default;
    // shareMode 0 asks for the device alone: it fails while anybody holds it.
    virtual HANDLE Open(const std::u16string& name, std::uint32_t access, std::uint32_t shareMode,
                        std::uint32_t creation) = 0;
    virtual bool Close(HANDLE h) = 0;
    virtual bool SetupComm(HANDLE h, std::uint32_t inQueue, std::uint32_t outQueue) = 0;
    virtual bool GetCommState(HANDLE h, DCB& dcb) = 0;
    virtual bool SetCommState(HANDLE h, const DCB& dcb) = 0;
    virtual bool GetCommTimeouts(HANDLE h, COMMTIMEOUTS& t) = 0;
    virtual bool SetCommTimeouts(HANDLE h, const COMMTIMEOUTS& t) = 0;
    virtual bool EscapeCommFunction(HANDLE h, std::uint32_t func) = 0;
    virtual bool PurgeComm(HANDLE h, std::uint32_t flags) = 0;
    // Never waits: gives what has arrived, possibly nothing.
    virtual bool ReadFile(HANDLE h, void* buffer, std::uint32_t toRead, std::uint32_t& read) = 0;
};

// The device a "comN:" name stands for, or "" when the name is not of that form
// (see the rule at the top of this file). Reads the file system, opens nothing.
std::string SerialDevicePath(const std::u16string& name);

// termios ttys. The open is exclusive (TIOCEXCL and a flock held while open),
// also against other processes; the line is raw 8N1 by default and reads never
// block. A device that hangs up (unplugged, pseudo-terminal master closed) makes
// GetCommState and ReadFile fail from then on.
class LinuxSerialPorts final : public SerialPorts {
public:
    LinuxSerialPorts() = default;
    ~LinuxSerialPorts() override;
    LinuxSerialPorts(const LinuxSerialPorts&) = delete;
    LinuxSerialPorts& operator=(const LinuxSerialPorts&) = delete;

    HANDLE Open(const std::u16string& name, std::uint32_t access, std::uint32_t shareMode,
                std::uint32_t creation) override;
    bool Close(HANDLE h) override;
    bool SetupComm(HANDLE h, std::uint32_t inQueue, std::uint32_t outQueue) override;
    bool GetCommState(HANDLE h, DCB& dcb) override;
    bool SetCommState(HANDLE h, const DCB& dcb) override;
    bool GetCommTimeouts(HANDLE h, COMMTIMEOUTS& t) override;
    bool SetCommTimeouts(HANDLE h, const COMMTIMEOUTS& t) override;
    bool EscapeCommFunction(HANDLE h, std::uint32_t func) override;
    bool PurgeComm(HANDLE h, std::uint32_t flags) override;
    bool ReadFile(HANDLE h, void* buffer, std::uint32_t toRead, std::uint32_t& read) override;

private:
    struct Port {
        int fd = -1;
        COMMTIMEOUTS timeouts;
    };
    Port* Find(HANDLE h);  // with lock_ held

    std::mutex lock_;  // the table; operations on a port never block, so they run under it
    std::map<std::uintptr_t, Port> ports_;
    std::uintptr_t next_ = 1;
};

SerialPorts& CurrentSerialPorts();
// Installs a service (nullptr goes back to the Linux one). Not while a port is in use.
void SetSerialPorts(SerialPorts* ports);

}  // namespace platform

// The operations under the names the program calls them by. `name` is a
// terminated UTF-16 text; the unused arguments of the device's calls (security
// attributes, template file, overlapped record) must be null.
HANDLE CreateFileW(const char16_t* name, std::uint32_t access, std::uint32_t shareMode,
                   const void* securityAttributes, std::uint32_t creation, std::uint32_t flags,
                   HANDLE templateFile);
bool CloseHandle(HANDLE h);
bool SetupComm(HANDLE h, std::uint32_t inQueue, std::uint32_t outQueue);
bool GetCommState(HANDLE h, DCB* dcb);
bool SetCommState(HANDLE h, const DCB* dcb);
bool GetCommTimeouts(HANDLE h, COMMTIMEOUTS* timeouts);
bool SetCommTimeouts(HANDLE h, const COMMTIMEOUTS* timeouts);
bool EscapeCommFunction(HANDLE h, std::uint32_t func);
bool PurgeComm(HANDLE h, std::uint32_t flags);
bool ReadFile(HANDLE h, void* buffer, std::uint32_t toRead, std::uint32_t* read, void* overlapped);
