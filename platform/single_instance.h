// One running copy per user and display. The running program is found by its
// main window caption: once the caption is set, it answers on a local socket
// named after it; a later start connects there, asks it to restore its window
// and come to the front, and ends.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

namespace platform {

class SingleInstance : public QObject {
public:
    explicit SingleInstance(const QString& caption, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket the caption maps to: in $XDG_RUNTIME_DIR (the temporary folder
    // without one), with the user and the display in the name, so that another
    // user's or another display's window is not found.
    QString ServerName() const { return name_; }

    // Looks for a running copy with this caption; when one answers, asks it to
    // restore its window and come to the front and returns true.
    bool ActivateRunning();

    // Starts answering later starts; each request runs onActivate on this
    // thread. False when the socket cannot be made (the program runs on, alone).
    bool Listen(std::function<void()> onActivate);

private:
    QString name_;
    QLocalServer* server_ = nullptr;
    std::function<void()> onActivate_;
};

// The display as the socket's name holds it, from $WAYLAND_DISPLAY, else
// $DISPLAY, and $XDG_RUNTIME_DIR: every way of writing one display gives one
// name, so that a start under another spelling still finds the running copy.
// scripts/run asks for the running copy by the same rule.
QString DisplayName(const QString& waylandDisplay, const QString& display, const QString& runtimeDir);

// The request a later start sends.
inline constexpr char kRestoreRequest[] = "restore\n";

}  // namespace platform
