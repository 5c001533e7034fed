#include "modules/gpsapi/gpsd_session.h"

#include "modules/gpsapi/usable_fix.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <limits>

namespace gpsapi {

namespace {

// Reports and reads of the socket per call at most, so that a flood (of
// reports, or of one endless line) can never keep a caller.
constexpr int kMaxReportsPerCall = 4096;
constexpr int kMaxReadsPerCall = 1024;

// A write to a socket whose other end has gone raises SIGPIPE, which ends the
// process by default. While a command goes to gpsd the signal is held back on
// this thread and, if the write raised it, swallowed; the write then simply
// fails. Nothing changes for the rest of the process.
class HoldBackSigpipe {
public:
    HoldBackSigpipe()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    ~HoldBackSigpipe()
    {
        if (!wasPending_) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                const timespec noWait{0, 0};
                sigtimedwait(&pipe_, nullptr, &noWait);
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    HoldBackSigpipe(const HoldBackSigpipe&) = delete;
    HoldBackSigpipe& operator=(const HoldBackSigpipe&) = delete;

private:
    sigset_t pipe_;
    sigset_t previous_;
    bool wasPending_ = false;
};

}  // namespace

std::uint64_t MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

GpsdSession::~GpsdSession() { Close(); }

bool GpsdSession::Open(const std::string& host, const std::string& port)
{
    Close();
    fix_.reset();
    hdop_ = std::numeric_limits<double>::quiet_NaN();
    lost_ = false;
    lines_.Reset();
    if (gps_open(host.c_str(), port.c_str(), &data_) != 0)
        return false;
    open_ = true;
    int streamResult;
    {
        HoldBackSigpipe hold;
        streamResult = gps_stream(&data_, WATCH_ENABLE | WATCH_JSON, nullptr);
    }
    // Reads must never wait, even for the rest of a report that came in part.
    const int flags = fcntl(data_.gps_fd, F_GETFL);
    if (streamResult != 0 || flags < 0 || fcntl(data_.gps_fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        Close();
        return false;
    }
    return true;
}

void GpsdSession::Close()
{
    if (!open_)
        return;
    gps_close(&data_);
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
        const ssize_t got = ::recv(data_.gps_fd, chunk, sizeof chunk, MSG_DONTWAIT);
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
    if (kind == ReportKind::Other || gps_unpack(report.data(), &data_) < 0)
        return;  // not a report this module uses, or one libgps cannot read: skipped
    if (kind == ReportKind::Position) {
        const gps_fix_t& f = data_.fix;
        if (IsUsableFix(f))
            fix_ = Fix{f.latitude, f.longitude, f.speed, f.track, MonotonicMs()};
    } else {
        hdop_ = data_.dop.hdop;
    }
}

}  // namespace gpsapi
