#include "modules/gpsapi/gpsd_session.h"

#include "modules/gpsapi/usable_fix.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace gpsapi {

namespace {

// Reports and reads of the socket per call at most, so that a flood (of
// reports, or of one endless line) can never keep a caller.
constexpr int kMaxReportsPerCall = 4096;
constexpr int kMaxReadsPerCall = 1024;

// Asks for gpsd's JSON reports and, beside them, the receiver's own sentences:
// gpsd 3.22 sends no satellite report for a receiver that sends no GSV, but
// passes its GSA on, and the GSA carries the HDOP.
constexpr char kWatchCommand[] = "?WATCH={\"enable\":true,\"json\":true,\"nmea\":true};\n";

// A name lookup runs in the C library's own thread, so that the open can stop
// waiting for it. One that outlives its open cannot be taken back while it
// runs; it is kept here and released by a later open once it has ended.
struct Lookup {
    std::string host;
    std::string port;
    addrinfo hints{};
    gaicb request{};
};

void FreeResult(Lookup& lookup)
{
    if (lookup.request.ar_result != nullptr)
        freeaddrinfo(lookup.request.ar_result);
    lookup.request.ar_result = nullptr;
}

// When the module is unloaded, a lookup still running is left to the C
// library, which writes its result there later.
class AbandonedLookups : public std::vector<std::unique_ptr<Lookup>> {
public:
    ~AbandonedLookups()
    {
        for (auto& lookup : *this) {
            if (gai_error(&lookup->request) == EAI_INPROGRESS)
                (void)lookup.release();
            else
                FreeResult(*lookup);
        }
    }
};

std::mutex abandonedLock;
AbandonedLookups abandoned;

void ReleaseEndedLookups()
{
    std::lock_guard<std::mutex> guard(abandonedLock);
    std::erase_if(abandoned, [](std::unique_ptr<Lookup>& lookup) {
        if (gai_error(&lookup->request) == EAI_INPROGRESS)
            return false;
        FreeResult(*lookup);
        return true;
    });
}

int RemainingMs(std::uint64_t deadline)
{
    const std::uint64_t now = MonotonicMs();
    return now >= deadline ? 0 : static_cast<int>(deadline - now);
}

using Addresses = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

// The addresses of host and port, or none when the lookup fails or has not
// ended by the deadline.
Addresses Resolve(const std::string& host, const std::string& port, std::uint64_t deadline)
{
    ReleaseEndedLookups();
    auto lookup = std::make_unique<Lookup>();
    lookup->host = host;
    lookup->port = port;
    lookup->hints.ai_family = AF_UNSPEC;
    lookup->hints.ai_socktype = SOCK_STREAM;
    lookup->request.ar_name = lookup->host.c_str();
    lookup->request.ar_service = lookup->port.c_str();
    lookup->request.ar_request = &lookup->hints;
    gaicb* list[] = {&lookup->request};
    if (getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0)
        return {nullptr, freeaddrinfo};
    int state;
    while ((state = gai_error(&lookup->request)) == EAI_INPROGRESS) {
        const int left = RemainingMs(deadline);
        if (left == 0)
            break;
        const timespec wait{left / 1000, (left % 1000) * 1000000L};
        gai_suspend(list, 1, &wait);  // woken by the end, the time limit or a signal
    }
    if (state == EAI_INPROGRESS) {
        if (gai_cancel(&lookup->request) != EAI_CANCELED) {
            std::lock_guard<std::mutex> guard(abandonedLock);
            abandoned.push_back(std::move(lookup));
        }
        return {nullptr, freeaddrinfo};
    }
    if (state != 0) {
        FreeResult(*lookup);
        return {nullptr, freeaddrinfo};
    }
    Addresses addresses(lookup->request.ar_result, freeaddrinfo);
    lookup->request.ar_result = nullptr;
    return addresses;
}

// A connected socket to one of the addresses, or -1. Each address left gets
// an equal share of the time that remains, so that one that never answers
// does not use up the time of those after it.
int ConnectWithin(const addrinfo* addresses, std::uint64_t deadline)
{
    int left = 0;
    for (const addrinfo* a = addresses; a != nullptr; a = a->ai_next)
        ++left;
    for (const addrinfo* a = addresses; a != nullptr; a = a->ai_next, --left) {
        const int share = RemainingMs(deadline) / left;
        if (share == 0)
            return -1;
        const std::uint64_t until = MonotonicMs() + static_cast<std::uint64_t>(share);
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        int result = ::connect(fd, a->ai_addr, a->ai_addrlen);
        // Interrupted, a connect without waiting goes on all the same.
        if (result != 0 && (errno == EINPROGRESS || errno == EINTR)) {
            pollfd p{fd, POLLOUT, 0};
            int ready;
            do {
                ready = ::poll(&p, 1, RemainingMs(until));
            } while (ready < 0 && errno == EINTR);
            int error = 0;
            socklen_t length = sizeof error;
            if (ready == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
                result = 0;
        }
        if (result == 0)
            return fd;
        ::close(fd);
    }
    return -1;
}

}  // namespace

std::uint64_t MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

GpsdSession::~GpsdSession() { Close(); }

bool GpsdSession::Open(const std::string& host, const std::string& port, int limitMs)
{
    Close();
    std::memset(&data_, 0, sizeof data_);
    gps_clear_fix(&data_.fix);
    gps_clear_dop(&data_.dop);
    fix_.reset();
    hdop_ = std::numeric_limits<double>::quiet_NaN();
    lost_ = false;
    lines_.Reset();
    const std::uint64_t deadline = MonotonicMs() + static_cast<std::uint64_t>(std::max(limitMs, 0));
    const Addresses addresses = Resolve(host, port, deadline);
    if (!addresses)
        return false;
    fd_ = ConnectWithin(addresses.get(), deadline);
    if (fd_ < 0)
        return false;
    open_ = true;
    // The socket's send buffer is empty, so the command goes out whole or not
    // at all; without waiting either way, and without SIGPIPE when gpsd has
    // gone already.
    const std::size_t length = sizeof kWatchCommand - 1;
    if (::send(fd_, kWatchCommand, length, MSG_DONTWAIT | MSG_NOSIGNAL) != static_cast<ssize_t>(length)) {
        Close();
        return false;
    }
    return true;
}

void GpsdSession::Close()
{
    if (!open_)
        return;
    ::close(fd_);
    fd_ = -1;
    open_ = false;
}

bool GpsdSession::TakeIn()
{
    if (!open_ || lost_)
        return false;
    // The reports are cut out of the stream here rather than by libgps, which
    // takes a report longer than its buffer for a lost connection; libgps only
    // decodes each whole report.
    char chunk[4096];
    int reports = 0;
    for (int reads = 0; reads < kMaxReadsPerCall && reports < kMaxReportsPerCall; ++reads) {
        const ssize_t got = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got > 0) {
            TakeLines(chunk, static_cast<std::size_t>(got), reports);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;  // nothing more for now; part of a report waits for its rest
        lost_ = true;  // gpsd closed the connection (0), or it failed
        return false;
    }
    return true;
}

void GpsdSession::TakeLines(const char* bytes, std::size_t count, int& reports)
{
    while (count > 0) {
        const std::size_t taken = lines_.Take(bytes, count);
        bytes += taken;
        count -= taken;
        if (lines_.HasLine()) {
            Use(lines_.Line());
            ++reports;
        }
    }
}

void GpsdSession::Use(std::string& report)
{
    const ReportKind kind = KindOf(report);
    if (kind == ReportKind::Sentence) {
        if (const auto hdop = GsaHdop(report))
            hdop_ = *hdop;
        return;
    }
    if (kind == ReportKind::Other || gps_unpack(report.data(), &data_) < 0)
        return;  // not a report this module uses, or one libgps cannot read: skipped
    if (kind == ReportKind::Position) {
        const gps_fix_t& f = data_.fix;
        if (IsUsableFix(f))
            fix_ = Fix{f.latitude, f.longitude, f.speed, f.track, f.time, MonotonicMs()};
    } else {
        hdop_ = data_.dop.hdop;
    }
}

}  // namespace gpsapi
