// The settings the main window reads at start-up and writes at exit, the
// language and "Set ComPort" commands, the source choice, and the message and
// error boxes they report through.

#include "platform/lcl/fake_error_box.h"
#include "tests/gui/form1_fixture.h"
#include "tests/file_size_limit.h"
#include "tests/support/as_ordinary_user.h"

#include "favorites/form4.h"
#include "favorites/form5.h"
#include "favorites/form6.h"
#include "platform/program_folder.h"
#include "screen/about_form.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {

// Registered while statics are initialised, so the Qt start-up runs before any test; Google Test
// owns the environment, and the pointer is kept only so that the call is made.
const auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment(WindowTestStartUp));

using SettingsTest = Form1Fixture;

// One start-up case: the settings text written before the window is made, the decimal separator in
// force while it is read, and the port text, language, "Set ComPort" tick and field texts the
// window must then show.
struct StartCase {
    const char* what;
    const char* file;
    char decimal;
    const char* port;
    bool english;
    bool comportopt;
    const char* lat;
    const char* lon;
};

// Lets Google Test name a failing case by its what text instead of dumping the struct's bytes.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.what; }

class StartupSettings : public Form1Fixture, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartupSettings, FieldsCaptionsAndOptionFollowTheFile)
{
    const StartCase& c = GetParam();
    // Set before the window is made, since positions are converted to this separator as they are
    // read: "45,5" under '.' shows as "45.5".
    NumberFormat.DecimalSeparator = c.decimal;
    WriteSettings(c.file);
    // Taken after writing and before start-up, so the last check proves that reading the settings
    // writes nothing back.
    const std::string before = ReadSettings();
    CreateForm();
    EXPECT_EQ(form->comport->text().toStdString(), c.port);
    EXPECT_EQ(form->English(), c.english);
    // Only these captions follow the language; Label10 reads "Get pos" in both.
    EXPECT_EQ(form->Label3->text().toStdString(), c.english ? "Distance mt" : "Distanza mt");
    EXPECT_EQ(form->Label7->text().toStdString(), c.english ? "help" : "guida");
    EXPECT_EQ(form->Label9->text().toStdString(), c.english ? "exit" : "esci");
    EXPECT_EQ(form->Label10->text().toStdString(), "Get pos");
    EXPECT_EQ(form->comportopt->isChecked(), c.comportopt);
    EXPECT_EQ(form->lat_input->text().toStdString(), c.lat);
    EXPECT_EQ(form->long_input->text().toStdString(), c.lon);
    // The target is taken from the fields at START, not here.
    EXPECT_EQ(TargetLat, 0.0);
    EXPECT_EQ(TargetLon, 0.0);
    EXPECT_EQ(ReadSettings(), before);
}

// The cases trace the reading rules. A port that is not a number falls back to "7", while -3 is
// shown as written. english is on only for "1", not "yes". Section and key names match in any
// case. A position is trimmed and may be quoted: " -7,25 " under '.' becomes "-7.25", and "45.5"
// under ',' becomes "45,5". Text that is not a number, or is empty, goes into the field as it
// stands.
INSTANTIATE_TEST_SUITE_P(
    Files, StartupSettings,
    ::testing::Values(
        StartCase{"empty file", "", '.', "7", false, false, "0", "0"},
        StartCase{"port not a number", "[settaggi]\r\ncomport=abc\r\n", '.', "7", false, false, "0", "0"},
        StartCase{"negative port shown unchanged", "[settaggi]\r\ncomport=-3\r\n", '.', "-3", false, false, "0", "0"},
        StartCase{"english yes is not true", "[settaggi]\r\nenglish=yes\r\n", '.', "7", false, false, "0", "0"},
        StartCase{"english 1", "[settaggi]\r\nenglish=1\r\ncomportopt=1\r\n", '.', "7", true, true, "0", "0"},
        StartCase{"names without regard to case", "[SETTAGGI]\r\nComPort=12\r\nEnglish=1\r\n", '.', "12", true,
                  false, "0", "0"},
        StartCase{"comma read under point", "[positions]\r\nlatitude=45,5\r\nlongitude= -7,25 \r\n", '.', "7",
                  false, false, "45.5", "-7.25"},
        StartCase{"point read under comma", "[positions]\r\nlatitude=45.5\r\nlongitude=\"9.125\"\r\n", ',', "7",
                  false, false, "45,5", "9,125"},
        StartCase{"fields are not checked", "[positions]\r\nlatitude=north\r\nlongitude=\r\n", '.', "7", false,
                  false, "north", ""}));

// One source case: whether the driver is loaded, the stored comportopt text, and whether the
// window must end in driver mode.
struct SourceCase {
    bool driverAvailable;
    const char* comportopt;
    bool useGpsApi;
};

void PrintTo(const SourceCase& c, std::ostream* os)
{
    *os << (c.driverAvailable ? "driver available" : "no driver") << ", comportopt=" << c.comportopt;
}

class SourceChoice : public Form1Fixture, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(SourceChoice, DriverModeWhereAvailableUnlessSetComPort)
{
    const SourceCase& c = GetParam();
    ImageLoaderLoaded = c.driverAvailable;
    // Preset to the opposite of the expected mode, so a pass proves that start-up set UseGpsApi
    // rather than left it alone.
    UseGpsApi = !c.useGpsApi;
    WriteSettings(std::string("[settaggi]\r\ncomportopt=") + c.comportopt + "\r\n");
    CreateForm();
    EXPECT_EQ(UseGpsApi.load(), c.useGpsApi);
    // In driver mode the port field and its label are hidden; the tick itself is shown only where
    // the driver is.
    EXPECT_EQ(form->comport->isHidden(), c.useGpsApi);
    EXPECT_EQ(form->port_lABEL->isHidden(), c.useGpsApi);
    EXPECT_EQ(form->comportopt->isVisible(), c.driverAvailable);
}

// Driver mode is chosen only when the driver is available and comportopt is "0"; without the
// driver the port is used whatever the file says.
INSTANTIATE_TEST_SUITE_P(Devices, SourceChoice,
                         ::testing::Values(SourceCase{true, "0", true}, SourceCase{true, "1", false},
                                           SourceCase{false, "0", false}, SourceCase{false, "1", false}));

// One exit case: the decimal separator, the texts left in the three fields at exit, and the values
// the file must then hold.
struct ExitCase {
    const char* what;
    char decimal;
    const char* lat;
    const char* lon;
    const char* port;
    const char* storedLat;
    const char* storedLon;
    const char* storedPort;
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.what; }

class ExitSave : public Form1Fixture, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitSave, WritesWhatConvertsAndKeepsTheRest)
{
    const ExitCase& c = GetParam();
    NumberFormat.DecimalSeparator = c.decimal;
    // Known stored values, so a field that does not convert is seen to leave its old value (1, 2
    // or 3) in place.
    WriteSettings("[settaggi]\r\ncomport=3\r\n\r\n[positions]\r\nlatitude=1\r\nlongitude=2\r\n");
    CreateForm();
    form->lat_input->setText(QString::fromLatin1(c.lat));
    form->long_input->setText(QString::fromLatin1(c.lon));
    form->comport->setText(QString::fromLatin1(c.port));
    // Destroying the window runs its exit save.
    DestroyForm();

    // Read back after the window is gone, so only what the exit wrote is seen.
    const TIniFile ini(SettingsPath());
    EXPECT_EQ(ini.ReadString("positions", "latitude", "absent"), c.storedLat);
    EXPECT_EQ(ini.ReadString("positions", "longitude", "absent"), c.storedLon);
    EXPECT_EQ(ini.ReadString("settaggi", "comport", "absent"), c.storedPort);
    // A field that does not convert is passed over quietly, with no error box.
    EXPECT_TRUE(errors.box.messages.empty());
}

// Each field is stored or kept on its own. Empty or non-numeric positions keep 1 and 2. The port
// keeps 3 when it is empty, not a number, negative (-3, though start-up shows it) or 2147483648,
// one past the largest 32-bit int. " +7" is stored as "7". Under ',' the typed "45.5" is stored as
// "45,5", and " 9,25 " is trimmed to "9,25".
INSTANTIATE_TEST_SUITE_P(
    Fields, ExitSave,
    ::testing::Values(ExitCase{"empty fields, port -3", '.', "", "", "-3", "1", "2", "3"},
                      ExitCase{"not numbers, port abc", '.', "abc", "1e", "abc", "1", "2", "3"},
                      ExitCase{"empty port", '.', "45.5", "9.25", "", "45.5", "9.25", "3"},
                      ExitCase{"point typed under comma", ',', "45.5", " 9,25 ", "12", "45,5", "9,25", "12"},
                      ExitCase{"port with sign and blank", '.', "-33.875", "151.25", " +7", "-33.875", "151.25", "7"},
                      ExitCase{"port too large", '.', "0", "0", "2147483648", "0", "0", "3"}));

// Room for the new latitude alone: key by key, the file would keep it beside the
// old longitude.
TEST_F(SettingsTest, AFailingSaveAtExitLeavesTheStoredTargetWhole)
{
    const std::string old = "[settaggi]\r\ncomport=3\r\n\r\n[positions]\r\nlatitude=1\r\nlongitude=2\r\n";
    WriteSettings(old);
    CreateForm();
    form->lat_input->setText(QStringLiteral("45.5"));
    form->long_input->setText(QStringLiteral("9.25"));
    // Raised so that the last check can see the exit close the source even though the save failed.
    GpsRunning = true;
    {
        // The limit allows 3 bytes more than the old file. "45.5" in place of "1" grows it by
        // exactly 3 bytes, and "9.25" in place of "2" by 3 more, so only a save that writes the
        // whole file at once leaves the old target whole. The scope lifts the limit before the
        // file is read back.
        const FileSizeLimit limit(old.size() + 3);
        ASSERT_TRUE(limit.Applied());
        DestroyForm();
    }
    EXPECT_EQ(ReadSettings(), old);
    // The failed save is reported in exactly one error box.
    EXPECT_EQ(errors.box.messages.size(), 1u);
    EXPECT_FALSE(GpsRunning) << "the source is closed all the same";
}

TEST_F(SettingsTest, LanguageClickedTwiceFromItalian)
{
    CreateForm();
    // Each trigger flips the language, stores english as "1" or "0" at once, recaptions the window
    // and shows one box in the new language.
    form->MenuItem17->trigger();
    EXPECT_TRUE(form->English());
    EXPECT_EQ(TIniFile(SettingsPath()).ReadString("settaggi", "english", ""), "1");
    EXPECT_EQ(form->Label3->text(), QStringLiteral("Distance mt"));

    form->MenuItem17->trigger();
    EXPECT_FALSE(form->English());
    EXPECT_EQ(TIniFile(SettingsPath()).ReadString("settaggi", "english", ""), "0");
    EXPECT_EQ(form->Label3->text(), QStringLiteral("Distanza mt"));
    EXPECT_EQ(form->Label7->text(), QStringLiteral("guida"));
    EXPECT_EQ(form->Label9->text(), QStringLiteral("esci"));

    // Two boxes, one per switch, each worded in the language just chosen and owned by the main
    // window.
    ASSERT_EQ(boxes.boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.boxes.shown[0].text, "Current language english");
    EXPECT_EQ(boxes.boxes.shown[0].caption, "Language Setting");
    EXPECT_EQ(boxes.boxes.shown[1].text, "Lingua corrente Italiano");
    EXPECT_EQ(boxes.boxes.shown[1].caption, "Settaggio Lingua");
    for (const auto& shown : boxes.boxes.shown) {
        EXPECT_EQ(shown.owner, form);
        EXPECT_EQ(shown.type, MB_OK);
    }
}

TEST_F(SettingsTest, SetComPortTogglesWhereDriverModeIsAvailable)
{
    // With the driver present the window starts in driver mode, so the first trigger ticks "Set
    // ComPort" and moves to the port.
    ImageLoaderLoaded = true;
    CreateForm();
    ASSERT_TRUE(UseGpsApi);
    ASSERT_TRUE(form->comport->isHidden());

    // Ticking shows the port field and its label, leaves driver mode and stores comportopt=1; the
    // second trigger undoes all three and stores 0, and neither shows a box.
    form->comportopt->trigger();
    EXPECT_TRUE(form->comportopt->isChecked());
    EXPECT_FALSE(UseGpsApi);
    EXPECT_FALSE(form->comport->isHidden());
    EXPECT_FALSE(form->port_lABEL->isHidden());
    EXPECT_EQ(TIniFile(SettingsPath()).ReadString("settaggi", "comportopt", ""), "1");

    form->comportopt->trigger();
    EXPECT_FALSE(form->comportopt->isChecked());
    EXPECT_TRUE(UseGpsApi);
    EXPECT_TRUE(form->comport->isHidden());
    EXPECT_TRUE(form->port_lABEL->isHidden());
    EXPECT_EQ(TIniFile(SettingsPath()).ReadString("settaggi", "comportopt", ""), "0");
    EXPECT_TRUE(boxes.boxes.shown.empty());
}

TEST_F(SettingsTest, SetComPortRefusedWhileTheSourceRuns)
{
    ImageLoaderLoaded = true;
    WriteSettings("[settaggi]\r\nenglish=0\r\n");
    CreateForm();
    // Taken after start-up, so the refused commands are seen to write nothing.
    const std::string before = ReadSettings();
    for (bool english : {false, true}) {
        // setChecked does not fire triggered, so it changes only the language the refusal is
        // worded in: Italian on the first pass, English on the second.
        form->MenuItem17->setChecked(english);
        // A running source makes "Set ComPort" refuse: the source keeps running, and the tick, the
        // mode and the port field stay as they were.
        GpsRunning = true;
        form->comportopt->trigger();
        EXPECT_FALSE(form->comportopt->isChecked());
        EXPECT_TRUE(UseGpsApi);
        EXPECT_TRUE(form->comport->isHidden());
        EXPECT_TRUE(GpsRunning);
        EXPECT_EQ(ReadSettings(), before);
    }
    ASSERT_EQ(boxes.boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.boxes.shown[0].text, "Premere prima il tasto STOP");
    EXPECT_EQ(boxes.boxes.shown[1].text, "First press the STOP button");
    for (const auto& shown : boxes.boxes.shown) {
        EXPECT_EQ(shown.caption, "Com Port Setting");
        EXPECT_EQ(shown.owner, form);
        EXPECT_EQ(shown.type, MB_OK);
    }
}

// A settings file that cannot be read, met first by a command: reported there,
// once; the commands change nothing, and the exit writes nothing over it.
TEST_F(SettingsTest, UnreadableSettingsFileMetByACommandIsReportedOnce)
{
    // The driver is present so that "Set ComPort" is offered and can be tried at all.
    ImageLoaderLoaded = true;
    CreateForm();
    // Made after start-up, so the first read to fail is the command's and not the window's.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(SettingsPath())));  // a folder where the file should be
    // One answer for the one report expected; a true answer lets the run go on, which the
    // terminations count of 0 checks.
    errors.box.answers = {true};

    form->MenuItem17->trigger();
    ASSERT_EQ(errors.box.messages.size(), 1u);
    EXPECT_NE(errors.box.messages[0].find("settings"), std::string::npos) << errors.box.messages[0];
    EXPECT_EQ(errors.terminations, 0);
    EXPECT_FALSE(form->English()) << "the tick goes back";
    EXPECT_EQ(form->Label7->text(), QStringLiteral("guida"));
    EXPECT_TRUE(boxes.boxes.shown.empty());

    // Both commands are given again on the still unreadable file: no second report is made and
    // nothing changes.
    form->comportopt->trigger();
    form->MenuItem17->trigger();
    EXPECT_EQ(errors.box.messages.size(), 1u);
    EXPECT_FALSE(form->comportopt->isChecked());
    EXPECT_TRUE(UseGpsApi);
    EXPECT_FALSE(form->English());

    // The exit save adds no report and does not put a file in place of the folder.
    DestroyForm();
    EXPECT_EQ(errors.box.messages.size(), 1u);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(SettingsPath())).isDir());
}

// A settings file that cannot be read at start-up: the start-up's box is the
// one report of the file in the run, while English-Italian and "Set ComPort",
// which cannot store their choice, say so in the alert every time they are
// given, in the window's language.
TEST_F(SettingsTest, LanguageAndSetComPortSayWhyTheyCannotBeMadeEveryTime)
{
    ImageLoaderLoaded = true;
    // Made before start-up, so the one report comes from the window's own read.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(SettingsPath())));
    errors.box.answers = {true};
    CreateForm();
    ASSERT_EQ(errors.box.messages.size(), 1u);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));

    struct Given {
        QAction* command;
        const char* said;
    };
    // Each command appears twice, so the alert is seen to come on every attempt and not only the
    // first.
    const Given given[] = {
        {form->MenuItem17, "settings.ini illeggibile: lingua non cambiata"},
        {form->comportopt, "settings.ini illeggibile: Set ComPort non cambiato"},
        {form->MenuItem17, "settings.ini illeggibile: lingua non cambiata"},
        {form->comportopt, "settings.ini illeggibile: Set ComPort non cambiato"},
    };
    for (const Given& g : given) {
        SCOPED_TRACE(g.said);
        // Reset so each check sees only the text this command wrote.
        form->Label5->setText(QStringLiteral("(none)"));
        g.command->trigger();
        EXPECT_EQ(form->Label5->text().toStdString(), g.said);
        EXPECT_FALSE(form->English());
        EXPECT_FALSE(form->comportopt->isChecked());
        EXPECT_TRUE(UseGpsApi);
    }
    // In English when the window is.
    form->MenuItem17->setChecked(true);
    form->comportopt->trigger();
    EXPECT_EQ(form->Label5->text(), QStringLiteral("settings.ini cannot be read: Set ComPort not changed"));
    form->MenuItem17->trigger();
    EXPECT_EQ(form->Label5->text(), QStringLiteral("settings.ini cannot be read: language not changed"));
    // The failed switch from English leaves the tick on.
    EXPECT_TRUE(form->English()) << "the tick goes back";

    EXPECT_EQ(errors.box.messages.size(), 1u);
    EXPECT_TRUE(boxes.boxes.shown.empty());
    DestroyForm();
    EXPECT_TRUE(QFileInfo(QString::fromStdString(SettingsPath())).isDir());
}

// The start-up as the program runs it, every window made: a settings file that
// cannot be read is reported once in the run, whatever reads or writes it.
TEST_F(SettingsTest, UnreadableSettingsFileIsReportedOnceInTheWholeRun)
{
    ImageLoaderLoaded = true;
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(SettingsPath())));
    // All windows are made in start-up order; the main window and the favourites list both read
    // the file, yet only one box is shown.
    CreateWindows();
    // The fixture's helpers work on form, so it is pointed at the main window CreateWindows made.
    form = Form1;
    EXPECT_EQ(errors.box.messages.size(), 1u) << "the main window and the favourites list read it";

    form->MenuItem17->trigger();
    form->comportopt->trigger();
    EXPECT_FALSE(form->English());
    EXPECT_EQ(form->Label3->text(), QStringLiteral("Distanza mt"));
    EXPECT_FALSE(form->comportopt->isChecked());

    form = nullptr;
    DestroyWindows();
    EXPECT_EQ(errors.box.messages.size(), 1u);
    EXPECT_TRUE(boxes.boxes.shown.empty());
}

// The file reads (there is none) but cannot be written: its folder is a file.
// Each failed write is reported, and the tick, the captions, the source and
// the file stay in agreement.
TEST_F(SettingsTest, ALanguageOrSetComPortThatCannotBeStoredIsNotMade)
{
    ImageLoaderLoaded = true;
    CreateForm();
    // An ordinary file used as the program folder, so no settings file can be created below it and
    // every store fails.
    QFile blocker(folder.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    platform::SetProgramFolderForTesting(blocker.fileName().toStdString());
    // One true answer for each of the three failed writes below.
    errors.box.answers = {true, true, true};

    form->MenuItem17->trigger();
    ASSERT_EQ(errors.box.messages.size(), 1u);
    EXPECT_FALSE(form->MenuItem17->isChecked());
    EXPECT_EQ(form->Label3->text(), QStringLiteral("Distanza mt"));
    EXPECT_TRUE(boxes.boxes.shown.empty()) << "no language message for a change not made";

    form->comportopt->trigger();
    ASSERT_EQ(errors.box.messages.size(), 2u);
    EXPECT_FALSE(form->comportopt->isChecked());
    EXPECT_TRUE(UseGpsApi);
    EXPECT_TRUE(form->comport->isHidden());

    // From English the same: the tick stays on, the captions English.
    platform::SetProgramFolderForTesting(folder.path().toStdString());
    form->MenuItem17->trigger();
    ASSERT_TRUE(form->English());
    platform::SetProgramFolderForTesting(blocker.fileName().toStdString());
    form->MenuItem17->trigger();
    EXPECT_EQ(errors.box.messages.size(), 3u);
    EXPECT_TRUE(form->MenuItem17->isChecked());
    EXPECT_EQ(form->Label3->text(), QStringLiteral("Distance mt"));
    platform::SetProgramFolderForTesting(folder.path().toStdString());
    // The file still says English, in agreement with the tick.
    EXPECT_EQ(TIniFile(SettingsPath()).ReadString("settaggi", "english", ""), "1");
}

TEST(ErrorBox, GuardedReportsWhatAHandlerThrows)
{
    lcl::ScopedFakeErrorBox errors;
    // The first report is answered true and the second false; only the false answer is counted as
    // a termination.
    errors.box.answers = {true, false};
    bool after = false;
    // Guarded catches the throw, reports what() and returns, so the line after the throw never
    // runs.
    lcl::Guarded([&] {
        throw std::runtime_error("\"abc\" is an invalid float");
        after = true;
    });
    EXPECT_FALSE(after);
    // A thrown value that is not a std::exception is reported as "Unknown error".
    lcl::Guarded([] { throw 42; });
    ASSERT_EQ(errors.box.messages.size(), 2u);
    EXPECT_EQ(errors.box.messages[0], "\"abc\" is an invalid float");
    EXPECT_EQ(errors.box.messages[1], "Unknown error");
    EXPECT_EQ(errors.terminations, 1);

    // A handler that returns normally shows no box.
    lcl::Guarded([] {});
    EXPECT_EQ(errors.box.messages.size(), 2u);
}

// One way to answer the real box: the buttons asked for, how the box is answered, and the code
// MessageBoxW must return.
struct BoxCase {
    const char* what;
    std::uint32_t type;
    std::function<void(QMessageBox*)> answer;
    int expected;
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.what; }

class RealMessageBox : public ::testing::TestWithParam<BoxCase> {};

// The real box: answered by clicking it from inside its own modal loop.
TEST_P(RealMessageBox, AnswersWithTheButtonChosen)
{
    const BoxCase& c = GetParam();
    QWidget owner;
    owner.show();
    QMessageBox* seen = nullptr;
    QString title, text;
    // MessageBoxW blocks in the box's own modal loop, so the answer is queued before the call and
    // runs from inside that loop, retrying every 10 ms until the box is the active modal widget.
    // It calls itself through a reference that stays valid because it lives until the test
    // returns.
    std::function<void()> answerWhenUp = [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen = box;
            title = box->windowTitle();
            text = box->text();
            c.answer(box);
        } else {
            QTimer::singleShot(10, answerWhenUp);
        }
    };
    QTimer::singleShot(0, answerWhenUp);
    // Text first, then caption: the checks below find the caption as the window title.
    const int result = MessageBoxW(&owner, u"Delete all favorites?", u"Attention", c.type);
    EXPECT_EQ(result, c.expected);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(title, QStringLiteral("Attention"));
    EXPECT_EQ(text, QStringLiteral("Delete all favorites?"));
}

// Escape closes an OK box as IDOK and a yes-no box as IDNO.
INSTANTIATE_TEST_SUITE_P(
    Answers, RealMessageBox,
    ::testing::Values(
        BoxCase{"ok", MB_OK, [](QMessageBox* b) { b->button(QMessageBox::Ok)->click(); }, IDOK},
        BoxCase{"ok closed by escape", MB_OK, [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); }, IDOK},
        BoxCase{"yes", MB_YESNO, [](QMessageBox* b) { b->button(QMessageBox::Yes)->click(); }, IDYES},
        BoxCase{"no", MB_YESNO, [](QMessageBox* b) { b->button(QMessageBox::No)->click(); }, IDNO},
        BoxCase{"yes-no closed by escape", MB_YESNO, [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); },
                IDNO}));

}  // namespace

namespace {

// A program folder that may be written but not read (mode 0300): the write
// cannot be locked against another copy of the program, which root's copy
// could lock. The user is told why, and the choice is not made. As root the
// folder opens whatever its mode: the piece runs as an ordinary user.
TEST_F(SettingsTest, AWriteThatCannotBeLockedIsReportedAndNotMade)
{
    // Owner and others get every right (no group bits), so the ordinary user can make the program
    // folder inside the test folder.
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                         QFileDevice::WriteOther | QFileDevice::ExeOther));
    const std::string program = folder.path().toStdString() + "/program";
    // The body returns 100 or 101 when its own set-up fails; otherwise it returns the sum of the
    // fault bits below, which is 0 when every check held.
    const int faults = RunAsOrdinaryUser([&] {
        const std::string text = "[settaggi]\r\nenglish=0\r\n";
        const std::string settings = program + "/settings.ini";
        if (::mkdir(program.c_str(), 0700) != 0)
            return 100;
        // Written while the folder is still 0700, before it loses read permission.
        std::ofstream(settings, std::ios::binary) << text;
        // Mode 0300 keeps write and search permission for the owner but takes away read.
        if (::chmod(program.c_str(), 0300) != 0)
            return 101;
        platform::SetProgramFolderForTesting(program);
        CreateForm();
        errors.box.answers = {true};
        // From Italian the switch would turn the window English; the lock cannot be taken, so the
        // switch must be reported once and undone.
        form->MenuItem17->trigger();
        int found = 0;
        found |= errors.box.messages.size() == 1 &&
                         errors.box.messages[0].find("cannot be locked") != std::string::npos
                     ? 0
                     : 1;
        found |= form->MenuItem17->isChecked() ? 2 : 0;
        found |= form->Label3->text() == QStringLiteral("Distanza mt") ? 0 : 4;
        found |= boxes.boxes.shown.empty() ? 0 : 8;
        std::ifstream in(settings, std::ios::binary);
        found |= std::string(std::istreambuf_iterator<char>(in), {}) == text ? 0 : 16;
        ::chmod(program.c_str(), 0700);
        return found;
    });
    // 1: not reported, or not why; 2, 4: the language changed all the same;
    // 8: the language message shown; 16: the file changed.
    EXPECT_EQ(faults, 0);
}

}  // namespace
