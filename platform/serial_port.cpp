/*
 * Provides the serial port calls the program makes in the Windows manner, on top of Linux ttys.
 * The free functions at the end check their pointer arguments and pass each call to
 * CurrentSerialPorts. That is the service installed through SetSerialPorts, or else a built-in
 * LinuxSerialPorts. The Linux service hands out handles that are numbers keyed in ports_, each
 * tied to an open tty descriptor and its kept timeouts, and every method takes lock_ before it
 * looks up a handle. Port names become device paths through SerialDevicePath, DCB settings become
 * termios flags and back, and reads never wait.
 */
#include "platform/serial_port.h"

#include "platform/program_folder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

// ParseComName refuses any COM number above this, and it also takes at most three digits.
constexpr std::uint32_t LargestPortNumber = 255;
// The tty line discipline's input buffer; queue sizes beyond it cannot be given.
constexpr std::uint32_t TtyBufferSize = 4096;
// GetCommState reports this value in DCBlength.
constexpr std::uint32_t DcbSize = 28;

struct BaudEntry {
    std::uint32_t rate;
    speed_t speed;
};
// SetCommState accepts only these rates. A tty set to any other speed is reported by RateFor with
// rate 0.
constexpr BaudEntry BaudTable[] = {
    {110, B110},     {300, B300},       {600, B600},       {1200, B1200},   {2400, B2400},
    {4800, B4800},   {9600, B9600},     {19200, B19200},   {38400, B38400}, {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

bool SpeedFor(std::uint32_t rate, speed_t& speed)
{
    for (const auto& e : BaudTable)
        if (e.rate == rate) {
            speed = e.speed;
            return true;
        }
    return false;
}

std::uint32_t RateFor(speed_t speed)
{
    for (const auto& e : BaudTable)
        if (e.speed == speed)
            return e.rate;
    return 0;
}

// These are the only timeouts SetCommTimeouts takes: an interval of MAXDWORD with both total read
// parts zero, the setting that asks a read to return at once with what has arrived.
bool IsReadAtOnce(const COMMTIMEOUTS& t)
{
    return t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
           t.ReadTotalTimeoutConstant == 0;
}

// The port number of a "comN:" name, or 0 with false.
bool ParseComName(const std::u16string& name, std::uint32_t& number)
{
    // The name needs at least "com", one digit and ':', so "COM3:" passes while "com:" and "COM3"
    // do not.
    if (name.size() < 5 || name.back() != u':')
        return false;
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    if (lower(name[0]) != u'c' || lower(name[1]) != u'o' || lower(name[2]) != u'm')
        return false;
    // These are the characters between "com" and the ':': "COM12:" gives "12".
    const std::u16string digits = name.substr(3, name.size() - 4);
    // Three digits at most keep n small before the range check. "com0:" parses as 0.
    if (digits.empty() || digits.size() > 3)
        return false;
    std::uint32_t n = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9')
            return false;
        n = n * 10 + std::uint32_t(c - u'0');
    }
    if (n > LargestPortNumber)
        return false;
    number = n;
    return true;
}

// Null until SetSerialPorts installs a service. It is atomic so that installing and looking up may
// happen on different threads.
std::atomic<SerialPorts*> installed{nullptr};

}  // namespace

// A name outside the "comN:" form gives "". An entry dev/comN in the program folder takes
// precedence, and lstat counts a link even when its target is absent, so the open then fails
// instead of falling back to a system device. Otherwise COM1 maps to /dev/ttyS0 and COM3 to
// /dev/ttyS2, and COM0 has no default.
std::string SerialDevicePath(const std::u16string& name)
{
    std::uint32_t n = 0;
    if (!ParseComName(name, n))
        return {};
    const std::string link = ExecutableFolder() + "dev/com" + std::to_string(n);
    struct stat st{};
    if (lstat(link.c_str(), &st) == 0)
        return link;
    if (n == 0)
        return {};
    return "/dev/ttyS" + std::to_string(n - 1);
}

// ---- Linux ------------------------------------------------------------------

LinuxSerialPorts::~LinuxSerialPorts()
{
    // Ports still open when the service ends are released the way Close releases them: exclusive
    // use dropped, descriptor closed.
    for (auto& [id, port] : ports_) {
        ioctl(port.fd, TIOCNXCL);
        close(port.fd);
    }
}

LinuxSerialPorts::Port* LinuxSerialPorts::Find(HANDLE h)
{
    const auto it = ports_.find(reinterpret_cast<std::uintptr_t>(h));
    return it == ports_.end() ? nullptr : &it->second;
}

HANDLE LinuxSerialPorts::Open(const std::u16string& name, std::uint32_t access, std::uint32_t shareMode,
                              std::uint32_t creation)
{
    // Only opening an existing device is supported, with read access, write access or both. Any
    // other creation mode, or an access with neither flag, gives INVALID_HANDLE_VALUE.
    if (creation != OPEN_EXISTING || !(access & (GENERIC_READ | GENERIC_WRITE)))
        return INVALID_HANDLE_VALUE;
    const std::string path = SerialDevicePath(name);
    if (path.empty())
        return INVALID_HANDLE_VALUE;
    // O_NOCTTY keeps the port from becoming the process's controlling terminal. O_NONBLOCK keeps
    // the open from waiting on the modem lines and makes a read with no data fail with EAGAIN
    // instead of waiting.
    int flags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
    if ((access & GENERIC_READ) && (access & GENERIC_WRITE))
        flags |= O_RDWR;
    else
        flags |= (access & GENERIC_READ) ? O_RDONLY : O_WRONLY;
    const int fd = open(path.c_str(), flags);
    if (fd < 0)
        return INVALID_HANDLE_VALUE;
    termios tio{};
    // A path that is not a terminal, such as a plain file put at dev/comN, is refused.
    if (!isatty(fd) || tcgetattr(fd, &tio) != 0) {
        close(fd);
        return INVALID_HANDLE_VALUE;
    }
    // A share mode of 0 asks for the device alone; any other share mode opens it without a lock.
    if (shareMode == 0) {
        // The flock keeps out every other opener that asks for the device alone,
        // root included; TIOCEXCL keeps out everybody else who is not root.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
            close(fd);
            return INVALID_HANDLE_VALUE;
        }
    }
    // Raw 8N1 with reads that return at once, until the program sets its own.
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &tio);

    std::lock_guard<std::mutex> guard(lock_);
    // A handle is the port's number in ports_, taken from next_, and not the descriptor itself, so
    // a handle that was closed finds no entry.
    const std::uintptr_t id = next_++;
    Port port;
    port.fd = fd;
    // A new port starts with reads that return at once, the only read setting that SetCommTimeouts
    // accepts.
    port.timeouts.ReadIntervalTimeout = MAXDWORD;
    ports_.emplace(id, port);
    return reinterpret_cast<HANDLE>(id);
}

// The entry is removed under the lock, but the descriptor is closed outside it. A handle closed
// twice gives false the second time.
bool LinuxSerialPorts::Close(HANDLE h)
{
    int fd = -1;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const auto it = ports_.find(reinterpret_cast<std::uintptr_t>(h));
        if (it == ports_.end())
            return false;
        fd = it->second.fd;
        ports_.erase(it);
    }
    ioctl(fd, TIOCNXCL);
    return close(fd) == 0;  // also drops the flock
}

bool LinuxSerialPorts::SetupComm(HANDLE h, std::uint32_t inQueue, std::uint32_t outQueue)
{
    std::lock_guard<std::mutex> guard(lock_);
    // The kernel's buffers have a fixed size; a request they cover is met.
    return Find(h) && inQueue <= TtyBufferSize && outQueue <= TtyBufferSize;
}

bool LinuxSerialPorts::GetCommState(HANDLE h, DCB& dcb)
{
    std::lock_guard<std::mutex> guard(lock_);
    const Port* port = Find(h);
    termios tio{};
    // A hung-up tty refuses every termios request, so a device that went away
    // shows here.
    if (!port || tcgetattr(port->fd, &tio) != 0)
        return false;
    dcb.DCBlength = DcbSize;
    // A speed outside BaudTable gives 0.
    dcb.BaudRate = RateFor(cfgetospeed(&tio));
    switch (tio.c_cflag & CSIZE) {
    case CS5: dcb.ByteSize = 5; break;
    case CS6: dcb.ByteSize = 6; break;
    case CS7: dcb.ByteSize = 7; break;
    // CS8, and any other size value, report 8.
    default: dcb.ByteSize = 8; break;
    }
    // CMSPAR with PARODD means mark parity and CMSPAR without it means space parity, the same
    // pairs SetCommState sets.
    if (!(tio.c_cflag & PARENB))
        dcb.Parity = NOPARITY;
    else if (tio.c_cflag & CMSPAR)
        dcb.Parity = (tio.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
    else
        dcb.Parity = (tio.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
    dcb.StopBits = (tio.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fParity = (tio.c_iflag & INPCK) != 0;
    dcb.fOutxCtsFlow = (tio.c_cflag & CRTSCTS) != 0;
    // With CTS flow, RTS is reported as handshake; otherwise it is reported as enabled.
    dcb.fRtsControl = dcb.fOutxCtsFlow ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb.fOutX = (tio.c_iflag & IXON) != 0;
    dcb.fInX = (tio.c_iflag & IXOFF) != 0;
    dcb.XonChar = static_cast<char>(tio.c_cc[VSTART]);
    dcb.XoffChar = static_cast<char>(tio.c_cc[VSTOP]);
    return true;
}

bool LinuxSerialPorts::SetCommState(HANDLE h, const DCB& dcb)
{
    std::lock_guard<std::mutex> guard(lock_);
    const Port* port = Find(h);
    termios tio{};
    if (!port || tcgetattr(port->fd, &tio) != 0)
        return false;
    speed_t speed{};
    // Every field is checked before the tty is changed, so a refused DCB leaves the settings as
    // they were: 14400 baud is not in BaudTable and gives false.
    if (!SpeedFor(dcb.BaudRate, speed))
        return false;
    tcflag_t size = 0;
    switch (dcb.ByteSize) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return false;
    }
    tcflag_t parity = 0;
    switch (dcb.Parity) {
    case NOPARITY: break;
    case ODDPARITY: parity = PARENB | PARODD; break;
    case EVENPARITY: parity = PARENB; break;
    case MARKPARITY: parity = PARENB | CMSPAR | PARODD; break;
    case SPACEPARITY: parity = PARENB | CMSPAR; break;
    default: return false;
    }
    // ONE5STOPBITS is accepted and set as CSTOPB.
    if (dcb.StopBits != ONESTOPBIT && dcb.StopBits != TWOSTOPBITS && dcb.StopBits != ONE5STOPBITS)
        return false;

    // Raw bytes: no echo, no canonical lines, no translation; the reads' own
    // timing comes from the timeouts (reads return at once).
    cfmakeraw(&tio);
    // cfmakeraw sets CS8 and clears PARENB but leaves CSTOPB, CMSPAR, PARODD and CRTSCTS alone.
    // Every flag the DCB decides is therefore cleared here before the DCB's own flags are set.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= size | parity | CLOCAL | CREAD;
    if (dcb.StopBits != ONESTOPBIT)
        tio.c_cflag |= CSTOPB;  // 1.5 stop bits is what two mean with 5 data bits
    // Either CTS flow or RTS handshake turns on CRTSCTS, which governs both lines together.
    if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE)
        tio.c_cflag |= CRTSCTS;
    tio.c_iflag &= ~(INPCK | IXON | IXOFF);
    if (dcb.fParity)
        tio.c_iflag |= INPCK;
    if (dcb.fOutX)
        tio.c_iflag |= IXON;
    if (dcb.fInX)
        tio.c_iflag |= IXOFF;
    tio.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
    tio.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    // The input speed and the output speed are always set alike.
    if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0)
        return false;
    // TCSANOW applies the settings at once, without waiting for queued output to drain.
    return tcsetattr(port->fd, TCSANOW, &tio) == 0;
}

bool LinuxSerialPorts::GetCommTimeouts(HANDLE h, COMMTIMEOUTS& t)
{
    std::lock_guard<std::mutex> guard(lock_);
    const Port* port = Find(h);
    if (!port)
        return false;
    t = port->timeouts;
    return true;
}

bool LinuxSerialPorts::SetCommTimeouts(HANDLE h, const COMMTIMEOUTS& t)
{
    std::lock_guard<std::mutex> guard(lock_);
    Port* port = Find(h);
    // Reads here always return at once with what has arrived; a port asked to
    // wait in its reads would not do what the caller expects, so it refuses.
    if (!port || !IsReadAtOnce(t))
        return false;
    port->timeouts = t;  // nothing is ever written, so the write limits are only kept
    return true;
}

bool LinuxSerialPorts::EscapeCommFunction(HANDLE h, std::uint32_t func)
{
    std::lock_guard<std::mutex> guard(lock_);
    const Port* port = Find(h);
    if (!port)
        return false;
    int bits = 0;
    unsigned long request = 0;
    // Only DTR and RTS are handled: TIOCMBIS raises the chosen line and TIOCMBIC lowers it. Any
    // other function gives false.
    switch (func) {
    case SETDTR: bits = TIOCM_DTR; request = TIOCMBIS; break;
    case CLRDTR: bits = TIOCM_DTR; request = TIOCMBIC; break;
    case SETRTS: bits = TIOCM_RTS; request = TIOCMBIS; break;
    case CLRRTS: bits = TIOCM_RTS; request = TIOCMBIC; break;
    default: return false;
    }
    // Pseudo-terminals have no modem lines and refuse; the caller does not mind.
    return ioctl(port->fd, request, &bits) == 0;
}

bool LinuxSerialPorts::PurgeComm(HANDLE h, std::uint32_t flags)
{
    std::lock_guard<std::mutex> guard(lock_);
    const Port* port = Find(h);
    if (!port)
        return false;
    // Abort and clear flags are treated alike. For example, PURGE_RXCLEAR | PURGE_TXABORT flushes
    // both queues with TCIOFLUSH.
    const bool rx = flags & (PURGE_RXABORT | PURGE_RXCLEAR);
    const bool tx = flags & (PURGE_TXABORT | PURGE_TXCLEAR);
    // With no purge flag, nothing is done and the call succeeds.
    if (!rx && !tx)
        return true;
    return tcflush(port->fd, rx && tx ? TCIOFLUSH : rx ? TCIFLUSH : TCOFLUSH) == 0;
}

bool LinuxSerialPorts::ReadFile(HANDLE h, void* buffer, std::uint32_t toRead, std::uint32_t& read)
{
    // read is cleared first, so every return, true or false, that reads nothing reports zero
    // bytes.
    read = 0;
    std::lock_guard<std::mutex> guard(lock_);
    const Port* port = Find(h);
    if (!port || (toRead > 0 && !buffer))
        return false;
    // A zero-byte read succeeds without touching the device, and only then may the buffer be null.
    if (toRead == 0)
        return true;
    const ssize_t n = ::read(port->fd, buffer, toRead);
    if (n > 0) {
        read = static_cast<std::uint32_t>(n);
        return true;
    }
    // EAGAIN (nothing has arrived on the non-blocking descriptor) and EINTR count as success with
    // zero bytes; any other error fails.
    if (n < 0)
        return errno == EAGAIN || errno == EINTR;
    // Nothing: either nothing has arrived or the line hung up. Only poll tells.
    pollfd p{port->fd, POLLIN, 0};
    if (poll(&p, 1, 0) < 0)
        return errno == EINTR;
    // A poll with timeout 0 only reports the line's state. A hang-up or an error turns the empty
    // read into false, so the caller can tell that the device has gone.
    return !(p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// ---- Service in use ---------------------------------------------------------

SerialPorts& CurrentSerialPorts()
{
    // Made on first use and kept for the life of the process. An installed service takes its place
    // for later calls.
    static LinuxSerialPorts linuxPorts;
    SerialPorts* p = installed.load(std::memory_order_acquire);
    return p ? *p : linuxPorts;
}

// Only the pointer is stored; nothing here deletes the service. Passing null returns later calls
// to the built-in Linux service.
void SetSerialPorts(SerialPorts* ports) { installed.store(ports, std::memory_order_release); }

}  // namespace platform

HANDLE CreateFileW(const char16_t* name, std::uint32_t access, std::uint32_t shareMode,
                   const void* securityAttributes, std::uint32_t creation, std::uint32_t /*flags*/,
                   HANDLE templateFile)
{
    // Only serial ports can be opened: security attributes and a template file are refused, and
    // the flags are ignored.
    if (!name || securityAttributes || templateFile)
        return INVALID_HANDLE_VALUE;
    return platform::CurrentSerialPorts().Open(std::u16string(name), access, shareMode, creation);
}

bool CloseHandle(HANDLE h) { return platform::CurrentSerialPorts().Close(h); }

bool SetupComm(HANDLE h, std::uint32_t inQueue, std::uint32_t outQueue)
{
    return platform::CurrentSerialPorts().SetupComm(h, inQueue, outQueue);
}

// A null DCB pointer gives false before the service is asked.
bool GetCommState(HANDLE h, DCB* dcb) { return dcb && platform::CurrentSerialPorts().GetCommState(h, *dcb); }

bool SetCommState(HANDLE h, const DCB* dcb) { return dcb && platform::CurrentSerialPorts().SetCommState(h, *dcb); }

bool GetCommTimeouts(HANDLE h, COMMTIMEOUTS* timeouts)
{
    return timeouts && platform::CurrentSerialPorts().GetCommTimeouts(h, *timeouts);
}

bool SetCommTimeouts(HANDLE h, const COMMTIMEOUTS* timeouts)
{
    return timeouts && platform::CurrentSerialPorts().SetCommTimeouts(h, *timeouts);
}

bool EscapeCommFunction(HANDLE h, std::uint32_t func) { return platform::CurrentSerialPorts().EscapeCommFunction(h, func); }

bool PurgeComm(HANDLE h, std::uint32_t flags) { return platform::CurrentSerialPorts().PurgeComm(h, flags); }

bool ReadFile(HANDLE h, void* buffer, std::uint32_t toRead, std::uint32_t* read, void* overlapped)
{
    // Overlapped reads are refused, and so is a null pointer for the count.
    if (!read || overlapped)
        return false;
    return platform::CurrentSerialPorts().ReadFile(h, buffer, toRead, *read);
}
