// A photo handed to the user's own program through the real xdg-open hand-over,
// with a stand-in xdg-open first on PATH whose exit status the test chooses (the
// real one exits 3 when nothing can open the file): the main window's PHOTO
// button and the photo window's "Edit", clicked in shown windows. A launch that
// fails after xdg-open started is said as one that cannot start: "Problem
// launching file", on the main window's alert or in a box over the photo window.
#include "favorites/form6.h"
#include "platform/lcl/image_control.h"
#include "tests/gui/favorites_fixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace {

const auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment(WindowTestStartUp));

const std::string kLat = "45.464203";
const std::string kLon = "9.189982";

// Counts the alert panel's appearances: one per alert shown.
class ShowCounter : public QObject {
public:
    int shown = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            ++shown;
        return QObject::eventFilter(object, event);
    }
};

class PhotoLaunchTest : public FavoritesFixture {
protected:
    void SetUp() override
    {
        FavoritesFixture::SetUp();
        if (const char* path = std::getenv("PATH"))
            savedPath = path;
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("bin")));
        bin = folder.path().toStdString() + "/bin";
        // Notes each file it is given, then ends as the test asks.
        std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << Log() << "'\n"
                                         << "exit \"${QM_XDG_OPEN_EXIT:-0}\"\n";
        ASSERT_EQ(::chmod((bin + "/xdg-open").c_str(), 0700), 0);
        ::setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
        CreateWindows();
        SetTargetFields(kLat, kLon);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        form->Label5->parentWidget()->installEventFilter(&alerts);
        relaysBefore = QCoreApplication::instance()->children().size();
    }
    void TearDown() override
    {
        ::setenv("PATH", savedPath.c_str(), 1);
        ::unsetenv("QM_XDG_OPEN_EXIT");
        FavoritesFixture::TearDown();
    }

    std::string Log() const { return folder.path().toStdString() + "/xdg-open.log"; }
    std::string Logged() const
    {
        std::ifstream in(Log());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Runs the event loop until the condition holds; false after a generous bound.
    static bool WaitUntil(const std::function<bool()>& condition)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > 60000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        return true;
    }

    void ClickPhotoButton() { QTest::mouseClick(form->Image2, Qt::LeftButton, {}, QPoint(20, 12)); }

    // Waits until every launch's answer has come back to this thread: each
    // launch leaves one relay under the application object until its answer
    // has been delivered.
    bool WaitForAnswers() const
    {
        return WaitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return QCoreApplication::instance()->children().size() == relaysBefore;
        });
    }

    std::string savedPath;
    std::string bin;
    ShowCounter alerts;
    qsizetype relaysBefore = 0;
};

struct MainCase {
    const char* name;
    unsigned major;      // the device's version
    const char* photo;   // the target's photo
    const char* exit;    // the stand-in's exit status; nullptr: no xdg-open at all
    bool said;
};

class PhotoButtonLaunch : public PhotoLaunchTest, public ::testing::WithParamInterface<MainCase> {};

TEST_P(PhotoButtonLaunch, SaysAProblemWhenXdgOpenFails)
{
    const MainCase& c = GetParam();
    version.version.major = c.major;
    PutFile(Photo(kLat, kLon, c.photo));
    if (c.exit != nullptr)
        ::setenv("QM_XDG_OPEN_EXIT", c.exit, 1);
    else
        ::setenv("PATH", (folder.path().toStdString() + "/nothing-here").c_str(), 1);
    form->Image2->show();

    ClickPhotoButton();
    if (c.exit != nullptr) {
        ASSERT_TRUE(WaitUntil([&] { return Logged() == Photo(kLat, kLon, c.photo) + "\n"; })) << Logged();
    }
    ASSERT_TRUE(WaitForAnswers());
    EXPECT_EQ(alerts.shown, c.said ? 1 : 0);
    if (c.said) {
        EXPECT_EQ(form->Label5->text(), QStringLiteral("Problem launching file"));
    }
    EXPECT_FALSE(Form6->isVisible());
    EXPECT_TRUE(form->Image2->isVisibleTo(form));
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, PhotoButtonLaunch,
    ::testing::Values(MainCase{"PngNothingOpensIt", 5, ".png", "3", true},
                      MainCase{"OlderDeviceJpgNothingOpensIt", 4, ".jpg", "3", true},
                      MainCase{"NoXdgOpen", 5, ".gif", nullptr, true},
                      MainCase{"PngOpened", 5, ".png", "0", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct EditCase {
    const char* name;
    const char* exit;
    bool said;
};

class EditLaunch : public PhotoLaunchTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditLaunch, SaysAProblemInABoxOverThePhotoWindowWhenXdgOpenFails)
{
    const EditCase& c = GetParam();
    PutJpeg("photo_60x40.jpg", Photo(kLat, kLon, ".jpg"));
    ClickPhotoButton();
    ASSERT_TRUE(Form6->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form6));
    ::setenv("QM_XDG_OPEN_EXIT", c.exit, 1);

    auto clickEdit = [&] {
        const QRect item = Form6->MainMenu1->actionGeometry(Form6->MenuItem1);
        QTest::mouseClick(Form6->MainMenu1, Qt::LeftButton, {}, item.center());
    };
    clickEdit();
    ASSERT_TRUE(WaitUntil([&] { return Logged() == Photo(kLat, kLon, ".jpg") + "\n"; })) << Logged();
    ASSERT_TRUE(WaitForAnswers());
    if (c.said) {
        ASSERT_EQ(boxes.boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.boxes.shown[0].owner, Form6);
        EXPECT_EQ(boxes.boxes.shown[0].text, "Problem launching file");
        EXPECT_EQ(boxes.boxes.shown[0].type, MB_OK);
    } else {
        EXPECT_TRUE(boxes.boxes.shown.empty());
    }
    EXPECT_EQ(alerts.shown, 0) << "not on the main window's alert, behind the photo window";
}

INSTANTIATE_TEST_SUITE_P(Outcomes, EditLaunch,
                         ::testing::Values(EditCase{"NothingOpensIt", "3", true}, EditCase{"Opened", "0", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
