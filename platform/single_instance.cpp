#include "platform/single_instance.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <unistd.h>

namespace platform {

namespace {
// Bounded waits: a running copy that does not answer within these is treated
// as gone (its socket file is a leftover of a crash).
constexpr int kConnectWaitMs = 2000;
constexpr int kWriteWaitMs = 2000;

// A number as the X library reads one (strtoul): blanks, a sign, digits.
// Gives the digits without leading zeros and moves pos past them; empty when
// there are no digits. A negative number gives "-" and its digits.
QString ReadNumber(QStringView text, qsizetype& pos)
{
    const auto blank = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
    };
    while (pos < text.size() && blank(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-'))
        negative = text[pos++] == u'-';
    const qsizetype start = pos;
    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9')
        ++pos;
    if (pos == start)
        return {};
    QStringView digits = text.mid(start, pos - start);
    while (digits.size() > 1 && digits.front() == u'0')
        digits = digits.mid(1);
    if (negative && digits != u"0")
        return QLatin1Char('-') + digits.toString();
    return digits.toString();
}

// An X display, [protocol/][host]:number[.screen], named by its server alone.
// The screen is left out, and so are leading zeros: ":61", ":61.0",
// "unix:061.0" and "unix/:61" all reach the server that listens on the local
// socket of display 61, named ":61". A display reached over TCP keeps its
// host ("tcp/[::1]:0" and "::1:0" are "::1:0"), "localhost" included: a local
// server listens on TCP only when told to, so a working "localhost:10" is
// nearly always an SSH-forwarded display, which can well be another server
// than a local ":10". Two copies where one display is spelt both ways are the
// lesser harm than a start that finds no window of its own. A spelling the X
// library cannot connect with (no colon, junk after the number, another
// protocol, a socket path) stays as it is: no program runs there anyway.
QString XDisplayName(const QString& display)
{
    if (display.isEmpty() || display.startsWith(QLatin1Char('/')))
        return display;
    const qsizetype slash = display.lastIndexOf(QLatin1Char('/'));
    const QStringView protocol = slash < 0 ? QStringView() : QStringView(display).left(slash);
    const QStringView rest = QStringView(display).mid(slash + 1);
    const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return display;
    QStringView host = rest.left(colon);
    const QStringView after = rest.mid(colon + 1);
    qsizetype pos = 0;
    const QString number = ReadNumber(after, pos);
    // Longer numbers overflow the X library's int; a negative one is no display.
    if (number.isEmpty() || number.size() > 9 || number.startsWith(QLatin1Char('-')))
        return display;
    if (pos < after.size()) {
        if (after[pos] != u'.')
            return display;
        ++pos;
        if (ReadNumber(after, pos).isEmpty() || pos < after.size())
            return display;
    }
    const bool local = host.isEmpty() || host == u"unix";
    if (protocol == u"unix" || (protocol.isNull() && local))
        return QLatin1Char(':') + number;
    if (local || !(protocol.isNull() || protocol == u"tcp" || protocol == u"inet" || protocol == u"inet6"))
        return display;
    if (host.size() > 2 && host.front() == u'[' && host.back() == u']')
        host = host.mid(1, host.size() - 2);
    return host.toString() + QLatin1Char(':') + number;
}

// A Wayland display is a socket's name in $XDG_RUNTIME_DIR or its path; the
// path of one there is named as the name alone.
QString WaylandDisplayName(const QString& display, QString runtimeDir)
{
    while (runtimeDir.endsWith(QLatin1Char('/')))
        runtimeDir.chop(1);
    if (runtimeDir.isEmpty() || !display.startsWith(runtimeDir + QLatin1Char('/')))
        return display;
    QString name = display.mid(runtimeDir.size());
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    return name.isEmpty() || name.contains(QLatin1Char('/')) ? display : name;
}

QString SocketFolder()
{
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    return QDir::tempPath();
}
}  // namespace

QString DisplayName(const QString& waylandDisplay, const QString& display, const QString& runtimeDir)
{
    QString name = waylandDisplay.isEmpty() ? XDisplayName(display) : WaylandDisplayName(waylandDisplay, runtimeDir);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return name;
}

SingleInstance::SingleInstance(const QString& caption, QObject* parent)
    : QObject(parent)
{
    name_ = SocketFolder() + QLatin1Char('/') + caption + QLatin1Char('.') +
            QString::number(getuid()) + QLatin1Char('.') +
            DisplayName(QString::fromLocal8Bit(qgetenv("WAYLAND_DISPLAY")), QString::fromLocal8Bit(qgetenv("DISPLAY")),
                        QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")));
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::ActivateRunning()
{
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(kConnectWaitMs))
        return false;
    socket.write(kRestoreRequest);
    socket.waitForBytesWritten(kWriteWaitMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kWriteWaitMs);
    return true;
}

bool SingleInstance::Listen(std::function<void()> onActivate)
{
    onActivate_ = std::move(onActivate);
    if (!server_) {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
    }
    if (server_->isListening())
        return true;
    if (!server_->listen(name_)) {
        // A socket file left by a copy that ended without closing it: nobody
        // answered ActivateRunning, so it can go.
        QLocalServer::removeServer(name_);
        if (!server_->listen(name_))
            return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = server_->nextPendingConnection()) {
            QPointer<QLocalSocket> guard(client);
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, this, [this, guard] {
                if (!guard)
                    return;
                if (!guard->canReadLine()) {
                    if (guard->bytesAvailable() > 64)  // not a request of ours
                        guard->abort();
                    return;
                }
                const QByteArray line = guard->readLine(64);
                guard->disconnectFromServer();
                if (line == kRestoreRequest && onActivate_)
                    onActivate_();
            });
        }
    });
    return true;
}

}  // namespace platform
