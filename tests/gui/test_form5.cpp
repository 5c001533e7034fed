// The save-favourite window: its layout, "Back", and the Photo command with
// START's checks first, the camera's question and the PHOTO button refresh.
#include "favorites/camera_capture.h"
#include "platform/camera_api.h"
#include "favorites/camera_binding.h"
#include "favorites/form5.h"
#include "platform/fake_file_service.h"
#include "platform/lcl/image_control.h"
#include "platform/lcl/window_switching.h"
#include "tests/gui/favorites_fixture.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment(WindowTestStartUp));

const std::string kLat = "45.464203";
const std::string kLon = "9.189982";

// A camera that writes a small JPEG where it is told to, or nothing.
struct Capture {
    std::string path;
    double latitude = 0, longitude = 0;
};
std::vector<Capture> captures;
bool cameraWrites = true;

int FakeCamera(const char16_t* path, double latitude, double longitude, char16_t*, int)
{
    captures.push_back({platform::Narrow(path), latitude, longitude});
    if (!cameraWrites)
        return CameraCaptureFailed;
    const std::string linuxPath = platform::ToLinuxPath(captures.back().path);
    QFile::remove(QString::fromStdString(linuxPath));
    return QFile::copy(QStringLiteral(QM_TEST_JPEG_DIR "/photo_60x40.jpg"), QString::fromStdString(linuxPath)) ? 0 : 1;
}

class SaveFavoriteTest : public FavoritesFixture {
protected:
    void SetUp() override
    {
        FavoritesFixture::SetUp();
        captures.clear();
        cameraWrites = true;
        CreateWindows();
        SetTargetFields(kLat, kLon);
    }
    void TearDown() override
    {
        fnCameraCapture = nullptr;
        FavoritesFixture::TearDown();
    }

    void ClickPhoto() { Form5->Image2Click(Form5->Image2); }
    std::string Label2() const { return Form5->Label2->text().toStdString(); }

    platform::ScopedFakeFileService files{platform::FakeFileService::Files::Real};
};

TEST_F(SaveFavoriteTest, LayoutOfTheWindow)
{
    EXPECT_EQ(Form5->windowTitle(), QStringLiteral("saving favorite"));
    EXPECT_EQ(Form5->client->size(), QSize(240, 190));
    EXPECT_EQ(Form5->client->palette().color(QPalette::Window), QColor(255, 255, 255));
    struct Place {
        QWidget* control;
        QRect at;
    };
    for (const Place& p : {Place{Form5->Label1, QRect(2, 0, 236, 40)}, Place{Form5->Shape1, QRect(2, 42, 236, 22)},
                           Place{Form5->Edit1, QRect(3, 44, 233, 18)}, Place{Form5->Image1, QRect(8, 64, 102, 50)},
                           Place{Form5->Image2, QRect(128, 64, 102, 50)}, Place{Form5->Label2, QRect(2, 115, 236, 75)}})
        EXPECT_EQ(p.control->geometry(), p.at) << p.control->objectName().toStdString();
    EXPECT_TRUE(Form5->Label1->wordWrap());
    EXPECT_TRUE(Form5->Label1->font().bold());
    EXPECT_EQ(Form5->Label1->font().pixelSize(), 13);
    EXPECT_EQ(Form5->Label1->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    EXPECT_TRUE(Form5->Label2->wordWrap());
    EXPECT_EQ(Form5->Label2->font().pixelSize(), 12);
    EXPECT_EQ(Form5->Label2->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(Form5->Edit1->palette().color(QPalette::Base), QColor(166, 202, 240));
    EXPECT_EQ(Form5->Edit1->palette().color(QPalette::Text), QColor(255, 255, 255));
    EXPECT_TRUE(Form5->Label1->text().isEmpty());
    EXPECT_TRUE(Form5->Label2->text().isEmpty());
    EXPECT_EQ(Form5->Image1->Picture().size(), QSize(102, 50));
    EXPECT_EQ(Form5->Image2->Picture(), PhotoButtonPicture());
    EXPECT_EQ(Form5->focusProxy(), Form5->Edit1);
    const QList<QAction*> items = Form5->MainMenu1->actions();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Back"));
}

struct FieldCase {
    const char* name;
    const char* lat;
    const char* lon;
    bool english;
    const char* said;
};

class PhotoRefusesTheFields : public SaveFavoriteTest, public ::testing::WithParamInterface<FieldCase> {};

// A field that START would refuse gives START's message here, and no photo
// name is made from it (nothing is even looked up).
TEST_P(PhotoRefusesTheFields, WithStartsMessage)
{
    const FieldCase& c = GetParam();
    fnCameraCapture = FakeCamera;
    form->MenuItem17->setChecked(c.english);
    SetTargetFields(c.lat, c.lon);
    form->Image2->show();
    const std::size_t testedBefore = files.service.Tested().size();
    ClickPhoto();
    EXPECT_EQ(Label2(), c.said);
    EXPECT_TRUE(captures.empty());
    EXPECT_EQ(files.service.Tested().size(), testedBefore);
    EXPECT_TRUE(boxes.boxes.shown.empty());
    EXPECT_TRUE(form->Image2->isVisibleTo(form));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, PhotoRefusesTheFields,
    ::testing::Values(
        FieldCase{"EmptyLatitude", " ", "9.1", true,
                  "target data unavailable. Push Get pos button to retrieve actual location"},
        FieldCase{"EmptyLongitudeItalian", "45.4", "", false,
                  "dati obbiettivo non disponibili.Premi il pulsante Get pos per ricavare l'attuale posizione"},
        FieldCase{"NotANumber", "45.4", "abc", true,
                  "target data incorrect.  Push Get pos button to retrieve actual location"},
        FieldCase{"SlashInText", "45/4", "9.1", true,
                  "target data incorrect.  Push Get pos button to retrieve actual location"},
        FieldCase{"Zero", "0", "0", true, "zero target coordinate. Push Get pos button to retrieve actual location"},
        FieldCase{"OutOfRange", "90.0001", "9", false, "dati obbiettivo non corretti. Oltre i limiti"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveFavoriteTest, AGoodPhotoClearsAnEarlierMessage)
{
    SetTargetFields("", "");
    ClickPhoto();
    ASSERT_FALSE(Label2().empty());
    SetTargetFields(kLat, kLon);
    ClickPhoto();
    EXPECT_TRUE(Label2().empty());
}

TEST_F(SaveFavoriteTest, CameraAsksBeforeReplacingTheJpgAndNoChangesNothing)
{
    fnCameraCapture = FakeCamera;
    PutJpeg("photo_320x240.jpg", Photo(kLat, kLon, ".jpg"));
    form->Image2->hide();
    boxes.boxes.answers = {IDNO};
    ClickPhoto();
    ASSERT_EQ(boxes.boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.boxes.shown[0].owner, Form5);
    EXPECT_EQ(boxes.boxes.shown[0].text, "Foto già esistente. Sovrascrivo??");
    EXPECT_EQ(boxes.boxes.shown[0].caption, "Attention");
    EXPECT_EQ(boxes.boxes.shown[0].type, MB_YESNO);
    EXPECT_TRUE(captures.empty());
    EXPECT_FALSE(form->Image2->isVisibleTo(form));  // not touched

    form->MenuItem17->setChecked(true);
    boxes.boxes.answers = {IDYES};
    ClickPhoto();
    ASSERT_EQ(boxes.boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.boxes.shown[1].text, "Photo already exists. Overwrite??");
    ASSERT_EQ(captures.size(), 1u);
    EXPECT_EQ(captures[0].path, PhotoBaseName(kLat, kLon) + ".jpg");
    EXPECT_DOUBLE_EQ(captures[0].latitude, 45.464203);
    EXPECT_DOUBLE_EQ(captures[0].longitude, 9.189982);
    EXPECT_TRUE(form->Image2->isVisibleTo(form));
}

TEST_F(SaveFavoriteTest, CameraWithOnlyAPngAsksNothingAndTheButtonFollowsTheJpgAlone)
{
    fnCameraCapture = FakeCamera;
    PutFile(Photo(kLat, kLon, ".png"));
    cameraWrites = false;  // a capture that leaves no ".jpg"
    form->Image2->show();
    ClickPhoto();
    EXPECT_TRUE(boxes.boxes.shown.empty());
    EXPECT_EQ(captures.size(), 1u);
    EXPECT_FALSE(form->Image2->isVisibleTo(form));
    EXPECT_EQ(Label2(), CameraFailureMessage(CameraCaptureFailed, false)) << "the failure is said";

    cameraWrites = true;
    ClickPhoto();
    EXPECT_TRUE(boxes.boxes.shown.empty());
    EXPECT_TRUE(form->Image2->isVisibleTo(form));
}

TEST_F(SaveFavoriteTest, WithoutTheCameraNoQuestionAndTheButtonFollowsAnyPhoto)
{
    for (const unsigned major : {4u, 5u}) {
        version.version.major = major;
        fnCameraCapture = major == 4 ? FakeCamera : nullptr;  // bound but too old a device, or not bound
        PutJpeg("photo_60x40.jpg", Photo(kLat, kLon, ".jpg"));
        PutFile(Photo(kLat, kLon, ".gif"));
        ASSERT_TRUE(QFile::remove(QString::fromStdString(Photo(kLat, kLon, ".jpg"))));
        form->Image2->hide();
        ClickPhoto();
        EXPECT_TRUE(boxes.boxes.shown.empty());
        EXPECT_TRUE(captures.empty());
        EXPECT_TRUE(form->Image2->isVisibleTo(form)) << major;

        ASSERT_TRUE(QFile::remove(QString::fromStdString(Photo(kLat, kLon, ".gif"))));
        ClickPhoto();
        EXPECT_FALSE(form->Image2->isVisibleTo(form)) << major;
    }
}

TEST_F(SaveFavoriteTest, BackMinimisesTheWindowAndRestoresTheMainWindow)
{
    form->show();
    OpenOverMainWindow(Form5, form);
    Form5->Edit1->setText(QStringLiteral("Car"));
    Form5->MenuItem1->trigger();
    EXPECT_TRUE(Form5->isMinimized());
    EXPECT_TRUE(Form5->isVisible());
    EXPECT_FALSE(form->isMinimized());
    EXPECT_EQ(Form5->Edit1->text(), QStringLiteral("Car"));  // the name stays
}

TEST_F(SaveFavoriteTest, PhotoButtonIsBound)
{
    SetTargetFields("", "1");
    ASSERT_TRUE(Form5->Image2->OnClick);
    Form5->Image2->OnClick(Form5->Image2);
    EXPECT_FALSE(Label2().empty());
}

}  // namespace
