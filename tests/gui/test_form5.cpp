// The save-favourite window: its layout, "Back", Rec with its refusals and the
// list refresh, "Add favorites", and the Photo command with START's checks
// first, the camera's question, the picture picker and the PHOTO button refresh.
#include "favorites/camera_capture.h"
#include "favorites/photo_copy.h"
#include "favorites/photo_picker.h"
#include "platform/camera_api.h"
#include "favorites/camera_binding.h"
#include "favorites/form5.h"
#include "favorites/favorites_store.h"
#include "platform/fake_file_service.h"
#include "platform/lcl/image_control.h"
#include "platform/lcl/window_switching.h"
#include "platform/utf16.h"
#include "tests/gui/favorites_fixture.h"
#include "tests/support/as_ordinary_user.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Registers the window start-up environment once for the whole test binary, so every test here
// runs with the windows already started by WindowTestStartUp; gtest owns the environment object
// from then on.
const auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment(WindowTestStartUp));

// The default target, put into the main window's fields by SetUp; captures are checked against
// 45.464203 and 9.189982 as doubles, so this text must parse to exactly those values.
const std::string kLat = "45.464203";
const std::string kLon = "9.189982";

// A camera that writes a small JPEG where it is told to, or nothing.
struct Capture {
    // The path is the one the program passed, narrowed from UTF-16; the coordinates are the
    // doubles the program passed alongside it.
    std::string path;
    double latitude = 0, longitude = 0;
};
// Shared by every test; SetUp empties captures and sets cameraWrites back to true, so each test
// starts with no recorded capture and a camera that writes.
std::vector<Capture> captures;
bool cameraWrites = true;

// Stands in for the function bound through fnCameraCapture. Each call is recorded before anything
// else, so a test sees the attempt even when it fails. With cameraWrites false it returns
// CameraCaptureFailed and writes nothing; otherwise it puts the 60x40 test JPEG at the given path
// and returns 0 if the copy worked, 1 if not. The last two parameters are ignored.
int FakeCamera(const char16_t* path, double latitude, double longitude, char16_t*, int)
{
    captures.push_back({platform::Narrow(path), latitude, longitude});
    if (!cameraWrites)
        return CameraCaptureFailed;
    // The recorded path is converted with ToLinuxPath before the host file system is touched.
    const std::string linuxPath = platform::ToLinuxPath(captures.back().path);
    // QFile::copy does not overwrite an existing file, so the old photo is removed first; without
    // this a capture over an existing .jpg would return 1.
    QFile::remove(QString::fromStdString(linuxPath));
    return QFile::copy(QStringLiteral(QM_TEST_JPEG_DIR "/photo_60x40.jpg"), QString::fromStdString(linuxPath)) ? 0 : 1;
}

class SaveFavoriteTest : public FavoritesFixture {
protected:
    // The fixture is set up first, then the shared camera state is reset, then the windows are
    // made, and only after that is the default target filled in.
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
        // fnCameraCapture is a global that tests set to FakeCamera; clearing it here means the
        // next test starts with no camera bound.
        fnCameraCapture = nullptr;
        FavoritesFixture::TearDown();
    }

    // Calls the Photo handler directly; PhotoButtonIsBound checks separately that the button's
    // OnClick reaches it.
    void ClickPhoto() { Form5->Image2Click(Form5->Image2); }
    // The name is typed verbatim, blanks included, before Rec is pressed, so tests can check what
    // the handler trims.
    void ClickRec(const std::string& name)
    {
        Form5->Edit1->setText(QString::fromStdString(name));
        Form5->Image1Click(Form5->Image1);
    }
    // Label2 is the window's message line, where every refusal and success text appears.
    std::string Label2() const { return Form5->Label2->text().toStdString(); }
    // Reads Form4's list in display order, so a test sees both what was saved and that the list
    // was refreshed without a reload.
    std::vector<std::string> Listed() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < Form4->ListBox1->count(); ++i)
            names.push_back(Form4->ListBox1->item(i)->text().toStdString());
        return names;
    }
    // A picture of the user's, outside the program folder.
    std::string Picture(const std::string& name, const std::string& contents = "picture")
    {
        // Pictures are made in the temporary pictures folder, apart from the program folder where
        // photos are stored.
        const std::string path = pictures.path().toStdString() + "/" + name;
        PutFile(path, contents);
        return path;
    }
    // Returns the text "<missing>" when the file cannot be opened, so an absent file fails a
    // content comparison instead of matching an empty string.
    static std::string Read(const std::string& path)
    {
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<missing>");
    }

    // The fake service works on the real file system, so files the tests put down are on disk
    // while the service still records lookups and launches.
    platform::ScopedFakeFileService files{platform::FakeFileService::Files::Real};
    QTemporaryDir pictures;
    // The file the picker hands back; empty = the user cancels.
    std::string picked;
    // Every picker request, in order; tests count these to tell whether the picker was offered at
    // all.
    std::vector<PhotoPickRequest> requests;
    // Replaces the picture picker for the fixture's lifetime: it checks that Form5 owns the
    // dialog, records the request and answers with picked, so leaving picked empty acts as the
    // user cancelling.
    ScopedPhotoPicker picker{[this](QWidget* owner, const PhotoPickRequest& request) {
        EXPECT_EQ(owner, Form5);
        requests.push_back(request);
        return QString::fromStdString(picked);
    }};
};

// Checks fixed pixel geometry, colours and fonts; a layout change must update these rectangles
// together.
TEST_F(SaveFavoriteTest, LayoutOfTheWindow)
{
    EXPECT_EQ(Form5->windowTitle(), QStringLiteral("saving favorite"));
    EXPECT_EQ(Form5->client->size(), QSize(240, 190));
    EXPECT_EQ(Form5->client->palette().color(QPalette::Window), QColor(255, 255, 255));
    struct Place {
        QWidget* control;
        QRect at;
    };
    // The control's object name goes into the failure message, so a mismatch says which control
    // moved.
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
    // Only Image1's size is checked, while Image2 must carry exactly the PHOTO button picture.
    EXPECT_EQ(Form5->Image1->Picture().size(), QSize(102, 50));
    EXPECT_EQ(Form5->Image2->Picture(), PhotoButtonPicture());
    // With Edit1 as focus proxy, focusing the window lands on the name field.
    EXPECT_EQ(Form5->focusProxy(), Form5->Edit1);
    // The menu bar must hold exactly one action, Back.
    const QList<QAction*> items = Form5->MainMenu1->actions();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Back"));
}

// One pair of target fields that START refuses: the latitude and longitude text, whether
// MenuItem17 is checked for English, and the message expected in Label2.
struct FieldCase {
    const char* name;
    const char* lat;
    const char* lon;
    bool english;
    const char* said;
};

// Parametrised over kFieldCases; the same table also drives the Rec suite.
class PhotoRefusesTheFields : public SaveFavoriteTest, public ::testing::WithParamInterface<FieldCase> {};

// A field that START would refuse gives START's message here, and no photo
// name is made from it (nothing is even looked up).
TEST_P(PhotoRefusesTheFields, WithStartsMessage)
{
    const FieldCase& c = GetParam();
    // A camera is bound so that a capture slipping past the field checks would show in captures.
    fnCameraCapture = FakeCamera;
    form->MenuItem17->setChecked(c.english);
    SetTargetFields(c.lat, c.lon);
    // The PHOTO button is shown beforehand, to prove a refusal leaves it as it was.
    form->Image2->show();
    // The file service's lookups are counted before the click; an unchanged count proves no photo
    // file was checked.
    const std::size_t testedBefore = files.service.Tested().size();
    ClickPhoto();
    EXPECT_EQ(Label2(), c.said);
    EXPECT_TRUE(captures.empty());
    EXPECT_EQ(files.service.Tested().size(), testedBefore);
    EXPECT_TRUE(boxes.boxes.shown.empty());
    EXPECT_TRUE(form->Image2->isVisibleTo(form));
}

// START's refusals, with their messages.
const FieldCase kFieldCases[] = {
    FieldCase{"EmptyLatitude", " ", "9.1", true,
                  "target data unavailable. Push Get pos button to retrieve actual location"},
    FieldCase{"EmptyLongitudeItalian", "45.4", "", false,
                  "dati obbiettivo non disponibili.Premi il pulsante Get pos per ricavare l'attuale posizione"},
    FieldCase{"NotANumber", "45.4", "abc", true,
                  "target data incorrect.  Push Get pos button to retrieve actual location"},
    FieldCase{"SlashInText", "45/4", "9.1", true,
                  "target data incorrect.  Push Get pos button to retrieve actual location"},
    FieldCase{"Zero", "0", "0", true, "zero target coordinate. Push Get pos button to retrieve actual location"},
    FieldCase{"OutOfRange", "90.0001", "9", false, "dati obbiettivo non corretti. Oltre i limiti"}};

// Each case name becomes the test's suffix, so names must be unique identifiers; for example
// OutOfRange puts latitude 90.0001, just past 90, and expects the Italian limits message.
INSTANTIATE_TEST_SUITE_P(Fields, PhotoRefusesTheFields, ::testing::ValuesIn(kFieldCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The second click has no camera and the picker cancels, so the empty message can only mean the
// earlier refusal was cleared when the good click started.
TEST_F(SaveFavoriteTest, AGoodPhotoClearsAnEarlierMessage)
{
    SetTargetFields("", "");
    ClickPhoto();
    ASSERT_FALSE(Label2().empty());
    SetTargetFields(kLat, kLon);
    ClickPhoto();
    EXPECT_TRUE(Label2().empty());
}

// With a camera and an existing .jpg the question comes first, in the language of the moment. No
// means no capture and the hidden PHOTO button is left as it was; Yes captures into the target's
// .jpg and refreshes the button.
TEST_F(SaveFavoriteTest, CameraAsksBeforeReplacingTheJpgAndNoChangesNothing)
{
    fnCameraCapture = FakeCamera;
    PutJpeg("photo_320x240.jpg", Photo(kLat, kLon, ".jpg"));
    form->Image2->hide();
    // The fake boxes answer No to the first question.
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
    // The camera receives PhotoBaseName for the fields with ".jpg" appended, and the coordinates
    // parsed from the same text.
    EXPECT_EQ(captures[0].path, PhotoBaseName(kLat, kLon) + ".jpg");
    EXPECT_DOUBLE_EQ(captures[0].latitude, 45.464203);
    EXPECT_DOUBLE_EQ(captures[0].longitude, 9.189982);
    EXPECT_TRUE(form->Image2->isVisibleTo(form));
}

// For the camera only a .jpg counts: a .png alone raises no question, and after a failed capture
// (and a cancelled picker) the button hides even though the .png exists. The failure is said in
// Italian, since MenuItem17 is unchecked. A writing camera then makes the .jpg and the button
// shows.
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
    // Major 4 with a bound camera and major 5 with none behave alike: no question, no capture, a
    // cancelled picker, then a refresh that shows the button for any kind of photo.
    for (const unsigned major : {4u, 5u}) {
        version.version.major = major;
        fnCameraCapture = major == 4 ? FakeCamera : nullptr;  // bound but too old a device, or not bound
        // The .jpg is written and then removed, so the .gif is the only photo of the target when
        // the click comes.
        PutJpeg("photo_60x40.jpg", Photo(kLat, kLon, ".jpg"));
        PutFile(Photo(kLat, kLon, ".gif"));
        ASSERT_TRUE(QFile::remove(QString::fromStdString(Photo(kLat, kLon, ".jpg"))));
        form->Image2->hide();
        ClickPhoto();
        EXPECT_TRUE(boxes.boxes.shown.empty());
        EXPECT_TRUE(captures.empty());
        EXPECT_TRUE(form->Image2->isVisibleTo(form)) << major;

        // With the .gif gone too, the target has no photo and the refresh hides the button.
        ASSERT_TRUE(QFile::remove(QString::fromStdString(Photo(kLat, kLon, ".gif"))));
        ClickPhoto();
        EXPECT_FALSE(form->Image2->isVisibleTo(form)) << major;
    }
}

// Back minimises Form5 but keeps it visible and brings the main window back from minimised; the
// typed name survives.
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

// Goes through OnClick to prove Image2 is wired to Photo; a blank latitude gives a refusal message
// as the evidence.
TEST_F(SaveFavoriteTest, PhotoButtonIsBound)
{
    SetTargetFields("", "1");
    ASSERT_TRUE(Form5->Image2->OnClick);
    Form5->Image2->OnClick(Form5->Image2);
    EXPECT_FALSE(Label2().empty());
}

// ---------------------------------------------------------------- Rec

TEST_F(SaveFavoriteTest, RecSavesTheTargetUnderTheTrimmedNameAndListsItAtOnce)
{
    // English is on, and the fields carry a leading blank, trailing blank and a tab, which must
    // not reach the settings file.
    form->MenuItem17->setChecked(true);
    SetTargetFields(" 45.464203 ", "9.189982\t");
    ClickRec("  Car  ");
    EXPECT_EQ(Label2(), "Favorite saved: Car");
    // Stored as longitude;latitude under [favorites] with CRLF line ends: latitude 45.464203 and
    // longitude 9.189982 become "Car=9.189982;45.464203".
    EXPECT_EQ(ReadSettings(), "[favorites]\r\nCar=9.189982;45.464203\r\n");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Car"}));
    // The favourite and the target share their photo.
    const TIniFile ini(SettingsPath());
    // The decoded favourite's photo base equals the one made from the untrimmed fields, so
    // PhotoBaseName must give the same base for trimmed and untrimmed text for the photo to be
    // shared.
    EXPECT_EQ(DecodeFavorite(ini, "Car").PhotoBase(), PhotoBaseName(" 45.464203 ", "9.189982\t"));
    // Rules out both sides being empty, which would let the previous equality pass without meaning
    // anything.
    EXPECT_FALSE(DecodeFavorite(ini, "Car").PhotoBase().empty());

    form->MenuItem17->setChecked(false);
    SetTargetFields("-33.856785", "151.215");
    // Italian this time; the new entry is appended after Car, and the list follows in saving
    // order.
    ClickRec("Panchina al parco");
    EXPECT_EQ(Label2(), "Preferito salvato: Panchina al parco");
    EXPECT_EQ(ReadSettings(), "[favorites]\r\nCar=9.189982;45.464203\r\nPanchina al parco=151.215;-33.856785\r\n");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Car", "Panchina al parco"}));
    // A successful save shows neither a question box nor the error box.
    EXPECT_TRUE(boxes.boxes.shown.empty());
    EXPECT_TRUE(errors.box.messages.empty());
}

struct NameCase {
    const char* label;
    const char* name;
    bool english;
    const char* said;
};

class RecRefusesTheName : public SaveFavoriteTest, public ::testing::WithParamInterface<NameCase> {};

// A name the favourites cannot hold is said and nothing is written.
TEST_P(RecRefusesTheName, AndWritesNothing)
{
    // Car is saved and loaded into the list first, so duplicate checks have an entry to hit and an
    // unchanged list can be checked.
    const NameCase& c = GetParam();
    const std::string before = "[favorites]\r\nCar=9.1;45.1\r\n";
    WriteSettings(before);
    Form4->LoadFavorites();
    form->MenuItem17->setChecked(c.english);
    ClickRec(c.name);
    EXPECT_EQ(Label2(), c.said);
    // The settings text must stay byte for byte: a refused name writes nothing.
    EXPECT_EQ(ReadSettings(), before);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Car"}));
}

// The name is checked after trimming, so " ;note" becomes ";note" and is refused for its leading
// ";". A duplicate ignores case and blanks, so "CAR" and "  car " both clash with Car; "="
// anywhere and a line break are refused too.
INSTANTIATE_TEST_SUITE_P(
    Names, RecRefusesTheName,
    ::testing::Values(NameCase{"Empty", "", true, "Type a name for the favorite"},
                      NameCase{"OnlyBlanks", " \t ", false, "Scrivi un nome per il preferito"},
                      NameCase{"Equals", "Car=2", true, "The name may not contain \"=\""},
                      NameCase{"EqualsItalian", "a=b", false, "Il nome non puo' contenere \"=\""},
                      NameCase{"LineBreak", "two\nlines", true, "The name may not contain a line break"},
                      NameCase{"LeadingSemicolon", " ;note", true, "The name may not start with \";\""},
                      NameCase{"LeadingSemicolonItalian", ";x", false, "Il nome non puo' iniziare con \";\""},
                      NameCase{"LeadingBracket", "[x]", true, "The name may not start with \"[\""},
                      NameCase{"SameNameOtherCase", "CAR", true, "A favorite with this name already exists"},
                      NameCase{"SameNameTrimmedItalian", "  car ", false, "Esiste gia' un preferito con questo nome"}),
    [](const auto& info) { return std::string(info.param.label); });

// The same field table as the Photo suite, run through Rec.
class RecRefusesTheFields : public SaveFavoriteTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(RecRefusesTheFields, WithStartsMessageBeforeTheName)
{
    const FieldCase& c = GetParam();
    form->MenuItem17->setChecked(c.english);
    SetTargetFields(c.lat, c.lon);
    // An empty name would itself be refused, so getting the field message proves the fields are
    // checked before the name.
    ClickRec("");  // the fields are looked at first
    EXPECT_EQ(Label2(), c.said);
    // A field refusal does not even create the settings file.
    EXPECT_FALSE(SettingsExist());
    EXPECT_TRUE(Listed().empty());
}

INSTANTIATE_TEST_SUITE_P(Fields, RecRefusesTheFields, ::testing::ValuesIn(kFieldCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A directory named settings.ini makes the write fail; only the message's fixed Italian prefix is
// checked, the reason after it is not.
TEST_F(SaveFavoriteTest, RecSaysWhenTheSettingsFileCannotBeWritten)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("settings.ini")));  // not a file
    ClickRec("Car");
    // rfind from position 0 is a starts-with test.
    EXPECT_EQ(Label2().rfind("Impossibile salvare il preferito: ", 0), 0u) << Label2();
    EXPECT_TRUE(Listed().empty());
    EXPECT_TRUE(errors.box.messages.empty());
}

// Goes through OnClick; Car appearing in the list proves Image1 is wired to Rec.
TEST_F(SaveFavoriteTest, RecButtonIsBound)
{
    ASSERT_TRUE(Form5->Image1->OnClick);
    Form5->Edit1->setText(QStringLiteral("Car"));
    Form5->Image1->OnClick(Form5->Image1);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Car"}));
}

// ---------------------------------------------------------------- Add favorites

TEST_F(SaveFavoriteTest, AddFavoritesOpensTheWindowOverTheMainWindowWithTheNameFocused)
{
    // The main window is moved to 50,60, so Form5 matching its position shows it opens over it
    // rather than at a default place.
    form->show();
    form->move(50, 60);
    Form5->Edit1->setText(QStringLiteral("Car"));
    Form5->Label2->setText(QStringLiteral("an earlier message"));
    form->MenuItem17->setChecked(true);
    // MenuItem12 opens Form5 with the main window's position and size, focus in Edit1, Label1 in
    // the current language, Label2 cleared and the typed name kept.
    form->MenuItem12->trigger();
    EXPECT_TRUE(Form5->isVisible());
    EXPECT_EQ(Form5->pos(), form->pos());
    EXPECT_EQ(Form5->size(), form->size());
    EXPECT_EQ(Form5->focusWidget(), Form5->Edit1);
    EXPECT_EQ(Form5->Label1->text(), QStringLiteral("Name for the current target:"));
    EXPECT_TRUE(Form5->Label2->text().isEmpty());
    EXPECT_EQ(Form5->Edit1->text(), QStringLiteral("Car"));

    // Back, then again in Italian: the window comes back un-minimised.
    Form5->MenuItem1->trigger();
    // After Back minimised it, opening again restores it and relabels it in Italian.
    form->MenuItem17->setChecked(false);
    form->MenuItem12->trigger();
    EXPECT_FALSE(Form5->isMinimized());
    EXPECT_EQ(Form5->Label1->text(), QStringLiteral("Nome per il target attuale:"));
    EXPECT_TRUE(errors.box.messages.empty());
}

// ---------------------------------------------------------------- Photo: picking a picture

TEST_F(SaveFavoriteTest, WithoutTheCameraAPickedUpperCaseJpgBecomesTheTargetsJpg)
{
    // The shoots folder is removed to show that saving a pick makes it again.
    ASSERT_TRUE(QDir(folder.path() + QStringLiteral("/shoots")).removeRecursively());  // made when missing
    picked = Picture("HOLIDAY.JPG", "my own picture");
    form->Image2->hide();
    ClickPhoto();
    ASSERT_EQ(requests.size(), 1u);
    // The picker opens in the user's Pictures location with an Italian caption, and its filter
    // names both lower- and upper-case patterns.
    EXPECT_EQ(requests[0].folder, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    EXPECT_EQ(requests[0].caption, QStringLiteral("Scegli una foto"));
    for (const char* pattern : {"*.jpg", "*.jpeg", "*.bmp", "*.gif", "*.png", "*.JPG", "*.PNG"})
        EXPECT_TRUE(requests[0].filter.contains(QString::fromLatin1(pattern))) << pattern;
    // The upper-case ".JPG" is stored as the target's ".jpg"; the picked file still holds its
    // contents, so it was copied, not moved.
    EXPECT_EQ(Read(Photo(kLat, kLon, ".jpg")), "my own picture");
    // The photo folder holds just one file, named by the two coordinate keys joined, with ".jpg".
    EXPECT_EQ(QDir(folder.path() + QStringLiteral("/shoots")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QString::fromStdString(PhotoKey(kLat) + PhotoKey(kLon) + ".jpg")});
    EXPECT_EQ(Read(picked), "my own picture");
    EXPECT_TRUE(form->Image2->isVisibleTo(form));
    EXPECT_EQ(Label2(), "Foto salvata");
    EXPECT_TRUE(boxes.boxes.shown.empty());

    // A second pick over the existing .jpg needs Yes, and the success message follows English.
    form->MenuItem17->setChecked(true);
    picked = Picture("again.jpg", "again");
    boxes.boxes.answers = {IDYES};
    ClickPhoto();
    EXPECT_EQ(Read(Photo(kLat, kLon, ".jpg")), "again");
    EXPECT_EQ(Label2(), "Photo saved");
}

// No camera and an empty answer mean a cancel: nothing is written to shoots, no message, and the
// refresh hides the button because the target has no photo.
TEST_F(SaveFavoriteTest, PickerCancelledChangesNothing)
{
    form->Image2->show();
    ClickPhoto();
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_TRUE(QDir(folder.path() + QStringLiteral("/shoots")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_FALSE(form->Image2->isVisibleTo(form));  // the refresh: no photo
    EXPECT_TRUE(Label2().empty());
    EXPECT_TRUE(boxes.boxes.shown.empty());
}

// ".Png" counts as the target's .png, so replacing it asks first; No keeps "old" and the button
// shown, Yes writes the new contents.
TEST_F(SaveFavoriteTest, PickerAsksBeforeReplacingAPhotoOfTheSameKind)
{
    PutFile(Photo(kLat, kLon, ".png"), "old");
    picked = Picture("new.Png", "new");
    boxes.boxes.answers = {IDNO};
    ClickPhoto();
    ASSERT_EQ(boxes.boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.boxes.shown[0].owner, Form5);
    EXPECT_EQ(boxes.boxes.shown[0].text, "Foto già esistente. Sovrascrivo??");
    EXPECT_EQ(boxes.boxes.shown[0].caption, "Attention");
    EXPECT_EQ(boxes.boxes.shown[0].type, MB_YESNO);
    EXPECT_EQ(Read(Photo(kLat, kLon, ".png")), "old");
    EXPECT_TRUE(form->Image2->isVisibleTo(form));

    form->MenuItem17->setChecked(true);
    boxes.boxes.answers = {IDYES};
    ClickPhoto();
    ASSERT_EQ(boxes.boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.boxes.shown[1].text, "Photo already exists. Overwrite??");
    EXPECT_EQ(Read(Photo(kLat, kLon, ".png")), "new");

}

// The picture just picked is the target's photo from then on, whatever kind
// the photo there was: asked first, and a Yes leaves the new one alone.
struct ReplaceCase {
    const char* label;
    std::vector<const char*> existing;  // extensions of the target's photos before the pick
    const char* picked;                 // the picked file's name
    bool loader;                        // the device decodes photos itself (the photo window)
};

class PickReplaces : public SaveFavoriteTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(PickReplaces, AfterAQuestionAndNoKeepsEverything)
{
    const ReplaceCase& c = GetParam();
    // Clearing SHLoadImageFile sends the case down the final branch, where the photo is launched
    // through the file service instead of shown in Form6.
    if (!c.loader)
        SHLoadImageFile = nullptr;
    // Every earlier photo is a 320x240 JPEG whatever its extension, so its bytes always differ
    // from the 60x40 bytes picked.
    for (const char* ext : c.existing)
        PutJpeg("photo_320x240.jpg", Photo(kLat, kLon, ext));
    // The kind the picked photo is stored as; after Yes it must be the only kind left.
    const std::string extension = PickedPhotoExtension(c.picked);
    std::string bytes;
    {
        // The picked file carries the 60x40 fixture's bytes, so Form6 can decode it later and its
        // size proves which file is shown.
        QFile fixture(QStringLiteral(QM_TEST_JPEG_DIR "/photo_60x40.jpg"));
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
        bytes = fixture.readAll().toStdString();
    }
    picked = Picture(c.picked, bytes);

    // One question whatever the number of earlier photos; after No every one survives unchanged
    // and none holds the picked bytes.
    boxes.boxes.answers = {IDNO};
    ClickPhoto();
    ASSERT_EQ(boxes.boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.boxes.shown[0].caption, "Attention");
    EXPECT_EQ(boxes.boxes.shown[0].text, "Foto già esistente. Sovrascrivo??");
    EXPECT_EQ(boxes.boxes.shown[0].type, MB_YESNO);
    for (const char* ext : PhotoExtensions) {
        const bool was = std::find_if(c.existing.begin(), c.existing.end(),
                                      [&](const char* e) { return std::string(e) == ext; }) != c.existing.end();
        EXPECT_EQ(Exists(Photo(kLat, kLon, ext)), was) << ext;
        if (was) {
            EXPECT_NE(Read(Photo(kLat, kLon, ext)), bytes) << ext;
        }
    }
    EXPECT_TRUE(Label2().empty());

    // Yes removes every other kind: in JpgOverJpgAndGif the .jpg and .gif before become a single
    // .jpg holding the new bytes.
    boxes.boxes.answers = {IDYES};
    ClickPhoto();
    ASSERT_EQ(boxes.boxes.shown.size(), 2u);
    for (const char* ext : PhotoExtensions)
        EXPECT_EQ(Exists(Photo(kLat, kLon, ext)), extension == ext) << ext;
    EXPECT_EQ(Read(Photo(kLat, kLon, extension)), bytes);
    EXPECT_EQ(Label2(), "Foto salvata");
    EXPECT_TRUE(form->Image2->isVisibleTo(form));

    // What the PHOTO button shows now is the picture just picked.
    files.service.launchesSucceed = true;
    // The main window's PHOTO button: only a .jpg on a device with a loader opens Form6; every
    // other case launches the stored photo once.
    form->Image2Click(form->Image2);
    if (c.loader && extension == ".jpg") {
        EXPECT_EQ(Form6->PhotoFile, PhotoBaseName(kLat, kLon) + ".jpg");
        ASSERT_TRUE(Form6->Image1->HasPicture());
        EXPECT_EQ(Form6->Image1->Picture().size(), QSize(60, 40));
    } else {
        ASSERT_EQ(files.service.Launches().size(), 1u);
        EXPECT_EQ(files.service.Launches()[0].file, Photo(kLat, kLon, extension));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PickReplaces,
    ::testing::Values(ReplaceCase{"PngOverJpg", {".jpg"}, "NEW.PNG", true},
                      ReplaceCase{"JpgOverPng", {".png"}, "new.jpg", true},
                      ReplaceCase{"JpgOverJpgAndGif", {".jpg", ".gif"}, "new.JPG", true},
                      ReplaceCase{"GifOverJpegAndPngHandedOver", {".jpeg", ".png"}, "x.gif", false}),
    [](const auto& info) { return std::string(info.param.label); });

struct PickCase {
    const char* label;
    const char* file;
    bool fileExists;
    bool shootsIsAFile;
    bool english;
    const char* said;
};

class PickRefused : public SaveFavoriteTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(PickRefused, SaysWhyAndWritesNothing)
{
    // Form6's picture size of 60x40 distinguishes the picked image from the 320x240 it replaced.
    const PickCase& c = GetParam();
    form->MenuItem17->setChecked(c.english);
    // When fileExists is false the path is made without creating the file, so the picker hands
    // back a name that does not exist.
    picked = c.fileExists ? Picture(c.file) : pictures.path().toStdString() + "/" + c.file;
    const QString shoots = folder.path() + QStringLiteral("/shoots");
    // A plain file in place of shoots makes the photo folder impossible to create.
    if (c.shootsIsAFile) {
        ASSERT_TRUE(QDir(shoots).removeRecursively());
        PutFile(shoots.toStdString(), "not a folder");
    }
    ClickPhoto();
    EXPECT_EQ(Label2(), c.said);
    // The plain file stays untouched; otherwise shoots stays empty.
    if (c.shootsIsAFile)
        EXPECT_EQ(Read(shoots.toStdString()), "not a folder");
    else
        EXPECT_TRUE(QDir(shoots).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // Every refusal leaves the target without a photo, so the button is hidden.
    EXPECT_FALSE(form->Image2->isVisibleTo(form));
    EXPECT_TRUE(errors.box.messages.empty());
}

// "photo.jpg.txt" is refused: only the last extension counts, and only .jpg, .jpeg, .bmp, .gif and
// .png are accepted.
INSTANTIATE_TEST_SUITE_P(
    Picks, PickRefused,
    ::testing::Values(
        PickCase{"NotAPicture", "notes.txt", true, false, true,
                 "Not a picture: choose a .jpg, .jpeg, .bmp, .gif or .png file"},
        PickCase{"NotAPictureItalian", "photo.jpg.txt", true, false, false,
                 "Non e' un'immagine: scegli un file .jpg, .jpeg, .bmp, .gif o .png"},
        PickCase{"GoneMeanwhile", "gone.jpg", false, false, true, "The picture could not be read"},
        PickCase{"GoneMeanwhileItalian", "gone.png", false, false, false, "Impossibile leggere l'immagine"},
        PickCase{"NoPhotoFolderPossible", "a.bmp", true, true, true, "The photo could not be saved"}),
    [](const auto& info) { return std::string(info.param.label); });

// A picked picture that cannot become the photo, after a Yes to replacing the
// target's ".jpg": the old photo stays whole, whatever the kind picked, and
// nothing else is left in the photo folder. Run with an ordinary user's
// permissions, so that an unreadable picture and a photo folder that cannot be
// written are what they are for a user.
struct FailedCopyCase {
    const char* label;
    const char* picked;     // the picked file's name
    bool unreadable;        // the picked file has no read permission
    bool oversized;         // the picked file is over the size cap
    bool folderReadOnly;    // the photo folder cannot be written
    bool camera;            // a camera that fails first (the question came before it)
    const char* saidAtEnd;  // the end of the window's message
};

class PickAfterYesFails : public SaveFavoriteTest, public ::testing::WithParamInterface<FailedCopyCase> {};

TEST_P(PickAfterYesFails, TheOldJpgStaysWhole)
{
    namespace fs = std::filesystem;
    const FailedCopyCase& c = GetParam();
    // English, because each case's message is matched only by its end.
    form->MenuItem17->setChecked(true);
    // A failing camera goes first, so the picker runs after the capture has already failed.
    if (c.camera) {
        fnCameraCapture = FakeCamera;
        cameraWrites = false;
    }
    // The old .jpg exists so that the one question is asked and answered Yes.
    const std::string jpg = Photo(kLat, kLon, ".jpg");
    PutFile(jpg, "old photo");
    picked = Picture(c.picked, "new picture");
    if (c.oversized) {
        // One byte over kMaxPhotoBytes is the smallest size that must be refused.
        ASSERT_TRUE(QFile::resize(QString::fromStdString(picked), kMaxPhotoBytes + 1));  // sparse
    }
    const fs::path shoots = folder.path().toStdString() + "/shoots";
    // The ordinary user reaches both folders; what it may do there is the case's.
    fs::permissions(folder.path().toStdString(), fs::perms::all);
    fs::permissions(pictures.path().toStdString(), fs::perms::all);
    // Read-only means read and enter for everyone but no write.
    fs::permissions(shoots, c.folderReadOnly ? fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                                   fs::perms::group_exec | fs::perms::others_read |
                                                   fs::perms::others_exec
                                             : fs::perms::all);
    // No permissions at all, so the ordinary user cannot read the picked file.
    if (c.unreadable)
        fs::permissions(picked, fs::perms::none);
    // The old photo is the user's own file, which the user may write.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(jpg.c_str(), 65534, 65534), 0);  // the ordinary user's, as the piece runs
    }

    // The question count and the message are written to this report during the run and read back
    // afterwards.
    const std::string report = folder.path().toStdString() + "/report.txt";
    boxes.boxes.answers = {IDYES};
    const int result = RunAsOrdinaryUser([&] {
        ClickPhoto();
        std::ofstream(report) << boxes.boxes.shown.size() << "\n" << Label2();
        return 0;
    });
    // Write permission on shoots comes back before any assertion can return, so a failed check
    // never leaves the folder read-only.
    fs::permissions(shoots, fs::perms::owner_all, fs::perm_options::add);
    ASSERT_EQ(result, 0);

    // The report holds the count on the first line and the message after it; ignore(1) skips the
    // newline between them.
    std::ifstream in(report);
    std::size_t questions = 0;
    in >> questions;
    in.ignore(1);
    std::ostringstream said;
    said << in.rdbuf();
    // Exactly one question, even when a failed capture came before the pick.
    EXPECT_EQ(questions, 1u);
    const std::string end = c.saidAtEnd;
    // An ends-with test; the size check keeps compare from starting before the string begins.
    EXPECT_TRUE(said.str().size() >= end.size() && said.str().compare(said.str().size() - end.size(), end.size(), end) == 0)
        << said.str();
    // The old photo keeps its text, and shoots holds only the target's .jpg: no partial or extra
    // file is left.
    EXPECT_EQ(Read(jpg), "old photo");
    EXPECT_EQ(QDir(QString::fromStdString(shoots.string())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QString::fromStdString(PhotoKey(kLat) + PhotoKey(kLon) + ".jpg")});
}

INSTANTIATE_TEST_SUITE_P(
    Failures, PickAfterYesFails,
    ::testing::Values(
        FailedCopyCase{"PngOverTheCap", "huge.png", false, true, false, false, "The picture is too large (over 64 MB)"},
        FailedCopyCase{"UnreadableGif", "locked.gif", true, false, false, false, "The picture could not be read"},
        FailedCopyCase{"JpgIntoAFolderThatCannotBeWritten", "new.jpg", false, false, true, false,
                       "The photo could not be saved"},
        FailedCopyCase{"JpgOverTheCapAfterAFailedCapture", "huge.JPG", false, true, false, true,
                       "The picture is too large (over 64 MB)"},
        FailedCopyCase{"UnreadableBmpAfterAFailedCapture", "locked.bmp", true, false, false, true,
                       "The picture could not be read"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SaveFavoriteTest, APictureOverTheSizeCapIsRefusedInTheLanguage)
{
    picked = Picture("huge.png");
    // Resized to one byte over the cap without writing the data.
    QFile::resize(QString::fromStdString(picked), kMaxPhotoBytes + 1);  // sparse
    ClickPhoto();
    EXPECT_EQ(Label2(), "Immagine troppo grande (oltre 64 MB)");
    form->MenuItem17->setChecked(true);
    // The same refusal in English, with nothing stored and the button hidden.
    ClickPhoto();
    EXPECT_EQ(Label2(), "The picture is too large (over 64 MB)");
    EXPECT_FALSE(Exists(Photo(kLat, kLon, ".png")));
    EXPECT_FALSE(form->Image2->isVisibleTo(form));
}

// A failed capture is said first and the picker is still offered; cancelling it leaves the button
// hidden.
TEST_F(SaveFavoriteTest, AFailedCaptureIsSaidThenThePickerIsOffered)
{
    fnCameraCapture = FakeCamera;
    cameraWrites = false;
    form->Image2->show();
    ClickPhoto();  // cancelled
    EXPECT_EQ(captures.size(), 1u);
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(Label2(), CameraFailureMessage(CameraCaptureFailed, false));
    EXPECT_FALSE(form->Image2->isVisibleTo(form));

    // A ".png" brought instead: the button shows for it.
    picked = Picture("mine.png", "png");
    // The camera fails again and the picker brings a .png, which is stored while no .jpg appears.
    ClickPhoto();
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_EQ(Read(Photo(kLat, kLon, ".png")), "png");
    EXPECT_FALSE(Exists(Photo(kLat, kLon, ".jpg")));
    // The camera's failure stays readable after the dialog, the stored photo said below it.
    EXPECT_EQ(Label2(), CameraFailureMessage(CameraCaptureFailed, false) + "\nFoto salvata");
    EXPECT_TRUE(form->Image2->isVisibleTo(form));
    EXPECT_TRUE(boxes.boxes.shown.empty());
}

// Yes was given before the capture; when it fails, the picked .jpg replaces the old one without a
// second question.
TEST_F(SaveFavoriteTest, AfterAYesAndAFailedCaptureThePickedJpgReplacesWithoutAskingAgain)
{
    fnCameraCapture = FakeCamera;
    cameraWrites = false;
    PutFile(Photo(kLat, kLon, ".jpg"), "old");
    boxes.boxes.answers = {IDYES};
    picked = Picture("MINE.JPG", "mine");
    ClickPhoto();
    EXPECT_EQ(boxes.boxes.shown.size(), 1u);
    EXPECT_EQ(Read(Photo(kLat, kLon, ".jpg")), "mine");
    EXPECT_TRUE(form->Image2->isVisibleTo(form));
}

// A working capture offers no picker and says "Foto salvata"; the second click finds the .jpg just
// made, so it asks, and Yes gives the English message.
TEST_F(SaveFavoriteTest, ACaptureThatWorksOffersNoPickerAndSaysSo)
{
    fnCameraCapture = FakeCamera;
    ClickPhoto();
    EXPECT_EQ(captures.size(), 1u);
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(form->Image2->isVisibleTo(form));
    EXPECT_EQ(Label2(), "Foto salvata");
    form->MenuItem17->setChecked(true);
    // Yes is needed because the first capture left a .jpg.
    boxes.boxes.answers = {IDYES};
    ClickPhoto();
    EXPECT_EQ(Label2(), "Photo saved");
}

}  // namespace
