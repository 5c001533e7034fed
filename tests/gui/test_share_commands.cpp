// "Send position SMS" and "View target on map" through the real xdg-open, with
// stand-in programs registered for "sms:" and "https:" links in a temporary XDG
// data folder (nothing reaches the network or a real browser), and
// "POI > favorites" through the real file dialog started in the Documents folder.
#include "core/ini_file.h"
#include "favorites/form4.h"
#include "favorites/poi_import.h"
#include "platform/file_write_lock.h"
#include "platform/link_opener.h"
#include "screen/share_links.h"
#include "tests/gui/form1_fixture.h"

#include <QAction>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>
#include <sys/stat.h>

namespace {

// A desktop without a desktop environment: xdg-open and xdg-mime take their
// generic way, which reads only the folders below.
class XdgEnvironment : public ::testing::Environment {
public:
    // Builds the private XDG tree once for the whole run and points the XDG variables at it,
    // before any test starts a program.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        const std::string r = root.path().toStdString();
        for (const char* dir : {"/data/applications", "/config", "/system-data", "/system-config", "/bin", "/Documents"})
            QDir().mkpath(QString::fromStdString(r + dir));
        // Both programs append their two arguments to received.txt; record-link then exits 0,
        // while refuse-link exits 1 so that the opener sees a failure.
        Script(r + "/bin/record-link", "printf '%s %s\\n' \"$1\" \"$2\" >> '" + Received() + "'\nexit 0\n");
        Script(r + "/bin/refuse-link", "printf '%s %s\\n' \"$1\" \"$2\" >> '" + Received() + "'\nexit 1\n");
        // Each entry passes a tag as the first argument and the link (%u) as the second, so
        // received.txt shows which program took the link: "sms sms:?body=..." comes from the first
        // entry.
        Desktop("quellmark-test-sms.desktop", r + "/bin/record-link sms %u");
        Desktop("quellmark-test-browser.desktop", r + "/bin/record-link https %u");
        Desktop("quellmark-test-broken.desktop", r + "/bin/refuse-link broken %u");
        // QStandardPaths reads the Documents folder from this file under XDG_CONFIG_HOME, so the
        // import dialog starts in the temporary Documents folder.
        std::ofstream(r + "/config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << r << "/Documents\"\n";

        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION",
                                 "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG",
                                 "DESKTOP", "XDG_MENU_PREFIX", "WAYLAND_DISPLAY"})
            ::unsetenv(name);
        ::setenv("XDG_DATA_HOME", (r + "/data").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (r + "/system-data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (r + "/config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (r + "/system-config").c_str(), 1);
        // xdg-open asks the session bus for a GNOME session: there is none here.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quellmark-test-bus", 1);
        // xdg-open looks up scheme handlers only where it sees a display; none answers at this one.
        ::setenv("DISPLAY", ":9999", 1);
        // Where no handler is registered xdg-open falls back to $BROWSER: a stand-in that refuses.
        ::setenv("BROWSER", (r + "/bin/refuse-link").c_str(), 1);
    }

    static std::string Received() { return root.path().toStdString() + "/received.txt"; }
    static std::string Documents() { return root.path().toStdString() + "/Documents"; }

    // The default programs for the two schemes; an empty name registers none.
    static void SetHandlers(const std::string& sms, const std::string& https)
    {
        std::ofstream list(root.path().toStdString() + "/config/mimeapps.list");
        list << "[Default Applications]\n";
        if (!sms.empty())
            list << "x-scheme-handler/sms=" << sms << "\n";
        if (!https.empty())
            list << "x-scheme-handler/https=" << https << "\n";
    }

    // Static so the helpers reach it without an instance; it is made at static start-up and
    // removed with its contents at exit.
    static QTemporaryDir root;

private:
    static void Script(const std::string& path, const std::string& body)
    {
        // Made executable, since the desktop entries run it directly.
        std::ofstream(path) << "#!/bin/sh\n" << body;
        ::chmod(path.c_str(), 0755);
    }
    static void Desktop(const std::string& name, const std::string& exec)
    {
        // Written to the applications folder under XDG_DATA_HOME, where the names given in
        // mimeapps.list are looked up.
        std::ofstream(root.path().toStdString() + "/data/applications/" + name)
            << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec << "\n";
    }
};

QTemporaryDir XdgEnvironment::root;

const auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment(WindowTestStartUp));
// Registered after the Qt environment, so Google Test sets it up second.
const auto* const xdgEnvironment = ::testing::AddGlobalTestEnvironment(new XdgEnvironment);

// The real opener, counting the xdg-open runs that have ended, so a test waits
// for its own run and leaves none behind.
class CountingOpener final : public platform::LinkOpener {
public:
    bool HasHandler(const std::string& scheme) override { return real.HasHandler(scheme); }
    // started is counted before the run begins and finished inside its callback, so finished ==
    // started means every run has ended; done is forwarded only when one is given.
    void Open(const std::string& link, std::function<void(bool ok)> done) override
    {
        ++started;
        real.Open(link, [this, done](bool ok) {
            ++finished;
            if (done)
                done(ok);
        });
    }
    platform::XdgLinkOpener real;
    int started = 0;
    int finished = 0;
};

// A missing file reads as empty, which the tests take as "nothing received".
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ShareTest : public Form1Fixture {
protected:
    void SetUp() override
    {
        Form1Fixture::SetUp();
        // Each test starts with no received file, so Received shows only its own runs.
        std::remove(XdgEnvironment::Received().c_str());
        XdgEnvironment::SetHandlers("quellmark-test-sms.desktop", "quellmark-test-browser.desktop");
        // From here on, the form's commands open links through this counting opener.
        platform::SetLinkOpener(&opener);
        // A known text, so a test can tell whether a command wrote to the clipboard.
        QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
        CreateForm();
        // Cleared so that Alert shows only what the test's command wrote.
        form->Label5->clear();
    }
    void TearDown() override
    {
        // Every xdg-open this test started has been reaped.
        EXPECT_TRUE(QTest::qWaitFor([&] { return opener.finished == opener.started; }, 30000));
        // Unhooked before the form and the favourites window are taken down.
        platform::SetLinkOpener(nullptr);
        delete Form4;
        Form4 = nullptr;
        Form1Fixture::TearDown();
    }

    // The favourites window as the start-up makes it, its list loaded.
    void MakeFavoritesWindow()
    {
        // FormCreate loads the favourites list from the settings file, as start-up does.
        Form4 = new TForm4();
        Form4->FormCreate(Form4);
    }
    static std::vector<std::string> Listed()
    {
        std::vector<std::string> names;
        for (int i = 0; i < Form4->ListBox1->count(); ++i)
            names.push_back(Form4->ListBox1->item(i)->text().toStdString());
        return names;
    }

    void SetEnglish(bool english) { form->MenuItem17->setChecked(english); }
    // Runs a menu item as the user's click does, and waits until its xdg-open has ended.
    void Click(QAction* item)
    {
        const int before = opener.started;
        item->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return opener.finished == opener.started; }, 30000));
        ranXdgOpen = opener.started > before;
    }
    std::string Alert() const { return form->Label5->text().toStdString(); }
    static std::string Clipboard() { return QGuiApplication::clipboard()->text().toStdString(); }
    static std::string Received() { return ReadAll(XdgEnvironment::Received()); }

    CountingOpener opener;
    bool ranXdgOpen = false;
};

TEST_F(ShareTest, SmsLinkGoesToTheMessagingProgram)
{
    CurLat = 45.464203;
    CurLon = 9.189982;
    Click(form->MenuItem7);
    EXPECT_TRUE(ranXdgOpen);
    // The body is the longitude first, then the latitude, joined by a comma, each written as
    // CoordinateText writes it.
    EXPECT_EQ(Received(), "sms sms:?body=9.189982,45.464203\n");
    EXPECT_EQ(Alert(), "");
    EXPECT_EQ(Clipboard(), "untouched");
}

TEST_F(ShareTest, SmsTextHasPointsUnderACommaLocaleAndReadsBackAsPastePositionDoes)
{
    // A comma locale with '.' for thousands: the coordinates must still be written with points,
    // because the comma separates them.
    NumberFormat.DecimalSeparator = ',';
    NumberFormat.ThousandSeparator = '.';
    CurLat = -33.8688197;
    CurLon = 151.2092955;
    Click(form->MenuItem7);
    EXPECT_EQ(Received(), "sms sms:?body=151.2092955,-33.8688197\n");
    // Paste position's reading: split at ",", FixDecimalSeparator, IsFloat.
    const StringArray parts = SplitString("151.2092955,-33.8688197", ',');
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_DOUBLE_EQ(ParseFloat(FixDecimalSeparator(parts[1])), -33.8688197);
    EXPECT_DOUBLE_EQ(ParseFloat(FixDecimalSeparator(parts[0])), 151.2092955);
}

// One case in which the SMS falls back to the clipboard: the registered sms program (none when
// empty), the language, and the alert expected.
struct SmsFallback {
    const char* what;
    const char* smsHandler;
    bool english;
    const char* message;
};

void PrintTo(const SmsFallback& c, std::ostream* os) { *os << c.what; }

class SmsFallbacks : public ShareTest, public ::testing::WithParamInterface<SmsFallback> {};

TEST_P(SmsFallbacks, TextGoesToTheClipboardAndAMessageSaysSo)
{
    const SmsFallback& c = GetParam();
    XdgEnvironment::SetHandlers(c.smsHandler, "quellmark-test-browser.desktop");
    SetEnglish(c.english);
    CurLat = 45.5;
    CurLon = -7.25;
    Click(form->MenuItem7);
    // The clipboard gets the same longitude,latitude text the link would have carried.
    EXPECT_EQ(Clipboard(), "-7.25,45.5");
    EXPECT_EQ(Alert(), c.message);
}

// A program that exists but fails is treated like no program at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmsFallbacks,
    ::testing::Values(SmsFallback{"no sms program, English", "", true,
                                  "No messaging program: position copied to the clipboard"},
                      SmsFallback{"no sms program, Italian", "", false,
                                  "Nessun programma per gli SMS: posizione copiata negli appunti"},
                      SmsFallback{"the sms program fails", "quellmark-test-broken.desktop", true,
                                  "No messaging program: position copied to the clipboard"}));

// A latitude or a longitude of 0 is a place like any other: on the equator,
// on the prime meridian.
TEST_F(ShareTest, PositionOnTheEquatorOrThePrimeMeridianIsSent)
{
    struct Case {
        double lat, lon;
        const char* received;
    };
    // -0.0 is written "0", with no minus sign; a zero on either axis is still sent.
    for (const Case& c : {Case{0, 9.189982, "sms sms:?body=9.189982,0\n"},
                          Case{51.4778, 0, "sms sms:?body=0,51.4778\n"},
                          Case{-0.0, -78.5, "sms sms:?body=-78.5,0\n"}}) {
        SCOPED_TRACE(c.received);
        std::remove(XdgEnvironment::Received().c_str());
        form->Label5->clear();
        CurLat = c.lat;
        CurLon = c.lon;
        Click(form->MenuItem7);
        EXPECT_TRUE(ranXdgOpen);
        EXPECT_EQ(Received(), c.received);
        EXPECT_EQ(Alert(), "");
    }
}

TEST_F(ShareTest, NoPositionYetSaysSoAndSendsNothing)
{
    // CurLat and CurLon are left as the fixture leaves them, so there is no position: the alert
    // says so in the window's language, and no run starts.
    for (bool english : {true, false}) {
        SetEnglish(english);
        form->Label5->clear();
        Click(form->MenuItem7);
        EXPECT_FALSE(ranXdgOpen);
        EXPECT_EQ(Alert(), english ? "No current position to send" : "Nessuna posizione attuale da inviare");
    }
    EXPECT_EQ(Received(), "");
    EXPECT_EQ(Clipboard(), "untouched");
}

TEST_F(ShareTest, MapLinkCentresOnTheTargetWithAMarker)
{
    // The latitude is trimmed before use; the link gives the target both as the marker (mlat,
    // mlon) and as the map's centre at zoom 17.
    form->lat_input->setText(QStringLiteral(" 45.464203 "));
    form->long_input->setText(QStringLiteral("9.189982"));
    Click(form->MenuItem8);
    EXPECT_EQ(Received(),
              "https https://www.openstreetmap.org/?mlat=45.464203&mlon=9.189982#map=17/45.464203/9.189982\n");
    EXPECT_EQ(Alert(), "");
}

TEST_F(ShareTest, MapLinkHasPointsUnderACommaLocale)
{
    NumberFormat.DecimalSeparator = ',';
    NumberFormat.ThousandSeparator = '.';
    // "-45,5" under ',' is read as -45.5 and written back with a point.
    form->lat_input->setText(QStringLiteral("-45,5"));
    form->long_input->setText(QStringLiteral("-180"));
    Click(form->MenuItem8);
    EXPECT_EQ(Received(), "https https://www.openstreetmap.org/?mlat=-45.5&mlon=-180#map=17/-45.5/-180\n");
}

TEST_F(ShareTest, MapWithoutABrowserSaysSo)
{
    // No https program is registered, so xdg-open turns to $BROWSER.
    XdgEnvironment::SetHandlers("quellmark-test-sms.desktop", "");
    form->lat_input->setText(QStringLiteral("45.5"));
    form->long_input->setText(QStringLiteral("9.25"));
    SetEnglish(false);
    Click(form->MenuItem8);
    // xdg-open fell back to $BROWSER (it tries it more than once), which refused every time.
    const std::string received = Received();
    // refuse-link gets the link and an empty second argument, hence the space before the newline;
    // every repeated line must match it.
    const std::string line = "https://www.openstreetmap.org/?mlat=45.5&mlon=9.25#map=17/45.5/9.25 \n";
    ASSERT_FALSE(received.empty());
    for (std::size_t at = 0; at < received.size(); at += line.size())
        EXPECT_EQ(received.substr(at, line.size()), line);
    EXPECT_EQ(Alert(), "Nessun browser ha potuto aprire la mappa");
}

struct MapRefusal {
    const char* what;
    const char* lat;
    const char* lon;
    bool english;
    const char* message;
};

void PrintTo(const MapRefusal& c, std::ostream* os) { *os << c.what; }

class MapRefusals : public ShareTest, public ::testing::WithParamInterface<MapRefusal> {};

// None of these targets passes the checks, so no run starts and only the alert answers.
TEST_P(MapRefusals, StartsChecksRefuseWithTheirMessages)
{
    const MapRefusal& c = GetParam();
    SetEnglish(c.english);
    form->lat_input->setText(QString::fromUtf8(c.lat));
    form->long_input->setText(QString::fromUtf8(c.lon));
    Click(form->MenuItem8);
    EXPECT_FALSE(ranXdgOpen);
    EXPECT_EQ(Alert(), c.message);
}

// The checks run in order. An empty latitude (blanks count as empty) is reported before the
// longitude is looked at. "45,5" under '.' passes the first check but fails the conversion, and
// gets a message of its own. A target of zero on both axes is refused. "90.0001" and "455" are out
// of range.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapRefusals,
    ::testing::Values(
        MapRefusal{"empty latitude before a bad longitude", "  ", "abc", true,
                   "target data unavailable. Push Get pos button to retrieve actual location"},
        MapRefusal{"empty longitude, Italian", "45", "", false,
                   "dati obbiettivo non disponibili.Premi il pulsante Get pos per ricavare l'attuale posizione"},
        MapRefusal{"not a number", "abc", "9", true,
                   "target data incorrect.  Push Get pos button to retrieve actual location"},
        MapRefusal{"passes the check, fails the conversion", "45,5", "9", true,
                   "target data incorrect. Push Get pos button to retrieve actual location"},
        MapRefusal{"both zero", "0", "0.0", false,
                   "zero coordinate target. Premi il pulsante Get pos per ricavare l'attuale posizione"},
        MapRefusal{"latitude beyond 90", "90.0001", "9", true, "target data incorrect. Out of range"},
        MapRefusal{"digits only", "455", "9", false, "dati obbiettivo non corretti. Oltre i limiti"}));

// Answers the file dialog when it opens: notes its folder, then picks the
// files by name (or cancels with none).
class DialogDriver {
public:
    // Must be made before the command is triggered: the dialog runs its own modal loop, and the
    // timer, polling every 10 ms, answers it from inside that loop.
    explicit DialogDriver(QString names) : names_(std::move(names))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // Any other modal widget is ignored, and the timer keeps polling until the file dialog
            // is up.
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr)
                return;
            timer_.stop();
            // Noted before answering, so a test can check where the dialog started and whether it
            // allowed several files.
            folder = dialog->directory().absolutePath().toStdString();
            multiple = dialog->fileMode() == QFileDialog::ExistingFiles;
            // Empty names cancel the dialog, as the user's Cancel would.
            if (names_.isEmpty()) {
                dialog->reject();
                return;
            }
            // The file-name box of Qt's widget-based dialog; whatever it held is kept in typed and
            // then replaced by the names to pick.
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (edit != nullptr) {
                typed = edit->text().toStdString();
                edit->setText(names_);
            }
            // Lets a test act at the moment the files are picked, before the import starts.
            if (onAccept)
                onAccept();
            static_cast<QDialog*>(dialog)->accept();  // the dialog's own accept reads the typed names
        });
        timer_.start();
    }
    std::string folder;
    std::string typed;  // in the file-name box when the dialog opened
    bool multiple = false;
    std::function<void()> onAccept;

private:
    QString names_;
    QTimer timer_;
};

TEST_F(ShareTest, PoiImportFromTheDocumentsFolderWithCountsInABox)
{
    const std::string docs = XdgEnvironment::Documents();
    // Removed first because QFile::copy does not overwrite an existing file.
    QFile::remove(QString::fromStdString(docs + "/points.txt"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QM_TEST_POI_DIR "/points.txt"), QString::fromStdString(docs + "/points.txt")));
    // A second file, so both names typed in one entry are read.
    std::ofstream(docs + "/more.txt") << "12.3,45.6,Shop\n9.1,45.1,DUOMO\n";
    WriteSettings("[favorites]\r\nCar=9.1;45.1\r\n");
    SetEnglish(true);
    MakeFavoritesWindow();
    ASSERT_EQ(Listed(), (std::vector<std::string>{"Car"}));

    // Two quoted names in the file-name box pick both files.
    DialogDriver driver(QStringLiteral("\"points.txt\" \"more.txt\""));
    form->MenuItem14->trigger();
    EXPECT_EQ(driver.folder, docs);
    EXPECT_TRUE(driver.multiple);
    ASSERT_EQ(boxes.boxes.shown.size(), 1u);
    const auto& box = boxes.boxes.shown[0];
    EXPECT_EQ(box.owner, form);
    EXPECT_EQ(box.caption, "Import points of interest");
    // The skipped lines are summed over both files, and only the reasons that occurred are listed.
    EXPECT_EQ(box.text, "Points imported: 5\nLines skipped: 12\n- fewer than three fields: 1\n- not a number: 2\n"
                        "- position 0,0: 1\n- out of range: 2\n- no usable name: 3\n- name already taken: 3");
    // Imported points are appended after the existing Car entry in the order read, each stored as
    // longitude;latitude.
    EXPECT_EQ(ReadSettings(), "[favorites]\r\nCar=9.1;45.1\r\nDuomo=9.189982;45.464203\r\n"
                              "Galleria Vittorio Emanuele II=9.1915;45.4641\r\nSouth pole corner=-180;-90\r\n"
                              "Rome, Colosseum area=12.4964;41.9028\r\nShop=12.3;45.6\r\n");
    // The favourites list shows the imported points at once.
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Car", "Duomo", "Galleria Vittorio Emanuele II",
                                                  "South pole corner", "Rome, Colosseum area", "Shop"}));
    EXPECT_TRUE(errors.box.messages.empty());
}

TEST_F(ShareTest, PoiImportCancelledChangesNothing)
{
    WriteSettings("[favorites]\r\nCar=9.1;45.1\r\n");
    // Empty names: the dialog is cancelled.
    DialogDriver driver(QString{});
    form->MenuItem14->trigger();
    EXPECT_EQ(driver.folder, XdgEnvironment::Documents());
    EXPECT_TRUE(boxes.boxes.shown.empty());
    EXPECT_EQ(ReadSettings(), "[favorites]\r\nCar=9.1;45.1\r\n");
}

// Without a Documents folder the dialog starts in the home folder, with
// nothing typed in its file-name box.
TEST_F(ShareTest, PoiDialogWithoutADocumentsFolderStartsInTheHomeFolder)
{
    const QString docs = QString::fromStdString(XdgEnvironment::Documents());
    const QString away = docs + QStringLiteral("-away");
    ASSERT_TRUE(QDir().rename(docs, away));
    // Puts the folder back when the test ends, even if an assertion ends it early.
    struct PutBack {
        QString from, to;
        ~PutBack() { QDir().rename(from, to); }
    } putBack{away, docs};

    DialogDriver driver(QString{});
    form->MenuItem14->trigger();
    EXPECT_EQ(driver.folder, QDir::homePath().toStdString());
    EXPECT_EQ(driver.typed, "");
    EXPECT_TRUE(boxes.boxes.shown.empty());
}

// A settings file that cannot be read (here a folder of that name) is
// reported once in the run; the import that cannot be made says so in the
// alert each time it is asked for.
TEST_F(ShareTest, PoiImportIntoAnUnreadableSettingsFileSaysWhyEachTime)
{
    const std::string docs = XdgEnvironment::Documents();
    std::ofstream(docs + "/shop.txt") << "12.3,45.6,Shop\n";
    // A folder stands where the settings file should be.
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(SettingsPath())));
    for (const bool english : {true, false}) {
        SetEnglish(english);
        form->Label5->clear();
        DialogDriver driver(QStringLiteral("shop.txt"));
        form->MenuItem14->trigger();
        EXPECT_EQ(Alert(), english ? "settings.ini cannot be read: nothing imported"
                                   : "settings.ini illeggibile: nessun punto importato");
        EXPECT_EQ(errors.box.messages.size(), 1u);  // the file's own fault, once
        EXPECT_TRUE(boxes.boxes.shown.empty());     // no report of an import
        // The refused import leaves no override cursor behind.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    EXPECT_TRUE(QFileInfo(QString::fromStdString(SettingsPath())).isDir());
}

// A large import takes seconds: the wait cursor shows meanwhile. Here the
// import waits for another copy of the program that is writing the settings
// file, and that copy looks at the pointer before it lets go.
TEST_F(ShareTest, PoiImportShowsTheWaitCursorWhileItRuns)
{
    const std::string docs = XdgEnvironment::Documents();
    std::ofstream(docs + "/shop.txt") << "12.3,45.6,Shop\n";
    WriteSettings("[favorites]\r\nCar=9.1;45.1\r\n");
    SetEnglish(true);
    MakeFavoritesWindow();

    std::atomic<bool> held{false};
    std::atomic<bool> picked{false};
    std::atomic<int> shape{-1};
    const std::string settings = SettingsPath();
    std::thread otherCopy([&] {
        // Takes the settings file's write lock, as another copy of the program would, before the
        // import asks for it.
        const platform::FileWriteLock lock(settings, 1000, "the settings file");
        held = true;
        // Waits up to 60000 steps of 1 ms for the files to be picked, so the cursor is looked at
        // only once the import has begun.
        for (int waited = 0; !picked && waited < 60000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Looked at only while the import cannot go on, and for less than
        // the time it waits for the lock.
        for (int waited = 0; waited < 800 && shape < 0; ++waited) {
            if (const QCursor* cursor = QGuiApplication::overrideCursor())
                shape = cursor->shape();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // The command is not given until the lock is held, so the import must wait for it.
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    DialogDriver driver(QStringLiteral("shop.txt"));
    driver.onAccept = [&] { picked = true; };
    form->MenuItem14->trigger();
    // The thread, and with it the lock, ends once it has seen a cursor or after about 800 waits of
    // 5 ms; the import then goes on.
    otherCopy.join();

    EXPECT_EQ(shape, static_cast<int>(Qt::WaitCursor));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the cursor is back once the import is done";
    ASSERT_EQ(boxes.boxes.shown.size(), 1u);
    // A report with no skipped lines has no reason lines.
    EXPECT_EQ(boxes.boxes.shown[0].text, "Points imported: 1\nLines skipped: 0");
    EXPECT_EQ(ReadSettings(), "[favorites]\r\nCar=9.1;45.1\r\nShop=12.3;45.6\r\n");
    EXPECT_TRUE(errors.box.messages.empty());
    QFile::remove(QString::fromStdString(docs + "/shop.txt"));
}

TEST(PoiReport, ItalianWithUnreadFiles)
{
    PoiImportResult result;
    result.imported = 2;
    result.nameTaken = 1;
    result.tooLong = 1;
    result.unreadableFiles = {"/a/b.txt"};
    // Lines skipped is 2, the sum of nameTaken and tooLong; files that could not be read are
    // listed after the counts.
    EXPECT_EQ(PoiImportReport(result, false), "Punti importati: 2\nRighe scartate: 2\n- nome gia' usato: 1\n"
                                              "- riga troppo lunga: 1\nFile non letti:\n/a/b.txt");
}

TEST(ShareLinks, CoordinateTexts)
{
    // At most seven decimals, with trailing zeros dropped: 45.46420333... gives "45.4642033", 1e-5
    // gives "0.00001", and -1e-9 rounds to "0" without a minus sign.
    EXPECT_EQ(CoordinateText(45.464203), "45.464203");
    EXPECT_EQ(CoordinateText(-7.25), "-7.25");
    EXPECT_EQ(CoordinateText(180), "180");
    EXPECT_EQ(CoordinateText(1e-5), "0.00001");
    EXPECT_EQ(CoordinateText(-1e-9), "0");
    EXPECT_EQ(CoordinateText(45.46420333333333), "45.4642033");
    // The body is percent-encoded: a space becomes %20 and & becomes %26, while the comma is kept.
    EXPECT_EQ(SmsLink("9.1,45 x&y"), "sms:?body=9.1,45%20x%26y");
}

}  // namespace
