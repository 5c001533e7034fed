// The real program (build/bin/quellmark), run from a copy of its folder so that
// a developer's settings are never touched: two starts for the single-instance
// rule, also under other spellings of one display, and a run under Xvfb whose
// screenshot must show the splash picture in a window 240 pixels wide. Also the
// single-instance socket on its own, and the display's name in it as the
// program and scripts/run make it.

#include "core/ini_file.h"
#include "platform/single_instance.h"
#include "screen/pictures.h"
#include "tests/gui/qt_environment.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Asks a window to close, as its title bar's close box does (the end of this
// file; the X headers' macros stay out of the rest).
bool SendCloseRequest(const QString& display, const QString& windowId);
// Minimises a window as a window manager does: marks it iconic and unmaps it.
bool Iconify(const QString& display, const QString& windowId);

namespace {

const auto* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment([](QApplication&) { RegisterPictures(); }));

// Polls until done() or the limit; true when done. Never a measure of speed:
// the limits only keep a broken run from hanging.
bool WaitFor(const std::function<bool()>& done, int limitMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return true;
}

bool CopyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + QLatin1Char('/') + it.fileName();
        if (QFileInfo(path).isDir()) {
            if (!CopyTree(path, target))
                return false;
        } else if (!QFile::copy(path, target)) {
            return false;
        }
    }
    return true;
}

// A process that is killed, if still running, when the test ends.
struct Child {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    ~Child()
    {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(10000);
        }
    }
};

// A private copy of the program folder: the executable, its modules and its
// sounds, and a private runtime folder for the single-instance socket.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(runtime.isValid());
        ::chmod(runtime.path().toLocal8Bit().constData(), 0700);
        const QString source = QStringLiteral(QM_PROGRAM_DIR);
        ASSERT_TRUE(QFileInfo(source + QStringLiteral("/quellmark")).isExecutable());
        const QDir dir(source);
        for (const QString& name : dir.entryList({QStringLiteral("quellmark"), QStringLiteral("*.so")}, QDir::Files))
            ASSERT_TRUE(QFile::copy(dir.filePath(name), folder.filePath(name)));
        if (dir.exists(QStringLiteral("sounds"))) {
            ASSERT_TRUE(CopyTree(dir.filePath(QStringLiteral("sounds")), folder.filePath(QStringLiteral("sounds"))));
        }
        QFile::setPermissions(folder.filePath(QStringLiteral("quellmark")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void Start(Child& child, const QProcessEnvironment& env)
    {
        child.process->setProcessEnvironment(env);
        child.process->setWorkingDirectory(runtime.path());  // not the program folder
        child.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.process->setStandardOutputFile(QProcess::nullDevice());
        child.process->start(folder.filePath(QStringLiteral("quellmark")), {});
        ASSERT_TRUE(child.process->waitForStarted(10000));
    }

    QProcessEnvironment Environment(const QString& platform) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        return env;
    }

    // The running copy answers once its socket is there.
    bool Listening() const
    {
        return !QDir(runtime.path()).entryList({QStringLiteral("Quellmark 1.8*")}, QDir::System | QDir::Files).isEmpty();
    }

    QString Settings() const { return folder.filePath(QStringLiteral("settings.ini")); }

    QTemporaryDir folder;
    QTemporaryDir runtime;
};

struct FileState {
    QByteArray bytes;
    timespec mtime{};
};

FileState StateOf(const QString& path)
{
    FileState state;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        state.bytes = file.readAll();
    struct stat st {};
    if (::stat(path.toLocal8Bit().constData(), &st) == 0)
        state.mtime = st.st_mtim;
    return state;
}

TEST_F(ProgramTest, SecondStartExitsWithZeroAndLeavesTheSettingsAlone)
{
    {
        QFile file(Settings());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[settaggi]\r\ncomport=4\r\n\r\n[positions]\r\nlatitude=45.5\r\nlongitude=9.25\r\n");
    }
    const FileState before = StateOf(Settings());

    Child first;
    Start(first, Environment(QStringLiteral("offscreen")));
    ASSERT_TRUE(WaitFor([&] { return Listening() || first.process->state() == QProcess::NotRunning; }));
    ASSERT_EQ(first.process->state(), QProcess::Running);
    ASSERT_TRUE(Listening());

    Child second;
    Start(second, Environment(QStringLiteral("offscreen")));
    ASSERT_TRUE(second.process->waitForFinished(30000));
    EXPECT_EQ(second.process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process->exitCode(), 0);

    const FileState after = StateOf(Settings());
    EXPECT_EQ(after.bytes, before.bytes);
    EXPECT_EQ(after.mtime.tv_sec, before.mtime.tv_sec);
    EXPECT_EQ(after.mtime.tv_nsec, before.mtime.tv_nsec);
    EXPECT_EQ(first.process->state(), QProcess::Running);
}

// A display of our own. Xvfb picks a free display number itself and writes it
// to the descriptor named by -displayfd once it takes connections, so two
// tests started at once never share a server. -noreset: by default the server
// resets whenever its last client leaves, and a reset drops every connection
// still being set up. The test's own short-lived clients (xwininfo polling for
// the window, import) would then cut off the program while it connects, which
// fails with "could not connect to display".
struct VirtualDisplay {
    Child server;
    QString name;

    bool Start(const QString& xvfb)
    {
        server.process = std::make_unique<QProcess>();
        server.process->setStandardErrorFile(QProcess::nullDevice());
        server.process->start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                     QStringLiteral("0"), QStringLiteral("320x320x24"), QStringLiteral("-nolisten"),
                                     QStringLiteral("tcp"), QStringLiteral("-noreset")});
        if (!server.process->waitForStarted(10000))
            return false;
        QByteArray out;
        const bool announced = WaitFor([&] {
            out += server.process->readAllStandardOutput();
            return out.contains('\n') || server.process->state() == QProcess::NotRunning;
        });
        bool isNumber = false;
        const int n = out.trimmed().toInt(&isNumber);
        if (!announced || !isNumber || server.process->state() != QProcess::Running)
            return false;
        name = QStringLiteral(":%1").arg(n);
        return true;
    }
};

struct WindowInfo {
    QString id;
    int width = 0;
    int height = 0;
};

bool FindWindow(const QString& display, const QString& caption, WindowInfo& info)
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-display"), display, QStringLiteral("-name"), caption});
    if (!xwininfo.waitForFinished(10000) || xwininfo.exitCode() != 0)
        return false;
    const QString out = QString::fromLocal8Bit(xwininfo.readAllStandardOutput());
    const auto id = QRegularExpression(QStringLiteral("Window id: (0x[0-9a-fA-F]+)")).match(out);
    const auto width = QRegularExpression(QStringLiteral("Width: (\\d+)")).match(out);
    const auto height = QRegularExpression(QStringLiteral("Height: (\\d+)")).match(out);
    const auto state = QRegularExpression(QStringLiteral("Map State: (\\w+)")).match(out);
    if (!id.hasMatch() || !width.hasMatch() || !height.hasMatch() || state.captured(1) != QStringLiteral("IsViewable"))
        return false;
    info.id = id.captured(1);
    info.width = width.captured(1).toInt();
    info.height = height.captured(1).toInt();
    return true;
}

// Pixels of the screenshot's picture box that differ from the splash picture
// by more than a rounding step in some channel.
int SplashMismatches(const QImage& shot, int clientTop)
{
    const QImage splash = PictureByName("splash").convertToFormat(QImage::Format_RGB32);
    const QImage box = shot.copy(7, clientTop + 7, 88, 88).convertToFormat(QImage::Format_RGB32);
    if (box.size() != splash.size())
        return 88 * 88;
    int mismatches = 0;
    for (int y = 0; y < 88; ++y)
        for (int x = 0; x < 88; ++x) {
            const QRgb a = box.pixel(x, y), b = splash.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2 ||
                std::abs(qBlue(a) - qBlue(b)) > 2)
                ++mismatches;
        }
    return mismatches;
}

// The program on a display of its own; skipped where the X tools are missing.
class XvfbProgramTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
            GTEST_SKIP() << "Xvfb, xwininfo or ImageMagick's import is not installed";
        ASSERT_TRUE(display.Start(xvfb));
    }

    // Starts the program on the display and waits for its main window.
    void StartProgram()
    {
        QProcessEnvironment env = Environment(QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display.name);
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        Start(program, env);
        ASSERT_TRUE(WaitFor([&] {
            return FindWindow(display.name, QStringLiteral("Quellmark 1.8"), window) ||
                   program.process->state() == QProcess::NotRunning;
        }));
        ASSERT_EQ(program.process->state(), QProcess::Running);
    }

    VirtualDisplay display;
    Child program;
    WindowInfo window;
};

TEST_F(XvfbProgramTest, WindowIs240WideAndShowsTheSplash)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    EXPECT_EQ(window.width, 240);
    ASSERT_GT(window.height, 189);
    const int clientTop = window.height - 189;  // the menu bar lies above the client area

    const QString shotPath = QStringLiteral(QM_SCREENSHOT_DIR "/quellmark-main-window.png");
    QImage shot;
    int mismatches = -1;
    // The first frames may come before the window has painted itself.
    WaitFor([&] {
        QFile::remove(shotPath);
        QProcess import;
        import.start(QStringLiteral("import"),
                     {QStringLiteral("-display"), display.name, QStringLiteral("-window"), window.id, shotPath});
        if (!import.waitForFinished(20000) || import.exitCode() != 0)
            return false;
        shot = QImage(shotPath);
        if (shot.isNull())
            return false;
        mismatches = SplashMismatches(shot, clientTop);
        return mismatches == 0;
    });
    ASSERT_FALSE(shot.isNull()) << "no screenshot could be taken";
    EXPECT_EQ(shot.width(), 240);
    EXPECT_EQ(mismatches, 0) << "screenshot in " << shotPath.toStdString();
}

// The close box ends the program the ordinary way: the windows are destroyed,
// which writes the settings file for the first time.
TEST_F(XvfbProgramTest, CloseBoxEndsTheProgramWhichSavesItsSettings)
{
#ifndef QM_HAVE_X11
    GTEST_SKIP() << "built without the X11 client library";
#endif
    ASSERT_FALSE(QFile::exists(Settings()));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_TRUE(SendCloseRequest(display.name, window.id));
    ASSERT_TRUE(program.process->waitForFinished(30000));
    EXPECT_EQ(program.process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process->exitCode(), 0);

    const TIniFile ini(Settings().toStdString());
    EXPECT_EQ(ini.ReadString("settaggi", "comport", "absent"), "7");
    EXPECT_EQ(ini.ReadString("positions", "latitude", "absent"), "0");
    EXPECT_EQ(ini.ReadString("positions", "longitude", "absent"), "0");
}

// A second start on the display of the running copy, however the display is
// written, ends at once with exit code 0 and brings back the minimised window.
// Each spelling meets a copy of its own: with no window manager on the display
// the test stands in for one, and it minimises a window only once.
TEST_F(XvfbProgramTest, SecondStartUnderAnySpellingOfTheDisplayRestoresTheFirstWindow)
{
#ifndef QM_HAVE_X11
    GTEST_SKIP() << "built without the X11 client library";
#endif
    const QString number = display.name.mid(1);
    const QString spellings[] = {
        display.name,
        display.name + QStringLiteral(".0"),
        QStringLiteral("unix:") + number + QStringLiteral(".0"),
        QStringLiteral("unix:") + number,
        QStringLiteral(":0") + number,
        QStringLiteral("unix/:") + number + QStringLiteral(".0"),
    };
    for (const QString& spelling : spellings) {
        SCOPED_TRACE(spelling.toStdString());
        program.process = std::make_unique<QProcess>();
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        ASSERT_TRUE(Iconify(display.name, window.id));
        WindowInfo shown;
        ASSERT_TRUE(WaitFor([&] { return !FindWindow(display.name, QStringLiteral("Quellmark 1.8"), shown); }));

        QProcessEnvironment env = Environment(QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), spelling);
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        Child second;
        Start(second, env);
        ASSERT_TRUE(second.process->waitForFinished(30000)) << "the second start kept running";
        EXPECT_EQ(second.process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.process->exitCode(), 0);
        EXPECT_TRUE(WaitFor([&] { return FindWindow(display.name, QStringLiteral("Quellmark 1.8"), shown); }))
            << "the first window was not restored";
        EXPECT_EQ(shown.id, window.id);
        ASSERT_EQ(program.process->state(), QProcess::Running);
        program.process->kill();
        ASSERT_TRUE(program.process->waitForFinished(10000));
    }
    EXPECT_FALSE(QFile::exists(Settings()));
}

// The socket alone, in one process: a private runtime folder keeps it apart
// from any copy a developer has running.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
        hadRuntime = !old.isNull();
        savedRuntime = old;
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }
    void TearDown() override
    {
        if (hadRuntime)
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    QTemporaryDir runtime;
    bool hadRuntime = false;
    QByteArray savedRuntime;
};

TEST_F(SingleInstanceTest, NothingRunningThenALaterStartReachesTheFirst)
{
    platform::SingleInstance first(QStringLiteral("Quellmark 1.8"));
    EXPECT_TRUE(first.ServerName().startsWith(runtime.path() + QStringLiteral("/Quellmark 1.8")));
    EXPECT_FALSE(first.ActivateRunning());

    int activations = 0;
    ASSERT_TRUE(first.Listen([&] { ++activations; }));

    platform::SingleInstance later(QStringLiteral("Quellmark 1.8"));
    EXPECT_TRUE(later.ActivateRunning());
    EXPECT_TRUE(WaitFor([&] { return activations == 1; }, 10000));

    // Another caption is another program.
    platform::SingleInstance other(QStringLiteral("Quellmark 1.7"));
    EXPECT_FALSE(other.ActivateRunning());
}

TEST_F(SingleInstanceTest, SocketLeftByACrashedCopyIsTakenOver)
{
    platform::SingleInstance instance(QStringLiteral("Quellmark 1.8"));
    const QByteArray path = instance.ServerName().toLocal8Bit();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(static_cast<size_t>(path.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);  // the file stays, nobody listens

    EXPECT_FALSE(instance.ActivateRunning());
    int activations = 0;
    ASSERT_TRUE(instance.Listen([&] { ++activations; }));
    platform::SingleInstance later(QStringLiteral("Quellmark 1.8"));
    EXPECT_TRUE(later.ActivateRunning());
    EXPECT_TRUE(WaitFor([&] { return activations == 1; }, 10000));
}

// Spellings of displays and the name each gives the socket. $R stands for the
// runtime folder, as the name writes it.
struct Spelling {
    const char* wayland;
    const char* display;
    const char* name;
};
constexpr Spelling kSpellings[] = {
    // One X server on its local socket, however written.
    {"", ":61", ":61"},
    {"", ":61.0", ":61"},
    {"", ":61.3", ":61"},
    {"", "unix:61", ":61"},
    {"", "unix:61.0", ":61"},
    {"", ":061", ":61"},
    {"", ":000.0", ":0"},
    {"", "unix/:61.0", ":61"},
    {"", "unix/localhost:61", ":61"},
    {"", ": 61", ":61"},
    {"", ":+61.+0", ":61"},
    {"", ":61. 0", ":61"},
    {"", ":-0", ":0"},
    // Over TCP: the host stays, the screen goes.
    {"", "localhost:61", "localhost:61"},
    {"", "localhost:61.0", "localhost:61"},
    {"", "tcp/localhost:061", "localhost:61"},
    {"", "[::1]:0.0", "::1:0"},
    {"", "inet6/[::1]:0", "::1:0"},
    {"", "::1:0", "::1:0"},
    {"", "example.org:5.1", "example.org:5"},
    // Nothing the X library can connect with: kept as written.
    {"", "61", "61"},
    {"", ":", ":"},
    {"", ":x", ":x"},
    {"", ":61.", ":61."},
    {"", ":61.x", ":61.x"},
    {"", ":61.0.0", ":61.0.0"},
    {"", ":61 ", ":61 "},
    {"", ":61\n", ":61\n"},
    {"", ":-1", ":-1"},
    {"", ":0x1", ":0x1"},
    {"", ":1234567890", ":1234567890"},
    {"", "[::1]", "[::1]"},
    {"", "host/unix:0", "host_unix:0"},
    {"", "tcp/:0", "tcp_:0"},
    {"", "/tmp/.X11-unix/X0", "_tmp_.X11-unix_X0"},
    // Wayland, before any X display: a socket in the runtime folder by its name.
    {"wayland-0", ":61.0", "wayland-0"},
    {"$R/wayland-0", "", "wayland-0"},
    {"$R//wayland-0", "", "wayland-0"},
    {"$R/sub/wayland-0", "", "$R_sub_wayland-0"},
    {"/elsewhere/wayland-0", "", "_elsewhere_wayland-0"},
};

// An environment variable, put back as it was when the test ends.
struct SavedVariable {
    const char* name;
    QByteArray value;
    explicit SavedVariable(const char* variable) : name(variable), value(qgetenv(variable)) {}
    ~SavedVariable()
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
};

QString Expand(const char* text, const QString& runtime)
{
    return QString::fromUtf8(text).replace(QStringLiteral("$R"), runtime);
}

TEST(DisplayNameTest, EverySpellingOfOneDisplayGivesOneName)
{
    for (const QString& runtime : {QStringLiteral("/run/user/1000"), QStringLiteral("/run/user/1000/")}) {
        const QString written = QString(runtime).remove(QRegularExpression(QStringLiteral("/+$"))).replace(
            QLatin1Char('/'), QLatin1Char('_'));
        for (const Spelling& s : kSpellings) {
            SCOPED_TRACE(std::string(s.wayland) + " / " + s.display + " / " + runtime.toStdString());
            EXPECT_EQ(platform::DisplayName(Expand(s.wayland, runtime.chopped(runtime.endsWith(u'/') ? 1 : 0)),
                                            QString::fromUtf8(s.display), runtime),
                      Expand(s.name, written));
        }
    }
    // Without a runtime folder a Wayland path stays a path.
    EXPECT_EQ(platform::DisplayName(QStringLiteral("/run/user/1000/wayland-0"), {}, {}),
              QStringLiteral("_run_user_1000_wayland-0"));
    EXPECT_EQ(platform::DisplayName({}, {}, QStringLiteral("/run/user/1000")), QString());
}

// scripts/run names the display as the program does: a copy listening under
// each spelling stops a walk started under that spelling. Each spelling has a
// scratch tree of its own, with its own runtime folder, so that no walk of the
// developer's is in the way, only one copy listens there, and all can run at
// once; --no-build, and the simulator missing there ends a walk that got past
// the check at once.
TEST(ScriptDisplayNameTest, ScriptFindsTheCopyUnderEverySpelling)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "scripts/run asks the socket with python3, which is not installed";
    struct Walk {
        QString label;
        std::unique_ptr<QTemporaryDir> tree = std::make_unique<QTemporaryDir>();
        std::unique_ptr<platform::SingleInstance> running;
        std::unique_ptr<QProcess> run = std::make_unique<QProcess>();
    };
    std::vector<Walk> walks;
    {
        const SavedVariable savedDisplay("DISPLAY"), savedWayland("WAYLAND_DISPLAY"), savedRuntime("XDG_RUNTIME_DIR");
        for (const Spelling& s : kSpellings) {
            Walk& walk = walks.emplace_back();
            ASSERT_TRUE(walk.tree->isValid());
            const QString runtime = walk.tree->filePath(QStringLiteral("runtime"));
            ASSERT_TRUE(QDir(walk.tree->path()).mkpath(QStringLiteral("scripts")));
            ASSERT_TRUE(QDir().mkpath(runtime));
            ASSERT_TRUE(QFile::copy(QStringLiteral(QM_SOURCE_DIR "/scripts/run"),
                                    walk.tree->filePath(QStringLiteral("scripts/run"))));
            const QString wayland = Expand(s.wayland, runtime);
            const QString display = QString::fromUtf8(s.display);
            walk.label = wayland + QStringLiteral(" / ") + display;
            if (wayland.isEmpty() && display.isEmpty()) {
                walks.pop_back();  // no display: the script stops for that before it asks
                continue;
            }
            qputenv("WAYLAND_DISPLAY", wayland.toLocal8Bit());
            qputenv("DISPLAY", display.toLocal8Bit());
            qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
            walk.running = std::make_unique<platform::SingleInstance>(QStringLiteral("Quellmark 1.8"));
            ASSERT_EQ(walk.running->ServerName(),
                      runtime + QStringLiteral("/Quellmark 1.8.") + QString::number(getuid()) + QLatin1Char('.') +
                          Expand(s.name, QString(runtime).replace(QLatin1Char('/'), QLatin1Char('_'))))
                << walk.label.toStdString();
            ASSERT_TRUE(walk.running->Listen([] {}));

            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            walk.run->setProcessEnvironment(env);
            walk.run->setProcessChannelMode(QProcess::MergedChannels);
            walk.run->start(QStringLiteral("bash"),
                            {walk.tree->filePath(QStringLiteral("scripts/run")), QStringLiteral("--no-build"),
                             QStringLiteral("--walk"), QStringLiteral("gpsd")});
            ASSERT_TRUE(walk.run->waitForStarted(10000));
        }
    }
    for (Walk& walk : walks) {
        SCOPED_TRACE(walk.label.toStdString());
        ASSERT_TRUE(walk.run->waitForFinished(120000));
        const QByteArray out = walk.run->readAll();
        EXPECT_EQ(walk.run->exitCode(), 1) << out.toStdString();
        EXPECT_TRUE(out.contains("Quellmark is already running on this display")) << out.toStdString();
    }
}

}  // namespace

#ifdef QM_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Opens the display, runs act on the window and closes the display again;
// false when the display or the window id cannot be used.
template <typename Act>
bool OnWindow(const QString& display, const QString& windowId, Act act)
{
    ::Display* x = XOpenDisplay(display.toLocal8Bit().constData());
    if (!x)
        return false;
    bool ok = false;
    const ::Window window = windowId.toULong(&ok, 16);
    if (ok)
        ok = act(x, window);
    XCloseDisplay(x);
    return ok;
}

bool SendCloseRequest(const QString& display, const QString& windowId)
{
    return OnWindow(display, windowId, [](::Display* x, ::Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        const bool sent = XSendEvent(x, window, False, NoEventMask, &event) != 0;
        XFlush(x);
        return sent;
    });
}

bool Iconify(const QString& display, const QString& windowId)
{
    return OnWindow(display, windowId, [](::Display* x, ::Window window) {
        const Atom wmState = XInternAtom(x, "WM_STATE", False);
        const long state[2] = {IconicState, None};
        XChangeProperty(x, window, wmState, wmState, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(state), 2);
        XUnmapWindow(x, window);
        XSync(x, False);
        return true;
    });
}
#else
bool SendCloseRequest(const QString&, const QString&)
{
    return false;
}
bool Iconify(const QString&, const QString&)
{
    return false;
}
#endif
