// The main window as the start-up leaves it: layout, first state, the picture
// buttons, the exit commands, About and the alert.

#include "platform/lcl/window_switching.h"
#include "platform/utf16.h"
#include "tests/gui/form1_fixture.h"

#include "gps/synchronize.h"
#include "platform/dynlib.h"
#include "platform/single_instance.h"
#include "platform/lcl/edit.h"
#include "platform/lcl/image_control.h"
#include "screen/about_form.h"
#include "screen/share_links.h"
#include "favorites/form4.h"
#include "tests/support/as_ordinary_user.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QListWidget>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QFont>
#include <QFontMetrics>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <QCoreApplication>
#include <QThread>

#include <unistd.h>

#include <atomic>
#include <functional>
#include <ostream>
#include <thread>
#include <string>
#include <vector>

namespace {

const auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment(WindowTestStartUp));

using Form1Test = Form1Fixture;

struct Place {
    const char* name;
    int left, top, width, height;
    bool hidden;
};

// Every control of the layout, in the layout's order.
const Place kPlaces[] = {
    {"Shape1", 7, 117, 85, 52, false},     {"Label1", 8, 124, 81, 36, false},
    {"Label3", 6, 168, 83, 16, false},     {"Image1", 7, 7, 88, 88, false},
    {"Shape2", 221, 1, 19, 122, false},    {"help_bt", 97, 127, 42, 42, false},
    {"savepos_bt", 197, 127, 42, 42, false}, {"close_bt", 148, 127, 42, 42, false},
    {"start_bt", 104, 2, 50, 50, false},   {"stop_bt", 164, 2, 50, 50, false},
    {"Label7", 104, 168, 24, 15, false},   {"Label9", 159, 168, 18, 15, false},
    {"Label10", 200, 168, 36, 15, false},  {"port_lABEL", 15, 98, 21, 15, false},
    {"latlbl", 100, 84, 24, 15, false},    {"long_lbl", 100, 104, 31, 15, false},
    {"target_lbl", 100, 60, 60, 15, false}, {"Image2", 155, 55, 58, 26, false},
    {"signal", 222, 2, 17, 120, false},    {"alert", 3, -70, 143, 70, true},
    {"comport", 51, 98, 30, 21, false},    {"lat_input", 134, 84, 82, 21, false},
    {"long_input", 134, 104, 82, 21, false},
};

TEST_F(Form1Test, EveryControlHasItsNamePlaceAndSizeAndLaterOnesLieAbove)
{
    TForm1 window;  // the layout alone
    std::vector<QString> order;
    for (QObject* child : window.client->children())
        if (child->isWidgetType())
            order.push_back(child->objectName());

    std::vector<QString> expected;
    for (const Place& p : kPlaces) {
        SCOPED_TRACE(p.name);
        auto* control = window.client->findChild<QWidget*>(QString::fromLatin1(p.name),
                                                            Qt::FindDirectChildrenOnly);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->geometry(), QRect(p.left, p.top, p.width, p.height));
        EXPECT_EQ(control->isHidden(), p.hidden);
        expected.push_back(QString::fromLatin1(p.name));
    }
    EXPECT_EQ(order, expected);

    auto* label5 = window.alert->findChild<QLabel*>(QStringLiteral("Label5"));
    ASSERT_EQ(label5, window.Label5);
    EXPECT_EQ(label5->geometry(), QRect(1, 1, 141, 68));
    EXPECT_TRUE(label5->wordWrap());

    // No label of the window takes the numbers and texts it shows as markup.
    const auto labels = window.findChildren<QLabel*>();
    EXPECT_EQ(labels.size(), 10);
    for (QLabel* label : labels)
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
}

TEST_F(Form1Test, WindowIsTheClientAreaUnderTheMenuBar)
{
    TForm1 window;
    EXPECT_EQ(window.objectName(), QStringLiteral("Form1"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quellmark"));
    EXPECT_EQ(window.width(), 240);
    EXPECT_EQ(window.client->size(), QSize(240, 189));
    EXPECT_EQ(window.height(), window.menuBar()->sizeHint().height() + 189);
    EXPECT_EQ(window.minimumSize(), window.maximumSize());  // a fixed border
    EXPECT_EQ(window.client->palette().color(QPalette::Window), QColor(255, 255, 255));
    EXPECT_FALSE(window.windowIcon().isNull());
    EXPECT_EQ(window.windowIcon().availableSizes().value(0), QSize(32, 32));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
}

struct FontCase {
    const char* name;
    const char* family;
    int pixels;
    bool bold;
    QColor colour;
};

TEST_F(Form1Test, LabelsHaveTheirFontsAndColours)
{
    const FontCase cases[] = {
        {"Label1", "Impact", 29, true, QColor(255, 255, 255)},
        {"Label3", "Tahoma", 11, true, QColor(0, 0, 64)},
        {"Label7", "Times New Roman", 11, false, QColor(0, 0, 0)},
        {"Label9", "Times New Roman", 11, false, QColor(0, 0, 0)},
        {"Label10", "Times New Roman", 11, false, QColor(0, 0, 0)},
        {"port_lABEL", "Times New Roman", 11, false, QColor(0, 0, 0)},
        {"latlbl", "Times New Roman", 11, false, QColor(0, 0, 0)},
        {"long_lbl", "Times New Roman", 11, false, QColor(0, 0, 0)},
        {"target_lbl", "Times New Roman", 11, false, QColor(0, 0, 0)},
        {"Label5", "Verdana", 13, false, QColor(0, 0, 0)},
    };
    TForm1 window;
    for (const FontCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* label = window.findChild<QLabel*>(QString::fromLatin1(c.name));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->font().family(), QString::fromLatin1(c.family));
        EXPECT_EQ(label->font().pixelSize(), c.pixels);
        EXPECT_EQ(label->font().bold(), c.bold);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), c.colour);
    }
    EXPECT_TRUE(window.Label1->alignment().testFlag(Qt::AlignHCenter));
    EXPECT_TRUE(window.Label3->alignment().testFlag(Qt::AlignHCenter));
    // The families the layout names resolve to an installed look-alike.
    EXPECT_EQ(QFontInfo(window.Label1->font()).family(), QStringLiteral("Liberation Sans Narrow"));
    EXPECT_EQ(QFontInfo(window.Label3->font()).family(), QStringLiteral("DejaVu Sans Condensed"));
    EXPECT_EQ(QFontInfo(window.Label5->font()).family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(QFontInfo(window.Label7->font()).family(), QStringLiteral("Liberation Serif"));
}

TEST_F(Form1Test, EditsBarShapesAndPanelHaveTheirProperties)
{
    TForm1 window;
    EXPECT_EQ(window.comport->palette().color(QPalette::Base), QColor(254, 245, 237));
    EXPECT_EQ(window.lat_input->palette().color(QPalette::Base), QColor(240, 255, 255));
    EXPECT_EQ(window.long_input->palette().color(QPalette::Base), QColor(240, 255, 255));
    // The target fields limit typing to 50 characters; the port field has no limit.
    for (QLineEdit* edit : {window.comport, window.lat_input, window.long_input})
        ASSERT_NE(dynamic_cast<TEdit*>(edit), nullptr);
    EXPECT_EQ(dynamic_cast<TEdit*>(window.lat_input)->MaxLength(), 50);
    EXPECT_EQ(dynamic_cast<TEdit*>(window.long_input)->MaxLength(), 50);
    EXPECT_EQ(dynamic_cast<TEdit*>(window.comport)->MaxLength(), 0);
    for (QLineEdit* edit : {window.comport, window.lat_input, window.long_input})
        EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_TRUE(window.Label1->text().isEmpty());

    EXPECT_EQ(window.signal->orientation(), Qt::Vertical);
    EXPECT_EQ(window.signal->minimum(), 0);
    EXPECT_EQ(window.signal->maximum(), 50);
    EXPECT_EQ(window.signal->value(), 0);

    EXPECT_EQ(window.Shape1->ShapeKind(), TShape::Kind::RoundRect);
    EXPECT_EQ(window.Shape1->Brush(), QColor(0, 0, 64));
    EXPECT_EQ(window.Shape2->ShapeKind(), TShape::Kind::Rectangle);
    EXPECT_EQ(window.Shape2->Brush(), QColor(222, 206, 198));
    EXPECT_EQ(window.alert->palette().color(QPalette::Window), QColor(255, 255, 128));
    EXPECT_TRUE(window.alert->autoFillBackground());

    EXPECT_TRUE(window.Image2->Stretch());
    EXPECT_EQ(window.Image2->Picture(), PhotoButtonPicture());
    EXPECT_FALSE(window.Image1->HasPicture());

    // Tab order: port, latitude, longitude; the latitude field has the focus first.
    EXPECT_EQ(window.comport->nextInFocusChain(), window.lat_input);
    EXPECT_EQ(window.lat_input->nextInFocusChain(), window.long_input);
    EXPECT_EQ(window.focusWidget(), window.lat_input);

    EXPECT_FALSE(window.Timer1->isActive());
    EXPECT_EQ(window.Timer1->interval(), 1000);
}

TEST_F(Form1Test, MenuTreeHasItsCaptionsInOrder)
{
    TForm1 window;
    auto captions = [](QMenu* menu) {
        std::vector<std::string> out;
        for (QAction* a : menu->actions())
            out.push_back(a->objectName().toStdString() + "=" +
                          (a->isSeparator() ? std::string("-") : a->text().toStdString()));
        return out;
    };
    const auto menus = window.MainMenu1->actions();
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("Menu"));
    EXPECT_EQ(menus[1]->text(), QStringLiteral("options"));
    EXPECT_EQ(menus[2]->text(), QStringLiteral("favorites"));

    EXPECT_EQ(captions(window.MenuItem1),
              (std::vector<std::string>{"MenuItem6=About", "MenuItem5=Get position", "MenuItem3=Paste position",
                                        "MenuItem7=Send position SMS", "MenuItem8=View target on map",
                                        "MenuItem4=-", "MenuItem2=Esci"}));
    EXPECT_EQ(captions(window.MenuItem13),
              (std::vector<std::string>{"MenuItem17=English-Italian", "MenuItem16=", "comportopt=Set ComPort",
                                        "excomportopt=-"}));
    EXPECT_EQ(captions(window.MenuItem10),
              (std::vector<std::string>{"MenuItem11=Gest favorites", "MenuItem12=Add favorites",
                                        "MenuItem14=POI > favorites"}));
    EXPECT_FALSE(window.MenuItem16->isVisible());
    EXPECT_FALSE(window.MenuItem17->isChecked());
    EXPECT_FALSE(window.comportopt->isChecked());

    // "English-Italian" flips itself before its command sees it.
    window.MenuItem17->trigger();
    EXPECT_TRUE(window.MenuItem17->isChecked());
    EXPECT_EQ(window.Label7->text(), QStringLiteral("help"));
}

// The first start on a device: no settings file.
TEST_F(Form1Test, FirstStartWithoutSettingsFile)
{
    CreateForm();
    EXPECT_EQ(form->comport->text(), QStringLiteral("7"));
    EXPECT_EQ(form->lat_input->text(), QStringLiteral("0"));
    EXPECT_EQ(form->long_input->text(), QStringLiteral("0"));
    EXPECT_EQ(form->Label3->text(), QStringLiteral("Distanza mt"));
    EXPECT_EQ(form->Label7->text(), QStringLiteral("guida"));
    EXPECT_EQ(form->Label9->text(), QStringLiteral("esci"));
    EXPECT_EQ(form->Label10->text(), QStringLiteral("Get pos"));
    EXPECT_FALSE(form->comportopt->isChecked());
    EXPECT_FALSE(form->English());

    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_FALSE(GpsRunning);
    EXPECT_FALSE(GettingPosition);
    EXPECT_FALSE(Busy);
    EXPECT_EQ(CurrentPicture, "splash");
    EXPECT_EQ(RadarFrame, 0);
    EXPECT_EQ(MissedFixes, 0);
    EXPECT_EQ(StaleTicks, 0);
    EXPECT_EQ(FixQuality, 0);
    EXPECT_EQ(form->signal->value(), 0);
    EXPECT_TRUE(form->alert->isHidden());
    EXPECT_EQ(form->alert->y(), -70);
    EXPECT_EQ(form->Image1->Picture(), PictureByName("splash"));
    EXPECT_EQ(form->help_bt->Picture(), PictureByName("guida"));
    EXPECT_EQ(form->close_bt->Picture(), PictureByName("close"));
    EXPECT_EQ(form->savepos_bt->Picture(), PictureByName("savepos"));
    EXPECT_EQ(form->start_bt->Picture(), PictureByName("start"));
    EXPECT_EQ(form->stop_bt->Picture(), PictureByName("stop"));
    EXPECT_TRUE(boxes.boxes.shown.empty());
    EXPECT_TRUE(errors.box.messages.empty());

    // Nothing is written at start-up; the exit writes the file for the first time.
    EXPECT_FALSE(SettingsExist());
    DestroyForm();
    const TIniFile ini(SettingsPath());
    EXPECT_EQ(ini.ReadString("positions", "latitude", "absent"), "0");
    EXPECT_EQ(ini.ReadString("positions", "longitude", "absent"), "0");
    EXPECT_EQ(ini.ReadString("settaggi", "comport", "absent"), "7");
}

// Stored targets longer than the typing limit come into the fields whole and go
// back to the file as the numbers the fields hold.
TEST_F(Form1Test, StoredTargetLongerThanTheTypingLimitIsKeptWholeAndSavedBack)
{
    const std::string latitude = "0.0000000000000000000000000000000000000000000000000455";
    const std::string longitude = "9.18998200000000000000000000000000000000000000000000000000001";
    ASSERT_EQ(latitude.size(), 54u);
    WriteSettings("[positions]\r\nlatitude=" + latitude + "\r\nlongitude=" + longitude + "\r\n");
    CreateForm();
    EXPECT_EQ(form->lat_input->text().toStdString(), latitude);
    EXPECT_EQ(form->long_input->text().toStdString(), longitude);

    // Typing more is refused; the field still holds the stored text.
    form->lat_input->setFocus();
    form->lat_input->end(false);
    QTest::keyClicks(form->lat_input, QStringLiteral("7"));
    EXPECT_EQ(form->lat_input->text().toStdString(), latitude);

    DestroyForm();
    const TIniFile ini(SettingsPath());
    EXPECT_EQ(ini.ReadString("positions", "latitude", "absent"), FloatToStr(4.55e-50));
    EXPECT_EQ(ini.ReadFloat("positions", "latitude", 0), 4.55e-50);
    EXPECT_EQ(ini.ReadFloat("positions", "longitude", 0), 9.189982);
}

// Counts the libraries the start-up asks for; none of them is there.
class CountingLoader final : public platform::ModuleLoader {
public:
    HMODULE Load(const std::u16string& name) override
    {
        loaded.push_back(platform::Narrow(name));
        return 0;
    }
    FARPROC Symbol(HMODULE, const std::u16string&) override { return nullptr; }
    bool Free(HMODULE) override { return true; }
    std::vector<std::string> loaded;
};

class UnreadableSettings : public Form1Fixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        Form1Fixture::SetUp();
        platform::SetModuleLoader(&loader);
    }
    void TearDown() override
    {
        Form1Fixture::TearDown();
        platform::SetModuleLoader(nullptr);
    }
    CountingLoader loader;
};

// A settings file that exists but cannot be read: one report, then the start-up
// goes on as on a first start, with the source choice, the pictures and the GPS
// driver all set up. With Cancel the program ends once the start-up is done.
TEST_P(UnreadableSettings, FolderInItsPlaceIsReportedOnceAndStartUpGoesOn)
{
    const bool ok = GetParam();
    errors.box.answers = {ok};
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("settings.ini")));
    ImageLoaderLoaded = true;  // driver mode is available here
    CreateForm();

    ASSERT_EQ(errors.box.messages.size(), 1u);
    EXPECT_NE(errors.box.messages[0].find("settings"), std::string::npos) << errors.box.messages[0];
    EXPECT_EQ(errors.terminations, ok ? 0 : 1);

    EXPECT_EQ(form->comport->text(), QStringLiteral("7"));
    EXPECT_EQ(form->lat_input->text(), QStringLiteral("0"));
    EXPECT_EQ(form->long_input->text(), QStringLiteral("0"));
    EXPECT_EQ(form->Label3->text(), QStringLiteral("Distanza mt"));
    EXPECT_FALSE(form->English());
    EXPECT_FALSE(form->comportopt->isChecked());
    // The source choice: driver mode, the port field hidden, "Set ComPort" offered.
    EXPECT_TRUE(UseGpsApi);
    EXPECT_TRUE(form->comportopt->isVisible());
    EXPECT_TRUE(form->comport->isHidden());
    EXPECT_TRUE(form->port_lABEL->isHidden());
    // The pictures and the GPS driver library.
    EXPECT_EQ(CurrentPicture, "splash");
    EXPECT_EQ(form->Image1->Picture(), PictureByName("splash"));
    EXPECT_EQ(form->start_bt->Picture(), PictureByName("start"));
    EXPECT_EQ(loader.loaded, std::vector<std::string>{"gpsapi.dll"});

    // The save at exit fails the same way and is not reported a second time.
    DestroyForm();
    EXPECT_EQ(errors.box.messages.size(), 1u);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(SettingsPath())).isDir());
}

INSTANTIATE_TEST_SUITE_P(OkAndCancel, UnreadableSettings, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Ok" : "Cancel");
                         });

// Without read permission, for the user who runs the program: the piece runs
// as an ordinary user, since root reads every file whatever its mode. The
// user's own file, mode 0200.
TEST_F(Form1Test, SettingsFileWithoutReadPermissionIsReportedOnceAndKept)
{
    const std::string text = "[settaggi]\r\ncomport=3\r\n[favorites]\r\nhome=45.1;9.2\r\n";
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                         QFileDevice::WriteOther | QFileDevice::ExeOther));
    const int faults = RunAsOrdinaryUser([&] {
        int found = 0;
        QFile file(QString::fromStdString(SettingsPath()));
        if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) < 0)
            return 100;
        file.close();
        if (!file.setPermissions(QFileDevice::WriteOwner) || file.open(QIODevice::ReadOnly))
            return 101;  // the file could still be read: the case is not made
        CreateForm();
        found |= errors.box.messages.size() == 1 ? 0 : 1;
        found |= form->comport->text() == QStringLiteral("7") ? 0 : 2;
        found |= form->Image1->Picture() == PictureByName("splash") ? 0 : 4;
        DestroyForm();
        found |= errors.box.messages.size() == 1 ? 0 : 8;  // the save at exit neither reports nor writes
        if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return 102;
        found |= ReadSettings() == text ? 0 : 16;  // nothing of it lost
        return found;
    });
    // 1: not reported once at start; 2, 4: not the defaults; 8: reported again
    // at exit; 16: the file changed.
    EXPECT_EQ(faults, 0);
}

struct PressCase {
    const char* button;
    const char* released;
    bool processesMessages;  // help, exit and Get pos paint at once; START and STOP wait
};

void PrintTo(const PressCase& c, std::ostream* os) { *os << c.button; }

class PictureButtonPress : public Form1Fixture, public ::testing::WithParamInterface<PressCase> {};

// Any mouse button swaps the face; lifting outside runs no command and brings
// the released face back.
TEST_P(PictureButtonPress, PressShowsPressedFaceUntilReleased)
{
    CreateForm();
    Form2 = new TForm2();
    auto* button = form->client->findChild<TPictureButton*>(QString::fromLatin1(GetParam().button));
    ASSERT_NE(button, nullptr);
    const std::string released = GetParam().released;
    for (Qt::MouseButton mouse : {Qt::LeftButton, Qt::RightButton}) {
        QTest::mousePress(button, mouse, Qt::ShiftModifier, QPoint(3, 3));
        EXPECT_EQ(button->Picture(), PictureByName(released + "_d"));
        QTest::mouseRelease(button, mouse, Qt::ShiftModifier, QPoint(300, 300));
        EXPECT_EQ(button->Picture(), PictureByName(released));
    }
    EXPECT_FALSE(Application.Terminated());
    EXPECT_TRUE(Form2->isHidden());
    delete Form2;
    Form2 = nullptr;
}

// Counts the posted events delivered to it.
class PostedCounter : public QObject {
public:
    int delivered = 0;
    void Post() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }

protected:
    void customEvent(QEvent*) override { ++delivered; }
};

// The press and release handlers of the help, exit and Get pos buttons let
// pending messages run before they return; those of START and STOP do not.
TEST_P(PictureButtonPress, PendingMessagesRunInsideThePressAndReleaseOfSomeButtons)
{
    CreateForm();
    auto* button = form->client->findChild<TPictureButton*>(QString::fromLatin1(GetParam().button));
    ASSERT_NE(button, nullptr);
    const int expected = GetParam().processesMessages ? 1 : 0;
    PostedCounter pending;
    QCoreApplication::processEvents();

    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), QPointF(button->mapToGlobal(at)), Qt::LeftButton, held,
                          Qt::NoModifier);
        QApplication::sendEvent(button, &event);
    };
    pending.Post();
    send(QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton);
    EXPECT_EQ(pending.delivered, expected) << "press";
    QCoreApplication::processEvents();
    ASSERT_EQ(pending.delivered, 1);

    // Released outside the button, so that no command runs.
    pending.Post();
    send(QEvent::MouseButtonRelease, QPoint(300, 300), Qt::NoButton);
    EXPECT_EQ(pending.delivered, 1 + expected) << "release";
    EXPECT_EQ(button->Picture(), PictureByName(GetParam().released));
    QCoreApplication::processEvents();
    EXPECT_EQ(pending.delivered, 2);
}

INSTANTIATE_TEST_SUITE_P(Buttons, PictureButtonPress,
                         ::testing::Values(PressCase{"help_bt", "guida", true}, PressCase{"close_bt", "close", true},
                                           PressCase{"savepos_bt", "savepos", true},
                                           PressCase{"start_bt", "start", false},
                                           PressCase{"stop_bt", "stop", false}));

// Records a control's face at the moment a window is shown.
class ShowSpy : public QObject {
public:
    ShowSpy(const TImage* watched) : watched_(watched) {}
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            faces.push_back(watched_->Picture());
        return QObject::eventFilter(object, event);
    }
    std::vector<QImage> faces;

private:
    const TImage* watched_;
};

TEST_F(Form1Test, HelpButtonOpensAboutWhileItsPressedFaceStays)
{
    CreateForm();
    form->MenuItem17->setChecked(true);
    Form2 = new TForm2();
    ShowSpy spy(form->help_bt);
    Form2->installEventFilter(&spy);

    QTest::mouseClick(form->help_bt, Qt::LeftButton, {}, QPoint(20, 20));

    ASSERT_EQ(spy.faces.size(), 1u);
    EXPECT_EQ(spy.faces[0], PictureByName("guida_d"));
    EXPECT_EQ(form->help_bt->Picture(), PictureByName("guida"));
    EXPECT_FALSE(Form2->isHidden());
    EXPECT_EQ(Form2->width(), form->width());
    // English on: the caret stands in the English marker line, after its first letter.
    const QTextCursor caret = Form2->Memo1->textCursor();
    EXPECT_EQ(caret.block().text(), QStringLiteral("ENGLISH"));
    EXPECT_EQ(caret.positionInBlock(), 1);

    // The About menu item does the same.
    Form2->hide();
    form->MenuItem6->trigger();
    EXPECT_FALSE(Form2->isHidden());
    EXPECT_TRUE(errors.box.messages.empty());
    delete Form2;
    Form2 = nullptr;
}

// A later start reaches this copy through its socket: the minimised main
// window comes back, in front of the About window and active.
TEST_F(Form1Test, SecondStartRestoresAndRaisesTheMinimisedMainWindow)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());

    CreateForm();
    form->setWindowTitle(QStringLiteral("Quellmark 1.8"));
    form->show();
    form->showMinimized();
    Form2 = new TForm2();
    OpenOverMainWindow(Form2, form);
    auto settle = [](const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(2);
        }
        return done();
    };
    ASSERT_TRUE(settle([&] { return QApplication::activeWindow() == Form2; }));
    ASSERT_TRUE(form->isMinimized());

    {
        platform::SingleInstance first(QStringLiteral("Quellmark 1.8"));
        ASSERT_TRUE(first.Listen([] { lcl::Guarded(RestoreMainWindow); }));
        platform::SingleInstance later(QStringLiteral("Quellmark 1.8"));
        ASSERT_TRUE(later.ActivateRunning());
        EXPECT_TRUE(settle([&] { return !form->isMinimized() && QApplication::activeWindow() == form; }));
    }
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->windowState().testFlag(Qt::WindowMinimized));
    EXPECT_EQ(QApplication::activeWindow(), form);
    EXPECT_TRUE(errors.box.messages.empty());

    delete Form2;
    Form2 = nullptr;
    if (hadRuntime)
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    else
        qunsetenv("XDG_RUNTIME_DIR");
}

// What a field shows at its left, painted as it is on screen.
QImage LeftOf(QLineEdit* field, int width)
{
    return field->grab().toImage().copy(0, 0, width, field->height());
}

// Coordinates wider than the field show their degrees, not their last
// decimals, whoever puts them there: the stored target at start, Paste
// position and Choose in the favourites window.
TEST_F(Form1Test, TargetTextsShowFromTheirFirstDigitOnTheShownWindow)
{
    const QString lat = QStringLiteral("45.46420312345678");
    const QString lon = QStringLiteral("9.189982123456789");
    WriteSettings("[positions]\r\nlatitude=" + lat.toStdString() + "\r\nlongitude=" + lon.toStdString() +
                  "\r\n\r\n[favorites]\r\nFar=151.2152961234567;-33.85678512345678\r\n");
    CreateForm();
    Form4 = new TForm4();
    Form4->FormCreate(Form4);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    ASSERT_GT(form->long_input->fontMetrics().horizontalAdvance(lon), form->long_input->width());

    // The unfocused longitude field, painted with the first digits alone and
    // with the whole text, looks the same at its left.
    const auto showsItsStart = [&](TEdit* field) {
        const QImage shown = LeftOf(field, 30);
        const QString text = field->text();
        field->setText(text.left(8));
        const QImage start = LeftOf(field, 30);
        field->setText(text);
        return shown == start;
    };
    EXPECT_EQ(form->lat_input->cursorPosition(), 0);
    EXPECT_EQ(form->long_input->cursorPosition(), 0);
    EXPECT_TRUE(showsItsStart(form->long_input));

    QApplication::clipboard()->setText(QStringLiteral("-7.123456789012345,-45.98765432109876"));
    form->MenuItem3->trigger();
    ASSERT_EQ(form->long_input->text(), QStringLiteral("-7.123456789012345"));
    EXPECT_EQ(form->lat_input->cursorPosition(), 0);
    EXPECT_EQ(form->long_input->cursorPosition(), 0);

    form->MenuItem11->trigger();  // "Gest favorites"
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form4));
    QListWidgetItem* far = Form4->ListBox1->item(0);
    ASSERT_NE(far, nullptr);
    const QRect row = Form4->ListBox1->visualItemRect(far);
    QTest::mouseClick(Form4->ListBox1->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseClick(Form4->scegli_bt, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(form->long_input->text(), QStringLiteral("151.2152961234567"));
    EXPECT_EQ(form->lat_input->cursorPosition(), 0);
    EXPECT_EQ(form->long_input->cursorPosition(), 0);
    EXPECT_TRUE(showsItsStart(form->long_input));

    delete Form4;
    Form4 = nullptr;
}

TEST_F(Form1Test, AboutWithoutItsWindowDoesNothing)
{
    CreateForm();
    form->MenuItem6->trigger();
    EXPECT_TRUE(errors.box.messages.empty());
}

TEST_F(Form1Test, ExitButtonStopsTimerAndSourceFlagAndEndsTheLoop)
{
    CreateForm();
    form->Timer1->start();
    GpsRunning = true;
    QTest::mouseClick(form->close_bt, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_FALSE(GpsRunning);
    EXPECT_TRUE(Application.Terminated());
    EXPECT_EQ(form->close_bt->Picture(), PictureByName("close"));
    // Nothing is saved by the command itself.
    EXPECT_FALSE(SettingsExist());
}

TEST_F(Form1Test, EsciMenuItemIsTheExitCommand)
{
    CreateForm();
    form->Timer1->start();
    GpsRunning = true;
    form->MenuItem2->trigger();
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_FALSE(GpsRunning);
    EXPECT_TRUE(Application.Terminated());
}

TEST_F(Form1Test, AlertSlidesInAndOutOnThePanel)
{
    CreateForm();
    form->mostraalert("Com port number is invalid");
    EXPECT_EQ(form->Label5->text(), QStringLiteral("Com port number is invalid"));
    EXPECT_TRUE(form->alert->isHidden());
    EXPECT_EQ(form->alert->y(), -70);
    EXPECT_EQ(clock.clock.Slept(), 1000u);
}

// Every message the alert panel shows, in both languages, fits the panel: the
// text wrapped at the label's width with the label's own font takes no more
// than the label's width and height.
TEST_F(Form1Test, EveryAlertTextFitsThePanelInBothLanguages)
{
    std::vector<std::string> texts = {
        // the COM port number, Paste position, a recorded point
        "Com port number is invalid", "Numero porta COM non valido",
        "New target position setted", "Settata nuova posizione del target",
        "Failed setting new position", "Fallito settaggio nuova posizione",
        "registered new point. Push start to find it !!",
        "Registrato nuovo punto. Premi start per ritrovarlo !!",
        // the position source opened and closed
        "GPS opened...",
        "Failed open GPS. Check settings of your device",
        "Failed open GPS. Check settings of your device maybe GPS not enabled",
        "Fallita apertura GPS. Controlla i settings del dispositivo",
        "Fallita apertura GPS. Controlla i settings del dispositivo maybe GPS not enabled",
        "Problem opening COMPort", "Problem setting COMPort", "Failed opening COMPort",
        "SetupCOMPort OK receiving data...", "SetupCOMPort OK sto ricevendo i dati...",
        "Failed closing GPS!", "errore in chiusura GPS",
        "COMPort closed!", "COMPort chiusa!",
        // the target's photo
        "Problem launching file", "Photo missing!", "Foto non trovata!",
        // sending the position, the map
        "No current position to send", "Nessuna posizione attuale da inviare",
        "No messaging program: position copied to the clipboard",
        "Nessun programma per gli SMS: posizione copiata negli appunti",
        "No web browser could open the map", "Nessun browser ha potuto aprire la mappa",
        // English-Italian and "Set ComPort" with a settings file that cannot be read
        "settings.ini cannot be read: language not changed", "settings.ini illeggibile: lingua non cambiata",
        "settings.ini cannot be read: Set ComPort not changed", "settings.ini illeggibile: Set ComPort non cambiato",
        "settings.ini cannot be read: nothing imported", "settings.ini illeggibile: nessun punto importato",
    };
    // START's checks, as START words them.
    const char* const targets[][2] = {{"", "9"}, {"abc", "9"}, {"45,5", "9"}, {"0", "0"}, {"91", "9"}};
    for (const bool english : {true, false})
        for (const auto& target : targets)
            texts.push_back(CheckTargetTexts(target[0], target[1], english).message);

    CreateForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    const QLabel* label = form->Label5;
    const QFont layoutFont = label->font();
    const QRect area = label->contentsRect();
    const int flags = static_cast<int>(label->alignment()) | Qt::TextWordWrap;
    ASSERT_EQ(area.size(), QSize(141, 68));
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        ASSERT_FALSE(text.empty());
        form->mostraalert(text);
        ASSERT_EQ(label->text().toStdString(), text);
        const QRect used = QFontMetrics(label->font()).boundingRect(area, flags, label->text());
        EXPECT_LE(used.width(), area.width());
        EXPECT_LE(used.height(), area.height());
        EXPECT_TRUE(area.contains(used));
        // A text that fits at the layout's size is shown at it, and none is
        // made too small to read.
        if (area.contains(QFontMetrics(layoutFont).boundingRect(area, flags, label->text()))) {
            EXPECT_EQ(label->font(), layoutFont);
        }
        EXPECT_GE(QFontInfo(label->font()).pixelSize(), 10);
    }
}

// The idle handler serves a call the reader thread queued, on the GUI thread,
// without going through the message loop.
TEST(AppIdleHandler, RunsTheReaderThreadsQueuedCall)
{
    std::atomic<bool> ran{false};
    std::atomic<bool> onGuiThread{false};
    QThread* gui = QThread::currentThread();
    std::thread reader([&] {
        const SyncRequestPtr request = QueueSynchronize([&] {
            onGuiThread = QThread::currentThread() == gui;
            ran = true;
        });
        WaitSynchronize(request);
    });
    bool done = false;
    for (int i = 0; i < 10000 && !ran; ++i) {
        AppIdle(nullptr, done);
        if (!ran)
            QThread::msleep(1);
    }
    const bool servedByIdle = ran;
    if (!ran)  // let the message loop serve it, so the reader can end
        QCoreApplication::processEvents();
    reader.join();
    EXPECT_TRUE(servedByIdle);
    EXPECT_TRUE(onGuiThread);
    EXPECT_FALSE(done);  // left as it came
}

}  // namespace
