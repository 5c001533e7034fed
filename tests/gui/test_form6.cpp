// The main window's PHOTO button and the target-photo window: which photo is
// shown or handed over, the picture fitted and centred, "Edit" and "Back".
#include "favorites/form6.h"
#include "platform/fake_file_service.h"
#include "platform/lcl/image_control.h"
#include "tests/gui/favorites_fixture.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <string>

namespace {

// The environment is handed to gtest at static initialisation, so Qt is started with
// WindowTestStartUp before any test here runs.
const auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment(WindowTestStartUp));

// The photo file names are built from these two coordinates through Photo and PhotoBaseName.
const std::string kLat = "45.464203";
const std::string kLon = "9.189982";

class PhotoWindowTest : public FavoritesFixture {
protected:
    // The order matters: the base fixture comes first, the windows must exist before the target
    // fields are filled, and the PHOTO button is shown so that tests can see it being hidden when
    // no photo is found.
    void SetUp() override
    {
        FavoritesFixture::SetUp();
        CreateWindows();
        SetTargetFields(kLat, kLon);
        form->Image2->show();
    }

    std::string Jpg() const { return Photo(kLat, kLon, ".jpg"); }
    std::string Png() const { return Photo(kLat, kLon, ".png"); }

    // Calls the handler directly; only PhotoButtonIsBoundInTheMainWindow goes through the button's
    // OnClick binding.
    void ClickPhotoButton() { form->Image2Click(form->Image2); }

    // Real files; launches are recorded, never run.
    platform::ScopedFakeFileService files{platform::FakeFileService::Files::Real};
};

TEST_F(PhotoWindowTest, LayoutOfTheWindow)
{
    EXPECT_EQ(Form6->windowTitle(), QStringLiteral("Target Photo"));
    EXPECT_EQ(Form6->client->size(), QSize(240, 190));
    EXPECT_EQ(Form6->client->palette().color(QPalette::Window), QColor(192, 192, 192));
    // Image1 leaves a one-pixel margin on each side of the 240-wide client, so pictures are fitted
    // into a 238 x 190 box.
    EXPECT_EQ(Form6->Image1->geometry(), QRect(1, 0, 238, 190));
    EXPECT_TRUE(Form6->Image1->Center());
    EXPECT_TRUE(Form6->Image1->Proportional());
    EXPECT_TRUE(Form6->Image1->Stretch());
    EXPECT_FALSE(Form6->Image1->HasPicture());
    const QList<QAction*> items = Form6->MainMenu1->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Edit"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("Back"));
    EXPECT_TRUE(Form6->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(Form6->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(Form6->PhotoFile.empty());
    EXPECT_FALSE(Form6->isVisible());
}

TEST_F(PhotoWindowTest, JpgIsShownFittedAndCentredOverTheMainWindowEvenWhenAPngExists)
{
    PutJpeg("photo_320x240.jpg", Jpg());
    PutFile(Png());
    form->move(30, 40);
    ClickPhotoButton();

    EXPECT_TRUE(Form6->isVisible());
    EXPECT_EQ(Form6->PhotoFile, PhotoBaseName(kLat, kLon) + ".jpg");
    // The photo window takes the main window's position and size, so moving the main window to
    // (30, 40) first shows that the position is copied.
    EXPECT_EQ(Form6->pos(), form->pos());
    EXPECT_EQ(Form6->size(), form->size());
    ASSERT_TRUE(Form6->Image1->HasPicture());
    EXPECT_EQ(Form6->Image1->Picture().size(), QSize(320, 240));
    // 320 x 240 shrinks to the width of 238, 178 high, in the middle.
    EXPECT_EQ(Form6->Image1->DestRect(), QRect(0, 6, 238, 178));
    EXPECT_TRUE(files.service.Launches().empty());
}

TEST_F(PhotoWindowTest, SmallPhotoIsEnlargedToFit)
{
    PutJpeg("photo_60x40.jpg", Jpg());
    ClickPhotoButton();
    // 60 x 40 fits by width (238/60 is less than 190/40), so the height is 40 * 238 / 60 = 158.67,
    // rounded down to 158, and (190 - 158) / 2 = 16 from the top.
    EXPECT_EQ(Form6->Image1->DestRect(), QRect(0, 16, 238, 158));
}

TEST_F(PhotoWindowTest, ANewClickReplacesTheEarlierPicture)
{
    PutJpeg("photo_320x240.jpg", Jpg());
    ClickPhotoButton();
    // Writes undecodable data under the same .jpg name, so the second click must drop the picture
    // that was loaded before.
    PutJpeg("damaged.jpg", Jpg());
    ClickPhotoButton();
    // A photo that does not decode opens the window empty; Edit still has the file.
    EXPECT_TRUE(Form6->isVisible());
    EXPECT_FALSE(Form6->Image1->HasPicture());
    EXPECT_EQ(Form6->PhotoFile, PhotoBaseName(kLat, kLon) + ".jpg");
}

// One device case: name becomes the test name, major sets the device's major version, and
// loaderBound false clears SHLoadImageFile.
struct HandOver {
    const char* name;
    unsigned major;
    bool loaderBound;
};

class PngHandOver : public PhotoWindowTest, public ::testing::WithParamInterface<HandOver> {};

// In all three device cases a .png is launched rather than shown, and the PHOTO button stays
// visible.
TEST_P(PngHandOver, OnlyAPngGoesToTheUsersProgram)
{
    version.version.major = GetParam().major;
    if (!GetParam().loaderBound)
        SHLoadImageFile = nullptr;
    PutFile(Png());
    ClickPhotoButton();
    EXPECT_FALSE(Form6->isVisible());
    const auto launches = files.service.Launches();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].file, Png());
    EXPECT_TRUE(form->Image2->isVisibleTo(form));
}

INSTANTIATE_TEST_SUITE_P(Devices, PngHandOver,
                         ::testing::Values(HandOver{"Loader", 5, true}, HandOver{"NoLoader", 5, false},
                                           HandOver{"OlderDevice", 4, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// With major version 4 and no photo, nothing is launched and the button and alert label stay as
// they were, unlike NoPhotoSaysSoInTheLanguageAndHidesTheButton below.
TEST_F(PhotoWindowTest, OlderDeviceHandsTheJpgToTheSystemAndNoPhotoLeavesTheButton)
{
    version.version.major = 4;
    ClickPhotoButton();
    EXPECT_TRUE(files.service.Launches().empty());
    EXPECT_TRUE(form->Image2->isVisibleTo(form));
    EXPECT_TRUE(form->Label5->text().isEmpty());

    PutJpeg("photo_60x40.jpg", Jpg());
    ClickPhotoButton();
    EXPECT_FALSE(Form6->isVisible());
    ASSERT_EQ(files.service.Launches().size(), 1u);
    EXPECT_EQ(files.service.Launches()[0].file, Jpg());
}

// Italian is the language after SetUp; checking MenuItem17 switches the message to English.
TEST_F(PhotoWindowTest, NoPhotoSaysSoInTheLanguageAndHidesTheButton)
{
    ClickPhotoButton();
    EXPECT_EQ(form->Label5->text(), QStringLiteral("Foto non trovata!"));
    EXPECT_FALSE(form->Image2->isVisibleTo(form));

    form->MenuItem17->setChecked(true);
    // The button is shown again so the second click can be seen hiding it again.
    form->Image2->show();
    ClickPhotoButton();
    EXPECT_EQ(form->Label5->text(), QStringLiteral("Photo missing!"));
    EXPECT_FALSE(form->Image2->isVisibleTo(form));
    EXPECT_FALSE(Form6->isVisible());
}

TEST_F(PhotoWindowTest, AFolderNamedLikeTheJpgIsNoPhoto)
{
    // A directory exists at the .jpg path, so existence alone is not enough for the path to count
    // as a photo.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Jpg())));
    ClickPhotoButton();
    EXPECT_FALSE(Form6->isVisible());
    EXPECT_FALSE(form->Image2->isVisibleTo(form));
}

TEST_F(PhotoWindowTest, EditBeforeAnyPhotoAndAfterItsFileWentDoesNothing)
{
    // With no photo shown yet, PhotoFile is empty and Edit launches nothing.
    Form6->MenuItem1Click(Form6->MenuItem1);
    EXPECT_TRUE(files.service.Launches().empty());

    PutJpeg("photo_60x40.jpg", Jpg());
    ClickPhotoButton();
    // The file is removed after being shown, so Edit finds the remembered path missing and neither
    // launches nor shows a box.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(Jpg())));
    Form6->MenuItem1->trigger();
    EXPECT_TRUE(files.service.Launches().empty());
    EXPECT_TRUE(boxes.boxes.shown.empty());
}

TEST_F(PhotoWindowTest, EditHandsTheShownFileToTheUsersProgram)
{
    PutJpeg("photo_60x40.jpg", Jpg());
    ClickPhotoButton();
    SetTargetFields("1", "2");  // the fields no longer matter: the shown file does
    Form6->MenuItem1->trigger();
    const auto launches = files.service.Launches();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].file, Jpg());
    EXPECT_TRUE(boxes.boxes.shown.empty());
}

TEST_F(PhotoWindowTest, EditFailureIsSaidInABoxOverThePhotoWindow)
{
    PutJpeg("photo_60x40.jpg", Jpg());
    ClickPhotoButton();
    // Makes the fake open fail with ENOENT, which sends Edit down its error path.
    files.service.openError = ENOENT;
    Form6->MenuItem1->trigger();
    ASSERT_EQ(boxes.boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.boxes.shown[0].owner, Form6);
    EXPECT_EQ(boxes.boxes.shown[0].text, "Problem launching file");
    EXPECT_EQ(boxes.boxes.shown[0].type, MB_OK);
    // Not on the main window's alert panel, hidden behind.
    EXPECT_TRUE(form->Label5->text().isEmpty());
}

TEST_F(PhotoWindowTest, BackMinimisesThePhotoWindowAndRestoresTheMainWindow)
{
    PutJpeg("photo_60x40.jpg", Jpg());
    form->show();
    // The main window starts minimised so the test can check that Back restores it.
    form->showMinimized();
    ClickPhotoButton();
    Form6->MenuItem2->trigger();
    EXPECT_TRUE(Form6->isMinimized());
    EXPECT_TRUE(Form6->isVisible());  // minimised, not closed
    EXPECT_FALSE(form->isMinimized());
    EXPECT_TRUE(form->isVisible());
    // The photo stays loaded; the next click opens the window restored.
    EXPECT_TRUE(Form6->Image1->HasPicture());
    // A second click on a minimised photo window must show it restored.
    ClickPhotoButton();
    EXPECT_FALSE(Form6->isMinimized());
}

TEST_F(PhotoWindowTest, PhotoButtonIsBoundInTheMainWindow)
{
    PutJpeg("photo_60x40.jpg", Jpg());
    // Checks that the main window wired OnClick itself, rather than relying on the tests' direct
    // Image2Click calls.
    ASSERT_TRUE(form->Image2->OnClick);
    form->Image2->OnClick(form->Image2);
    EXPECT_TRUE(Form6->isVisible());
}

}  // namespace
