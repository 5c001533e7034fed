// The once-a-second update on the real window: ticks run by hand over the fake
// driver or a reader's slot, on the fake clock.

#include "tests/gui/source_fixture.h"
#include "tests/file_size_limit.h"

#include "core/geodesy.h"
#include "platform/program_folder.h"
#include "tools/nmea-sim/nmea_sim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPalette>
#include <QProgressBar>
#include <QTest>

#include <cmath>
#include <functional>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

const auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment(WindowTestStartUp));

const QColor kWhite(255, 255, 255);
const QColor kGrey(128, 128, 128);

class Update : public SourceFixture {
protected:
    // Driver mode with a device that hands back, at every read, the values the
    // test has put in the shared state (an HDOP the driver does not know keeps
    // the fix quality): the shared values stay as a test sets them.
    void QuietDriver()
    {
        ImageLoaderLoaded = true;
        MakeForm();
        ASSERT_TRUE(UseGpsApi);
        driver.getResult = gpsapi::ERROR_SUCCESS;
        driver.beforeGet = [this] {
            // Knots in single precision, never a hair faster than the test's
            // speed, so the bar's 2 km/h rule sees what the test set.
            float knots = static_cast<float>(Speed / KnotsToKmh);
            if (std::fabs(knots * KnotsToKmh) > std::fabs(Speed))
                knots = std::nextafter(knots, 0.0f);
            driver.Fix(CurLat, CurLon, knots, static_cast<float>(Heading), std::numeric_limits<float>::quiet_NaN());
        };
    }
    // Driver mode handing out this fix on every request.
    void DriverFix(double lat, double lon, float knots, float course, float hdop)
    {
        driver.beforeGet = nullptr;
        driver.getResult = gpsapi::ERROR_SUCCESS;
        driver.Fix(lat, lon, knots, course, hdop);
    }
    void Tick() { form->Timer1Timer(form->Timer1); }
    QColor DistanceColour() const { return form->Label1->palette().color(QPalette::WindowText); }

    // The rectangle of pure marker red on the picture, empty when none.
    QRect Marker() const
    {
        const QImage image = form->Image1->Picture().convertToFormat(QImage::Format_RGB32);
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == qRgb(222, 0, 0))
                    box |= QRect(x, y, 1, 1);
        return box;
    }
};

// A target at `km` kilometres due north of (lat, lon), found by bisection.
double LatitudeAtDistance(double lat, double lon, double km)
{
    double lo = lat;
    double hi = lat + 2;
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        double d, az12, az21;
        DistDirs_WGS84(lat, lon, mid, lon, d, az12, az21);
        (d < km ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

// A latitude due north of (0, 1) whose distance from there comes out as
// exactly `metres`, or not a number when none is found. So close to the equator
// neighbouring latitudes lie about a femtometre apart, finer than the steps of
// a distance in metres near 12, so the exact value is there to be found.
double LatitudeAtExactMetres(double metres)
{
    const auto metresTo = [](double lat) {
        double d, az12, az21;
        DistDirs_WGS84(0, 1, lat, 1, d, az12, az21);
        return d * 1000;
    };
    double lo = 0;
    double hi = 0.001;
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        (metresTo(mid) < metres ? lo : hi) = mid;
    }
    double up = lo;
    double down = lo;
    for (int i = 0; i < 100000; ++i) {
        if (metresTo(up) == metres)
            return up;
        if (metresTo(down) == metres)
            return down;
        up = std::nextafter(up, 1.0);
        down = std::nextafter(down, 0.0);
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// --- heartbeat and signal bar

TEST_F(Update, EmptyBarFlashesForFiftyMillisecondsOnEveryTick)
{
    QuietDriver();
    GpsRunning = true;
    const auto slept = clock.clock.Slept();
    Tick();
    EXPECT_EQ(clock.clock.Slept() - slept, 50u);
    EXPECT_EQ(form->signal->value(), 0);

    FixQuality = 40;
    Speed = 3;
    TargetLat = 10;
    CurLat = 20;
    CurLon = 20;
    Tick();  // usable: the bar shows 40
    ASSERT_EQ(form->signal->value(), 40);
    const auto before = clock.clock.Slept();
    Tick();
    EXPECT_EQ(clock.clock.Slept(), before) << "a bar that shows something does not flash";
}

TEST_F(Update, BarShowsTheWholeQualityOnlyAbove2KmPerHour)
{
    QuietDriver();
    GettingPosition = true;
    RadarFrame = 1;
    FixQuality = 35;  // below the recording quality: the radar turns
    for (const auto& [speed, shown] :
         std::vector<std::pair<double, int>>{{1.5, 28}, {2.0, 28}, {-2.0, 28}, {2.5, 35}, {-2.5, 35}}) {
        SCOPED_TRACE(speed);
        Speed = speed;
        Tick();
        EXPECT_EQ(form->signal->value(), shown);
    }
    FixQuality = 39;  // 31.2 rounds to 31
    Speed = 0;
    Tick();
    EXPECT_EQ(form->signal->value(), 31);
}

// --- recording

struct RecordCase {
    int quality;
    double lat, lon;
    bool records;
};

TEST_F(Update, RecordsTheFirstFixOfQuality40WithBothCoordinatesSet)
{
    const RecordCase cases[] = {
        {40, 45.1, 0, false}, {40, 0, 9.2, false}, {39, 45.1, 9.2, false}, {40, 45.1, 9.2, true},
        {50, -33.856785, 151.215296, true},
    };
    QuietDriver();
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.quality << " " << c.lat << " " << c.lon);
        GpsRunning = false;
        form->MenuItem5Click(form);
        ASSERT_TRUE(GettingPosition);
        driver.getResult = gpsapi::ERROR_SUCCESS;  // the driver hands back the values below
        CurLat = c.lat;
        CurLon = c.lon;
        FixQuality = c.quality;
        Speed = 5;
        const std::size_t cues = Cues().size();
        ForgetAlert();
        Tick();
        EXPECT_EQ(GettingPosition, !c.records);
        EXPECT_EQ(GpsRunning, !c.records);
        EXPECT_EQ(form->Timer1->isActive(), !c.records);
        if (c.records) {
            EXPECT_EQ(form->lat_input->text().toStdString(), FloatToStr(c.lat));
            EXPECT_EQ(form->long_input->text().toStdString(), FloatToStr(c.lon));
            EXPECT_NE(ReadSettings().find("latitude=" + FloatToStr(c.lat) + "\r\n"), std::string::npos);
            EXPECT_NE(ReadSettings().find("longitude=" + FloatToStr(c.lon) + "\r\n"), std::string::npos);
            ASSERT_EQ(Cues().size(), cues + 1);
            EXPECT_EQ(Cues().back(), "sounds/inserito.wav");
            EXPECT_EQ(Alert(), "Registrato nuovo punto. Premi start per ritrovarlo !!");
            EXPECT_EQ(CurrentPicture, "splash") << "no radar frame after the record";
            EXPECT_TRUE(ShowsPicture("splash"));
            EXPECT_EQ(TargetLat, 0.0) << "the record becomes the target at START";
        } else {
            EXPECT_EQ(Cues().size(), cues);
            EXPECT_EQ(Alert(), "(none)");
            EXPECT_EQ(RadarFrame, 2);
            // The marker only once both coordinates are known.
            EXPECT_EQ(ShowsPicture("radar_88_88 1"), c.lat == 0 || c.lon == 0);
            EXPECT_EQ(Marker().isNull(), c.lat == 0 || c.lon == 0);
        }
    }
}

TEST_F(Update, RecordWritesTheLocalesDecimalSeparatorAndShowsThePhotoButton)
{
    NumberFormat.DecimalSeparator = ',';
    NumberFormat.ThousandSeparator = '.';
    files.service.AddFile(PhotoPath("45464203", "9189982") + ".jpeg");
    QuietDriver();
    form->Image2->setVisible(false);
    form->MenuItem17->setChecked(true);
    form->MenuItem5Click(form);
    DriverFix(45.464203, 9.189982, 0, 0, 2.0f);
    Tick();
    EXPECT_EQ(form->lat_input->text(), QStringLiteral("45,464203"));
    EXPECT_EQ(form->long_input->text(), QStringLiteral("9,189982"));
    EXPECT_NE(ReadSettings().find("latitude=45,464203"), std::string::npos);
    EXPECT_EQ(Alert(), "registered new point. Push start to find it !!");
    EXPECT_TRUE(form->Image2->isVisibleTo(form));
}

// The PHOTO button goes with the recorded point: the target before had a
// photo (the button showed), the new point has none.
TEST_F(Update, RecordedPointWithoutAPhotoHidesThePhotoButton)
{
    WriteSettings("[positions]\r\nlatitude=45.464203\r\nlongitude=9.189982\r\n");
    files.service.AddFile(PhotoPath("454642039189982", ".jpg"));
    QuietDriver();
    ASSERT_TRUE(form->Image2->isVisibleTo(form));
    form->MenuItem5Click(form);
    DriverFix(45.5, 9.25, 0, 0, 2.0f);
    Tick();
    ASSERT_FALSE(GettingPosition);
    EXPECT_FALSE(form->Image2->isVisibleTo(form));
}

// Positions wider than the field show their degrees, as they come in and
// once recorded.
TEST_F(Update, IncomingAndRecordedPositionsShowFromTheirFirstDigit)
{
    QuietDriver();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    form->MenuItem5Click(form);
    for (const float hdop : {8.5f, 1.0f}) {
        SCOPED_TRACE(hdop);
        DriverFix(-33.85678512345678, 151.2152961234567, 0, 0, hdop);
        Tick();
        EXPECT_EQ(GettingPosition, hdop > 4);
        ASSERT_GT(form->lat_input->fontMetrics().horizontalAdvance(form->lat_input->text()), form->lat_input->width());
        EXPECT_EQ(form->lat_input->cursorPosition(), 0);
        EXPECT_EQ(form->long_input->cursorPosition(), 0);
    }
}

TEST_F(Update, RadarTurnsThroughNineFramesAndTheMarkerStaysOnTheScreen)
{
    QuietDriver();
    form->MenuItem5Click(form);
    FixQuality = 20;
    std::set<std::pair<int, int>> places;
    for (int i = 0; i < 40; ++i) {
        const int frame = i % 9 + 1;
        SCOPED_TRACE(i);
        const bool positioned = i >= 9;
        CurLat = positioned ? 45.5 : 0;
        CurLon = positioned ? 9.25 : 0;
        clock.clock.Advance(7919u * static_cast<unsigned>(i));  // a new seed for each tick
        Tick();
        EXPECT_EQ(RadarFrame, frame % 9 + 1);
        EXPECT_TRUE(CurrentPicture.empty());
        const QRect marker = Marker();
        if (!positioned) {
            EXPECT_TRUE(ShowsPicture("radar_88_88 " + std::to_string(frame)));
            EXPECT_TRUE(marker.isNull());
            continue;
        }
        ASSERT_EQ(marker.size(), QSize(5, 5));
        EXPECT_GE(marker.left(), 18);
        EXPECT_LE(marker.left(), 62);
        EXPECT_GE(marker.top(), 25);
        EXPECT_LE(marker.top(), 64);
        places.insert({marker.left(), marker.top()});
        EXPECT_EQ(form->lat_input->text(), QStringLiteral("45.5")) << "the position shows as it comes in";
    }
    EXPECT_GT(places.size(), 10u) << "the marker moves about";
}

// The error box of a failing tick, with a tick arriving while it is open.
class BoxWithTick final : public lcl::ErrorBox {
public:
    bool Show(QWidget*, const std::string& message) override
    {
        messages.push_back(message);
        if (whileOpen)
            whileOpen();
        return true;
    }
    std::vector<std::string> messages;
    std::function<void()> whileOpen;
};

TEST_F(Update, AFailedSettingsWriteShowsOneBoxAndIsRetriedAfterItCloses)
{
    QuietDriver();
    form->MenuItem5Click(form);
    DriverFix(45.5, 9.25, 0, 0, 1.0f);
    // The settings file cannot be written while its folder is a plain file.
    QFile blocker(folder.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    platform::SetProgramFolderForTesting(blocker.fileName().toStdString());
    BoxWithTick box;
    int ticksWhileOpen = 0;
    int depth = 0;
    box.whileOpen = [&] {
        if (depth > 0)
            return;  // a box inside the box fails the test below; no deeper than that
        ++depth;
        ++ticksWhileOpen;
        const int gets = driver.gets;
        form->Timer1Event();
        EXPECT_EQ(driver.gets, gets) << "a tick while the box is open does nothing";
        --depth;
    };
    lcl::SetErrorBox(&box);
    form->Timer1Event();
    EXPECT_EQ(box.messages.size(), 1u);
    EXPECT_TRUE(GettingPosition);
    EXPECT_TRUE(GpsRunning);

    form->Timer1Event();  // the box is closed: the next tick tries again
    EXPECT_EQ(box.messages.size(), 2u);
    EXPECT_EQ(ticksWhileOpen, 2);

    platform::SetProgramFolderForTesting(folder.path().toStdString());
    box.whileOpen = nullptr;
    form->Timer1Event();
    EXPECT_EQ(box.messages.size(), 2u);
    EXPECT_FALSE(GettingPosition);
    EXPECT_NE(ReadSettings().find("latitude=45.5"), std::string::npos);
    lcl::SetErrorBox(&errors.box);
}

// A settings file that cannot be read is never written over: the point is
// recorded into the fields for this run, and the file is reported once.
TEST_F(Update, ARecordWithAnUnreadableSettingsFileIsTheTargetOfThisRunOnly)
{
    QuietDriver();
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(SettingsPath())));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        form->MenuItem5Click(form);
        DriverFix(45.5 + run, 9.25, 0, 0, 1.0f);
        form->Timer1Event();
        EXPECT_FALSE(GettingPosition);
        EXPECT_EQ(form->lat_input->text(), run == 0 ? QStringLiteral("45.5") : QStringLiteral("46.5"));
        EXPECT_EQ(Alert(), "Registrato nuovo punto. Premi start per ritrovarlo !!");
    }
    DestroyForm();
    EXPECT_EQ(errors.box.messages.size(), 1u);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(SettingsPath())).isDir());
}

// The close after a record fails and says so; a Get pos tapped while that
// alert is on screen finds the source still marked running.
TEST_F(Update, GetPosTappedDuringAFailingCloseAfterARecordLeavesNoTimerRunning)
{
    QuietDriver();
    form->MenuItem5Click(form);
    ASSERT_TRUE(form->Timer1->isActive());
    DriverFix(45.5, 9.25, 0, 0, 1.0f);
    driver.closeThrows = true;
    int taps = 0;
    driver.whileClosing = [&] {
        // Queued as a tap is: it runs when the alert lets messages through.
        QMetaObject::invokeMethod(
            form,
            [&] {
                ++taps;
                EXPECT_TRUE(GpsRunning) << "the close is still under way";
                form->savepos_bt->OnClick(form->savepos_bt);
            },
            Qt::QueuedConnection);
    };
    form->Timer1Event();
    driver.whileClosing = nullptr;
    driver.closeThrows = false;

    EXPECT_EQ(taps, 1);
    EXPECT_EQ(form->lat_input->text(), QStringLiteral("45.5")) << "the point was recorded";
    EXPECT_FALSE(GpsRunning);
    EXPECT_FALSE(form->Timer1->isActive()) << "no timer turning the radar over a closed source";
    EXPECT_TRUE(errors.box.messages.empty());

    // The next Get pos opens the source again.
    form->MenuItem5Click(form);
    EXPECT_TRUE(GpsRunning);
    EXPECT_TRUE(form->Timer1->isActive());
}

// Room for the new latitude alone: key by key, the file would keep it beside the
// old longitude.
TEST_F(Update, ARecordWhoseWriteFailsLeavesTheStoredPairWholeAndIsRetried)
{
    const std::string old = "[positions]\r\nlatitude=1\r\nlongitude=2\r\n";
    WriteSettings(old);
    QuietDriver();
    form->MenuItem5Click(form);
    DriverFix(45.5, 9.25, 0, 0, 1.0f);
    {
        const FileSizeLimit limit(old.size() + 3);
        ASSERT_TRUE(limit.Applied());
        form->Timer1Event();
    }
    EXPECT_EQ(ReadSettings(), old);
    EXPECT_EQ(errors.box.messages.size(), 1u);
    EXPECT_TRUE(GettingPosition);

    form->Timer1Event();  // the next tick tries again
    EXPECT_EQ(ReadSettings(), "[positions]\r\nlatitude=45.5\r\nlongitude=9.25\r\n");
    EXPECT_FALSE(GettingPosition);
}

// --- navigation

TEST_F(Update, UnusableFixHalvesTheQualityOnEveryTick)
{
    QuietDriver();
    FixQuality = 50;
    Speed = 3;
    std::vector<int> seen;
    for (int i = 0; i < 8; ++i) {
        Tick();
        seen.push_back(FixQuality);
    }
    EXPECT_EQ(seen, (std::vector<int>{25, 12, 6, 3, 2, 1, 0, 0}));
    EXPECT_EQ(MissedFixes, 5);
}

TEST_F(Update, APositionWithinHalfADegreeOfZeroZeroIsNoFix)
{
    struct Case {
        double lat, lon;
        bool usable;
    };
    for (const Case& c : {Case{0.4, -0.3, false}, Case{0.5, -0.5, false}, Case{0.6, 0, true}, Case{0, -0.51, true},
                          Case{std::numeric_limits<double>::quiet_NaN(), 0, false}}) {
        SCOPED_TRACE(testing::Message() << c.lat << " " << c.lon);
        QuietDriver();
        TargetLat = 45;
        TargetLon = 9;
        FixQuality = 30;
        Speed = 3;
        CurLat = c.lat;
        CurLon = c.lon;
        Tick();
        EXPECT_EQ(FixQuality, c.usable ? 30 : 15);
        EXPECT_EQ(MissedFixes, c.usable ? 0 : 1);
        EXPECT_EQ(form->Label1->text().isEmpty(), !c.usable);
        DestroyForm();
        ResetSharedState();
    }
}

// Walking onto the target and standing there: the distance reads 0, fresh,
// for as long as the fix stays there; the compass has no direction to show,
// keeps its last picture and greys it after six such seconds, as after any
// six seconds without a direction.
TEST_F(Update, StandingOnTheTargetShowsZeroFreshWhileTheCompassKeepsItsLastDirection)
{
    QuietDriver();
    TargetLat = 45.5;
    TargetLon = 9.25;
    DriverFix(45.4999, 9.25, 2.0f, 0, 1.0f);  // walking north towards it
    Tick();
    ASSERT_EQ(form->Label1->text(), QStringLiteral("11"));
    ASSERT_EQ(CurrentPicture, "bussola_good_0");
    form->Label1->setFont([&] { QFont f = form->Label1->font(); f.setPixelSize(16); return f; }());

    DriverFix(45.5, 9.25, 0.0f, 0, 1.0f);  // there, standing
    for (int i = 1; i <= 8; ++i) {
        SCOPED_TRACE(i);
        Tick();
        ASSERT_EQ(CurLat, TargetLat);
        ASSERT_EQ(CurLon, TargetLon);
        EXPECT_EQ(form->signal->value(), 40);
        EXPECT_EQ(form->Label1->text(), QStringLiteral("0"));
        EXPECT_EQ(form->Label1->font().pixelSize(), 29) << "the size of a distance under 10 km";
        EXPECT_EQ(DistanceColour(), kWhite);
        EXPECT_EQ(CurrentPicture, i < 6 ? "bussola_good_0" : "bussola_grey_0");
    }

    // A display gone grey before the target is reached turns fresh there.
    StaleTicks = 10;
    MissedFixes = 5;
    Tick();
    EXPECT_EQ(form->Label1->text(), QStringLiteral("0"));
    EXPECT_EQ(DistanceColour(), kWhite);
    Tick();
    EXPECT_EQ(DistanceColour(), kWhite);
}

TEST_F(Update, DistanceInWholeMetresWithTheFontSizeOfTheDistance)
{
    struct Case {
        double km;
        const char* text;
        int pixels;  // the font's size
    };
    const Case cases[] = {
        {9.9994, "9999", 29}, {9.99951, "10000", 29}, {10.0001, "10000", 16}, {0.0124, "12", 29},
        {0.0136, "14", 29},   {0.0004, "0", 29},      {123.4567, "123457", 16},
    };
    QuietDriver();
    ASSERT_EQ(form->Label1->font().pixelSize(), 29) << "the near size is the layout's own";
    FixQuality = 40;
    Speed = 3;
    CurLat = 45;
    CurLon = 9;
    TargetLon = 9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.km);
        TargetLat = LatitudeAtDistance(45, 9, c.km);
        Tick();
        EXPECT_EQ(form->Label1->text().toStdString(), c.text);
        EXPECT_EQ(form->Label1->font().pixelSize(), c.pixels) << "22 or 12 points at 96 dots per inch, whatever the screen";
    }
}

// Exact halves of a metre go to the even neighbour.
TEST_F(Update, WholeMetresRoundHalvesToEven)
{
    struct Case {
        double metres;
        const char* text;
    };
    QuietDriver();
    FixQuality = 40;
    Speed = 3;
    CurLat = 0;  // on the equator: the longitude makes it a position
    CurLon = 1;
    TargetLon = 1;
    for (const Case& c : {Case{12.5, "12"}, Case{13.5, "14"}, Case{0.5, "0"}}) {
        SCOPED_TRACE(c.metres);
        TargetLat = LatitudeAtExactMetres(c.metres);
        ASSERT_FALSE(std::isnan(TargetLat)) << "no latitude at exactly that distance";
        form->Label1->clear();
        Tick();
        EXPECT_EQ(form->Label1->text().toStdString(), c.text);
    }
}

// 30 is the quality needed to navigate.
TEST_F(Update, Quality29DoesNotNavigateAnd30Does)
{
    QuietDriver();
    TargetLat = 45.01;
    TargetLon = 9;
    for (const int quality : {29, 30}) {
        SCOPED_TRACE(quality);
        form->Label1->clear();
        MissedFixes = 0;
        FixQuality = quality;
        Speed = 3;
        CurLat = 45;
        CurLon = 9;
        Tick();
        EXPECT_EQ(form->Label1->text().isEmpty(), quality < 30);
        EXPECT_EQ(MissedFixes, quality < 30 ? 1 : 0);
        EXPECT_EQ(FixQuality, quality < 30 ? 14 : quality) << "halved on a tick without a usable fix";
    }
}

TEST_F(Update, CompassPointsToTheTargetRelativeToTheCourse)
{
    struct Case {
        double heading;
        double speed;
        double relBearing;
        const char* picture;
        int missed;
    };
    // The target lies due north, azimuth 0.
    const Case cases[] = {
        {350, 3, 10, "bussola_good_1", 0},   {10, 3, 350, "bussola_good_31", 0},
        {90, 0.002, 270, "bussola_good_24", 0}, {180, 0.001, 180, "bussola_grey_16", 1},
        {0, -5, 0, "bussola_grey_0", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        QuietDriver();
        FixQuality = 40;
        CurLat = 20;
        CurLon = 10;
        TargetLat = 20.01;
        TargetLon = 10;
        Heading = c.heading;
        Speed = c.speed;
        StaleTicks = 4;
        Tick();
        EXPECT_NEAR(RelBearing, c.relBearing, 1e-6);
        EXPECT_EQ(CurrentPicture, c.picture);
        EXPECT_TRUE(ShowsPicture(c.picture));
        EXPECT_EQ(MissedFixes, c.missed);
        EXPECT_EQ(StaleTicks, c.missed ? 5 : 0);
        DestroyForm();
        ResetSharedState();
    }
}

TEST_F(Update, SixMissesGreyTheDisplayAndTheNextGoodFixBringsItBack)
{
    QuietDriver();
    TargetLat = 45.01;
    TargetLon = 9;
    DriverFix(45, 9, 2.0f, 350, 3.0f);
    Tick();
    ASSERT_EQ(CurrentPicture, "bussola_good_1");
    ASSERT_EQ(StaleTicks, 0);

    // The driver has no fix young enough any more: each refused read is a
    // miss, although the last fix it gave was a good one.
    driver.getResult = gpsapi::ERROR_NOT_READY;
    for (int i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        Tick();
        EXPECT_EQ(CurrentPicture, i < 6 ? "bussola_good_1" : "bussola_grey_1");
        EXPECT_EQ(DistanceColour(), i < 6 ? kWhite : kGrey);
        EXPECT_EQ(MissedFixes, std::min(i, 5));
    }
    EXPECT_EQ(StaleTicks, 10);
    Tick();
    EXPECT_EQ(MissedFixes, 5);

    DriverFix(45, 9, 2.0f, 350, 3.0f);
    Tick();
    EXPECT_EQ(CurrentPicture, "bussola_good_1");
    EXPECT_EQ(MissedFixes, 0);
    EXPECT_EQ(StaleTicks, 0);
    EXPECT_EQ(DistanceColour(), kGrey) << "the colour is decided at the start of the next tick";
    Tick();
    EXPECT_EQ(DistanceColour(), kWhite);
}

TEST_F(Update, StalenessCarriesOverIntoTheNextRun)
{
    QuietDriver();
    StaleTicks = 7;
    for (int i = 1; i <= 3; ++i) {
        Tick();
        EXPECT_EQ(DistanceColour(), i < 3 ? kWhite : kGrey) << i;
    }
}

TEST_F(Update, ComModeRereadsTheTextUntilTheMissesPileUpAndRecordingUsesEachOnce)
{
    MakeForm();
    IdleReader();
    const std::string fix = nmeasim::Burst(nmeasim::Fix{});
    GettingPosition = true;
    RadarFrame = 1;
    FixQuality = 0;
    // Radar: the text is taken, used once.
    GpsThread->StoreNmeaBuffer("$GPGSA,A,1,,,,,,,,,,,,,,,*1E");
    Tick();
    EXPECT_EQ(GpsThread->ReadNmeaBuffer(), "");

    GettingPosition = false;
    TargetLat = 45.5;
    TargetLon = 9.25;
    GpsThread->StoreNmeaBuffer(fix);
    Tick();
    EXPECT_EQ(MissedFixes, 0);
    EXPECT_EQ(GpsThread->ReadNmeaBuffer(), fix) << "navigation reads and leaves it";
    MissedFixes = 4;
    Tick();
    EXPECT_EQ(GpsThread->ReadNmeaBuffer(), "") << "after more than three misses the poll takes it";
    EXPECT_EQ(MissedFixes, 0) << "parsed one last time";
}

TEST_F(Update, AReceiverGoneQuietGreysTheDisplayInsteadOfRepeatingItsLastFix)
{
    MakeForm();
    IdleReader();
    TargetLat = 45.5;
    TargetLon = 9.25;
    GpsThread->StoreNmeaBuffer(nmeasim::Burst(nmeasim::Fix{}));  // a walker, moving
    // Ticks that come while the text is younger than a read and a tick take it.
    const int freshTicks = static_cast<int>(NmeaTextStaleAfterMs / 1000);
    for (int tick = 0; tick < freshTicks; ++tick) {
        clock.clock.Advance(1000);
        Tick();
        EXPECT_EQ(MissedFixes, 0);
    }
    // The receiver says nothing more: once its text has outlived a whole read
    // and a tick, the ticks miss.
    ASSERT_GT(5000u, NmeaTextStaleAfterMs);
    for (int miss = 1; miss <= 6; ++miss) {
        SCOPED_TRACE(miss);
        clock.clock.Advance(1000);
        Tick();
        EXPECT_EQ(CurrentPicture.rfind(miss < 6 ? "bussola_good_" : "bussola_grey_", 0), 0u);
    }
    EXPECT_EQ(DistanceColour(), kGrey);
    EXPECT_EQ(GpsThread->ReadNmeaBuffer(), "");
}

// The driver hands out its last fix for as long as it is younger than the
// maximum age the program asks for. Told apart by its fix time, it counts for
// one more tick and then greys the display as a silent serial receiver does,
// well within ten seconds of the receiver's last fix.
TEST_F(Update, ADriverHandingOutItsLastFixAgainGreysTheDisplayAsASilentReceiverDoes)
{
    QuietDriver();
    ASSERT_TRUE(OpenGpsDevice());
    GpsRunning = true;
    TargetLat = 45.5;
    TargetLon = 9.25;
    DriverFix(45.4642, 9.19, 10.0f, 90.0f, 1.5f);
    for (std::uint16_t second = 10; second < 15; ++second) {
        driver.fill.stUTCTime = GPS_FIX_TIME{2024, 3, 0, 17, 12, 30, second, 0};
        clock.clock.Advance(1000);
        Tick();
        EXPECT_EQ(MissedFixes, 0);
    }
    // Silence: every request gets the fix of 12:30:14 again.
    for (int tick = 1; tick <= 7; ++tick) {
        SCOPED_TRACE(tick);
        clock.clock.Advance(1000);
        Tick();
        EXPECT_EQ(CurrentPicture.rfind(tick < 7 ? "bussola_good_" : "bussola_grey_", 0), 0u);
    }
    EXPECT_EQ(DistanceColour(), kGrey);
}

// --- the compass

TEST_F(Update, CompassPictureForEveryAngle)
{
    struct Case {
        double angle;
        const char* picture;  // null: nothing shown
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {5.624, "bussola_good_0"},  {5.625, "bussola_good_0"},   {16.875, "bussola_good_2"},
        {354.375, "bussola_good_0"}, {354.3, "bussola_good_31"}, {360, "bussola_good_0"},
        {-5.7, "bussola_good_31"},  {-365.7, "bussola_good_31"}, {736.875, "bussola_good_2"},
        {nan, nullptr},             {inf, nullptr},              {-inf, nullptr},
    };
    MakeForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        LoadPicture(form->Image1, "splash");
        CurrentPicture = "splash";
        form->ShowCompass(c.angle, "good");
        EXPECT_EQ(CurrentPicture, c.picture ? c.picture : "splash");
        EXPECT_TRUE(ShowsPicture(c.picture ? c.picture : "splash"));
    }
    // The picture on display is not loaded again.
    form->ShowCompass(90, "grey");
    form->Image1->SetPicture(QImage());
    form->ShowCompass(91, "grey");
    EXPECT_FALSE(form->Image1->HasPicture());
}

}  // namespace
