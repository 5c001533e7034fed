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

QString SessionName()
{
    QByteArray display = qgetenv("WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = qgetenv("DISPLAY");
    QString session = QString::fromLocal8Bit(display);
    session.replace(QLatin1Char('/'), QLatin1Char('_'));
    return session;
}

QString SocketFolder()
{
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    return QDir::tempPath();
}
}  // namespace

SingleInstance::SingleInstance(const QString& caption, QObject* parent)
    : QObject(parent)
{
    name_ = SocketFolder() + QLatin1Char('/') + caption + QLatin1Char('.') +
            QString::number(getuid()) + QLatin1Char('.') + SessionName();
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
