// The favourites window: layout and texts, the preview, choose, delete one or
// all, the photo delete, and "Gest favorites" opening it over the main window.
#include "favorites/form4.h"
#include "platform/fake_file_service.h"
#include "platform/lcl/image_control.h"
#include "tests/gui/favorites_fixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QImage>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

const auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment(WindowTestStartUp));

class FavoritesWindowTest : public FavoritesFixture {
protected:
    // Writes the settings file, then makes the windows (the list is loaded).
    void Start(const std::string& favorites, bool english = false)
    {
        WriteSettings(std::string("[settaggi]\r\nenglish=") + (english ? "1" : "0") +
                      "\r\n\r\n[positions]\r\nlatitude=1.5\r\nlongitude=2.5\r\n\r\n[favorites]\r\n" + favorites);
        CreateWindows();
    }

    std::vector<std::string> Listed() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < Form4->ListBox1->count(); ++i)
            names.push_back(Form4->ListBox1->item(i)->text().toStdString());
        return names;
    }

    // As the user does it: the selection runs the preview.
    void Select(int index) { Form4->ListBox1->setCurrentRow(index); }
    std::string Message() const { return Form4->Label1->text().toStdString(); }
    bool IconShown() const { return Form4->Image2->isVisibleTo(Form4); }

    // Whether a row of the shown list is painted as plain as the list's
    // background, read from a picture of the list as it is now: the right part
    // of the row, where no name reaches. A row painted as picked (selected, or
    // current) is filled across its whole width.
    static bool RowLooksPlain(int row)
    {
        QListWidget* list = Form4->ListBox1;
        const QImage picture = list->viewport()->grab().toImage();
        const QRect rect = list->visualItemRect(list->item(row));
        const QRgb background = list->palette().color(QPalette::Base).rgb();
        for (int y = rect.top() + 1; y < rect.bottom(); ++y)
            for (int x = rect.left() + rect.width() / 2; x < rect.right() - 1; ++x)
                if (picture.pixel(x, y) != background)
                    return false;
        return true;
    }
    // The rows that do not look plain.
    static std::vector<int> RowsLookingPicked()
    {
        std::vector<int> rows;
        for (int row = 0; row < Form4->ListBox1->count(); ++row)
            if (!RowLooksPlain(row))
                rows.push_back(row);
        return rows;
    }
};

// Calls a function at each erase of a photo file, then erases as the fake
// given does; put back when the scope ends.
class WatchedErases final : public platform::FileService {
public:
    WatchedErases(platform::FakeFileService& files, std::function<void()> atErase)
        : files_(files), atErase_(std::move(atErase))
    {
        platform::SetFileService(this);
    }
    ~WatchedErases() override { platform::SetFileService(&files_); }
    WatchedErases(const WatchedErases&) = delete;
    WatchedErases& operator=(const WatchedErases&) = delete;

    std::uint32_t Attributes(const std::string& path, int& error) override { return files_.Attributes(path, error); }
    int Erase(const std::string& path) override
    {
        atErase_();
        return files_.Erase(path);
    }
    int Open(const platform::Launch& launch, std::function<void(bool ok)> ended) override
    {
        return files_.Open(launch, std::move(ended));
    }

private:
    platform::FakeFileService& files_;
    std::function<void()> atErase_;
};

// Calls a function when a question is asked, then answers as the boxes given do.
class WatchedQuestions final : public platform::MessageBoxService {
public:
    WatchedQuestions(platform::FakeMessageBoxes& answers, std::function<void()> atQuestion)
        : answers_(answers), atQuestion_(std::move(atQuestion))
    {
        platform::SetMessageBoxes(this);
    }
    ~WatchedQuestions() override { platform::SetMessageBoxes(&answers_); }
    WatchedQuestions(const WatchedQuestions&) = delete;
    WatchedQuestions& operator=(const WatchedQuestions&) = delete;

    int Show(HWND owner, const std::u16string& text, const std::u16string& caption, std::uint32_t type) override
    {
        atQuestion_();
        return answers_.Show(owner, text, caption, type);
    }

private:
    platform::FakeMessageBoxes& answers_;
    std::function<void()> atQuestion_;
};

bool WaitCursorShown()
{
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}

TEST_F(FavoritesWindowTest, LayoutOfTheWindow)
{
    Start("");
    struct Place {
        QWidget* control;
        QRect at;
    };
    for (const Place& p : {Place{Form4->Label1, QRect(4, 70, 190, 42)}, Place{Form4->scegli_bt, QRect(72, 112, 70, 70)},
                           Place{Form4->elimina_bt, QRect(4, 112, 71, 70)}, Place{Form4->scegli_lb, QRect(78, 176, 59, 16)},
                           Place{Form4->Elimina_lb, QRect(12, 175, 52, 16)}, Place{Form4->Image1, QRect(144, 112, 90, 80)},
                           Place{Form4->Image2, QRect(199, 73, 35, 35)}, Place{Form4->ListBox1, QRect(4, 0, 232, 70)},
                           Place{Form4->CheckBox1, QRect(12, 189, 93, 21)}})
        EXPECT_EQ(p.control->geometry(), p.at) << p.control->objectName().toStdString();
    EXPECT_EQ(Form4->size(), QSize(240, 210));
    EXPECT_EQ(Form4->palette().color(QPalette::Window), QColor(255, 255, 255));
    EXPECT_TRUE(Form4->Image1->Proportional());
    EXPECT_FALSE(Form4->Image1->Center());
    EXPECT_FALSE(IconShown());
    EXPECT_EQ(Form4->scegli_bt->Picture(), ChooseTilePicture());
    EXPECT_EQ(Form4->elimina_bt->Picture(), DeleteTilePicture());
    EXPECT_EQ(Form4->Image2->Picture(), DeletePhotoTilePicture());
    EXPECT_TRUE(Form4->Label1->wordWrap());
    EXPECT_EQ(Form4->Label1->font().pixelSize(), 12);
    EXPECT_TRUE(Form4->scegli_lb->alignment().testFlag(Qt::AlignHCenter));
    EXPECT_FALSE(Form4->CheckBox1->isChecked());
    EXPECT_FALSE(Form4->ListBox1->isSortingEnabled());
    // The list and the check box lie above the pictures and labels.
    EXPECT_GT(Form4->children().indexOf(Form4->ListBox1), Form4->children().indexOf(Form4->Image2));
    EXPECT_GT(Form4->children().indexOf(Form4->CheckBox1), Form4->children().indexOf(Form4->ListBox1));
}

// Names and messages come from the settings file: markup in them is shown as
// the characters it is made of, in every label of the three windows.
TEST_F(FavoritesWindowTest, NamesAndMessagesAreNeverMarkup)
{
    Start("<b>x</b>=2.5;1.5\r\n");
    EXPECT_EQ(Listed(), std::vector<std::string>{"<b>x</b>"});
    for (QWidget* window : {static_cast<QWidget*>(Form4), static_cast<QWidget*>(Form5), static_cast<QWidget*>(Form6)})
        for (QLabel* label : window->findChildren<QLabel*>())
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
}

TEST_F(FavoritesWindowTest, TextsAtCreationAndAtEachActivation)
{
    Start("");
    EXPECT_EQ(Form4->windowTitle(), QStringLiteral("Gestione Preferiti"));
    EXPECT_EQ(Form4->scegli_lb->text(), QStringLiteral("Scegli"));
    EXPECT_EQ(Form4->Elimina_lb->text(), QStringLiteral("Elimina"));
    EXPECT_EQ(Form4->CheckBox1->text(), QStringLiteral("Elimina tutti"));

    form->MenuItem17->setChecked(true);  // switched on the main window
    EXPECT_EQ(Form4->scegli_lb->text(), QStringLiteral("Scegli"));
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(Form4, &activate);
    EXPECT_EQ(Form4->windowTitle(), QStringLiteral("Favorites handling"));
    EXPECT_EQ(Form4->scegli_lb->text(), QStringLiteral("Choose"));
    EXPECT_EQ(Form4->Elimina_lb->text(), QStringLiteral("Delete"));
    EXPECT_EQ(Form4->CheckBox1->text(), QStringLiteral("Delete all"));
}

TEST_F(FavoritesWindowTest, ListShowsEachNameOnceWithoutNamelessLinesOrComments)
{
    Start("Car=9.189982;45.464203\r\n;Old=1;2\r\ncar=7;8\r\nno equals here\r\n=3;4\r\nHome=\"11.5;44.25\"\r\n");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Car", "Home"}));
}

TEST_F(FavoritesWindowTest, SectionOfCommentsOnlyLeavesTheListEmpty)
{
    Start(";nothing=1;2\r\n");
    EXPECT_TRUE(Listed().empty());
}

TEST_F(FavoritesWindowTest, PreviewShrinksALargePhotoAndShowsASmallOneAtItsOwnSizeTopLeft)
{
    Start("Big=9.189982;45.464203\r\nSmall=11.5;44.25\r\n");
    PutJpeg("photo_320x240.jpg", Photo("45.464203", "9.189982", ".jpg"));
    PutJpeg("photo_60x40.jpg", Photo("44.25", "11.5", ".jpg"));

    Select(0);
    EXPECT_TRUE(IconShown());
    ASSERT_TRUE(Form4->Image1->HasPicture());
    EXPECT_TRUE(Form4->Image1->Stretch());
    EXPECT_EQ(Form4->Image1->DestRect(), QRect(0, 0, 90, 67));

    Select(1);
    EXPECT_TRUE(IconShown());
    EXPECT_FALSE(Form4->Image1->Stretch());
    EXPECT_EQ(Form4->Image1->DestRect(), QRect(0, 0, 60, 40));
}

TEST_F(FavoritesWindowTest, PreviewLooksAtTheJpgOnlyAndAtNoFolder)
{
    Start("Png=9.1;45.1\r\nDir=9.2;45.2\r\nBad=9.3;45.3\r\nEmpty=\r\nShort=9.4\r\n");
    PutFile(Photo("45.1", "9.1", ".png"));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Photo("45.2", "9.2", ".jpg"))));
    PutJpeg("damaged.jpg", Photo("45.3", "9.3", ".jpg"));
    PutJpeg("photo_60x40.jpg", Photo("", "9.4", ".jpg"));  // what a missing element would name

    for (int i : {0, 1, 3, 4}) {
        Select(i);
        EXPECT_FALSE(IconShown()) << i;
        EXPECT_FALSE(Form4->Image1->HasPicture()) << i;
    }
    Select(2);  // a damaged photo: the icon, no picture
    EXPECT_TRUE(IconShown());
    EXPECT_FALSE(Form4->Image1->HasPicture());
}

TEST_F(FavoritesWindowTest, OlderDeviceShowsTheIconButNoPreview)
{
    version.version.major = 4;
    Start("Car=9.189982;45.464203\r\n");
    PutJpeg("photo_60x40.jpg", Photo("45.464203", "9.189982", ".jpg"));
    Select(0);
    EXPECT_TRUE(IconShown());
    EXPECT_FALSE(Form4->Image1->HasPicture());
}

TEST_F(FavoritesWindowTest, ChooseNeedsASelection)
{
    Start("Car=9.189982;45.464203\r\n");
    Form4->scegli_btClick(Form4->scegli_bt);
    EXPECT_EQ(Message(), "Devi prima selezionare un record !!");
    form->MenuItem17->setChecked(true);
    Form4->scegli_btClick(Form4->scegli_bt);
    EXPECT_EQ(Message(), "Must select one record before!!");
}

TEST_F(FavoritesWindowTest, ChooseSetsTheFieldsTheTargetTheMessageAndThePhotoButton)
{
    Start("Car= 9.189982 ; 45,464203 \r\n", true);
    PutFile(Photo("45.464203", "9.189982", ".gif"));
    NumberFormat.DecimalSeparator = '.';
    form->Image2->hide();
    Select(0);
    Form4->scegli_btClick(Form4->scegli_bt);
    EXPECT_EQ(form->long_input->text(), QStringLiteral("9.189982"));
    EXPECT_EQ(form->lat_input->text(), QStringLiteral("45.464203"));
    EXPECT_DOUBLE_EQ(TargetLat, 45.464203);
    EXPECT_DOUBLE_EQ(TargetLon, 9.189982);
    EXPECT_EQ(Message(), "Target setted on Car (9.189982 ; 45,464203)");
    EXPECT_TRUE(form->Image2->isVisibleTo(form));
}

TEST_F(FavoritesWindowTest, ChooseUsesTheLocalesDecimalSeparatorInTheFields)
{
    Start("Car=9.189982;45.464203\r\n");
    NumberFormat.DecimalSeparator = ',';
    NumberFormat.ThousandSeparator = '.';
    Select(0);
    Form4->scegli_btClick(Form4->scegli_bt);
    EXPECT_EQ(form->lat_input->text(), QStringLiteral("45,464203"));
    EXPECT_DOUBLE_EQ(TargetLat, 45.464203);
    EXPECT_EQ(Message(), "Settato Target su Car (9.189982;45.464203)");
}

TEST_F(FavoritesWindowTest, ChooseOfAFavouriteWithoutPositionChangesNothing)
{
    Start("Empty=\r\nShort=9.4;\r\n");
    TargetLat = 7;
    for (int i : {0, 1}) {
        Select(i);
        Form4->scegli_btClick(Form4->scegli_bt);
        EXPECT_EQ(form->lat_input->text(), QStringLiteral("1.5")) << i;
        EXPECT_EQ(TargetLat, 7) << i;
        EXPECT_EQ(Message(), "") << i;
    }
}

TEST_F(FavoritesWindowTest, ChooseOfABadNumberReportsTheErrorAfterTheFieldsAreSet)
{
    Start("Bad=x;45.5\r\n");
    TargetLat = 7;
    TargetLon = 8;
    Select(0);
    Form4->scegli_bt->OnClick(Form4->scegli_bt);
    EXPECT_EQ(errors.box.messages.size(), 1u);
    EXPECT_EQ(form->long_input->text(), QStringLiteral("x"));
    EXPECT_EQ(TargetLon, 8);
    EXPECT_EQ(Message(), "");
}

TEST_F(FavoritesWindowTest, DeleteNeedsASelectionUnlessDeleteAllAndAnEmptyListSaysZeroItems)
{
    Start("");
    Form4->elimina_btClick(Form4->elimina_bt);
    EXPECT_EQ(Message(), "Devi prima selezionare un record !!");
    Form4->CheckBox1->setChecked(true);
    Form4->elimina_btClick(Form4->elimina_bt);
    EXPECT_EQ(Message(), "zero items");
    EXPECT_TRUE(boxes.boxes.shown.empty());
}

TEST_F(FavoritesWindowTest, AnsweringNoLeavesEverythingAsItWas)
{
    Start("Car=9.189982;45.464203\r\nHome=11.5;44.25\r\n");
    PutFile(Photo("45.464203", "9.189982", ".jpg"));
    const std::string before = ReadSettings();
    Form4->CheckBox1->setChecked(true);
    Select(0);
    boxes.boxes.answers = {IDNO};
    Form4->elimina_btClick(Form4->elimina_bt);
    ASSERT_EQ(boxes.boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.boxes.shown[0].owner, Form4);
    EXPECT_EQ(boxes.boxes.shown[0].text, "Sure??");
    EXPECT_EQ(boxes.boxes.shown[0].caption, "Attention");
    EXPECT_EQ(boxes.boxes.shown[0].type, MB_YESNO);
    EXPECT_EQ(ReadSettings(), before);
    EXPECT_EQ(Listed().size(), 2u);
    EXPECT_TRUE(Exists(Photo("45.464203", "9.189982", ".jpg")));
    EXPECT_TRUE(Form4->CheckBox1->isChecked());
}

TEST_F(FavoritesWindowTest, SingleDeleteKeepsASharedPhotoUntilTheSecondGoes)
{
    // 45.5/92.1 and 45.59/2.1 give the same photo keys.
    Start("A=92.1;45.5\r\nOther=1;2\r\nB=2.1;45.59\r\n");
    const std::string jpg = Photo("45.5", "92.1", ".jpg");
    PutFile(jpg);
    PutFile(Photo("45.5", "92.1", ".png"));
    SetTargetFields("45.5", "92.1");
    form->Image2->show();

    Select(0);
    Form4->elimina_btClick(Form4->elimina_bt);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Other", "B"}));
    EXPECT_TRUE(Exists(jpg));
    EXPECT_EQ(Form4->ItemIndex(), -1);
    EXPECT_FALSE(IconShown());

    Select(1);
    Form4->elimina_btClick(Form4->elimina_bt);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Other"}));
    EXPECT_FALSE(Exists(jpg));
    EXPECT_FALSE(Exists(Photo("45.5", "92.1", ".png")));
    EXPECT_FALSE(form->Image2->isVisibleTo(form));
}

TEST_F(FavoritesWindowTest, DeletingOneOfTwoNamesDifferingInCaseNeverTouchesTheOther)
{
    Start("Car=9.1;45.1\r\nCAR=9.2;45.2\r\nHome=9.3;45.3\r\n");
    PutFile(Photo("45.1", "9.1", ".jpg"));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Car", "Home"}));
    Select(1);
    Form4->elimina_btClick(Form4->elimina_bt);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Car"}));
    EXPECT_TRUE(Exists(Photo("45.1", "9.1", ".jpg")));
    EXPECT_NE(ReadSettings().find("Car=9.1;45.1"), std::string::npos);
}

TEST_F(FavoritesWindowTest, LastDeleteRemovesTheSectionWithItsComments)
{
    Start(";my places\r\nCar=9.1;45.1\r\n");
    Select(0);
    Form4->elimina_btClick(Form4->elimina_bt);
    EXPECT_TRUE(Listed().empty());
    EXPECT_EQ(ReadSettings().find("favorites"), std::string::npos);
    EXPECT_EQ(ReadSettings().find("my places"), std::string::npos);
}

TEST_F(FavoritesWindowTest, DeleteAllWinsOverASelectionAndRemovesEveryPhotoEvenTheTargets)
{
    Start("A=92.1;45.5\r\nB=11.5;44.25\r\nEmpty=\r\n");
    PutFile(Photo("45.5", "92.1", ".jpg"));
    PutFile(Photo("44.25", "11.5", ".bmp"));
    SetTargetFields("45.59", "2.1");  // the same keys as A
    form->Image2->show();
    Form4->CheckBox1->setChecked(true);
    Select(1);
    Form4->elimina_btClick(Form4->elimina_bt);
    EXPECT_TRUE(Listed().empty());
    EXPECT_FALSE(Exists(Photo("45.5", "92.1", ".jpg")));
    EXPECT_FALSE(Exists(Photo("44.25", "11.5", ".bmp")));
    EXPECT_EQ(ReadSettings().find("[favorites]"), std::string::npos);
    EXPECT_FALSE(Form4->CheckBox1->isChecked());
    EXPECT_FALSE(form->Image2->isVisibleTo(form));
    EXPECT_EQ(Form4->ItemIndex(), -1);
}

TEST_F(FavoritesWindowTest, AFailedEraseEndsTheDeleteWhereItStands)
{
    platform::ScopedFakeFileService files(platform::FakeFileService::Files::Real);
    Start("A=9.1;45.1\r\nB=9.2;45.2\r\n");
    PutFile(Photo("45.1", "9.1", ".jpg"));
    PutFile(Photo("45.1", "9.1", ".gif"));
    PutFile(Photo("45.1", "9.1", ".png"));
    files.service.eraseErrors[Photo("45.1", "9.1", ".gif")] = EACCES;
    Form4->CheckBox1->setChecked(true);
    Form4->elimina_bt->OnClick(Form4->elimina_bt);

    ASSERT_EQ(errors.box.messages.size(), 1u);
    EXPECT_FALSE(Exists(Photo("45.1", "9.1", ".jpg")));
    EXPECT_TRUE(Exists(Photo("45.1", "9.1", ".gif")));
    EXPECT_TRUE(Exists(Photo("45.1", "9.1", ".png")));
    // Not reported as done: the box stays ticked and the list as it was.
    EXPECT_TRUE(Form4->CheckBox1->isChecked());
    EXPECT_EQ(Listed().size(), 2u);
    EXPECT_NE(ReadSettings().find("A=9.1;45.1"), std::string::npos);
}

TEST_F(FavoritesWindowTest, PhotoDeleteErasesEveryFileOfTheKeysAndKeepsTheFavourite)
{
    Start("A=92.1;45.5\r\nB=2.1;45.59\r\n");
    PutJpeg("photo_60x40.jpg", Photo("45.5", "92.1", ".jpg"));
    PutFile(Photo("45.5", "92.1", ".jpeg"));
    SetTargetFields("45.5", "92.1");
    form->Image2->show();
    Select(0);
    ASSERT_TRUE(IconShown());

    boxes.boxes.answers = {IDNO};
    Form4->Image2->OnClick(Form4->Image2);
    EXPECT_TRUE(IconShown());
    EXPECT_TRUE(Exists(Photo("45.5", "92.1", ".jpg")));

    Form4->Image2->OnClick(Form4->Image2);
    EXPECT_FALSE(Exists(Photo("45.5", "92.1", ".jpg")));
    EXPECT_FALSE(Exists(Photo("45.5", "92.1", ".jpeg")));
    EXPECT_FALSE(IconShown());
    EXPECT_FALSE(Form4->Image1->HasPicture());
    EXPECT_EQ(Listed().size(), 2u);
    EXPECT_FALSE(form->Image2->isVisibleTo(form));
}

TEST_F(FavoritesWindowTest, PhotoDeleteOfAFavouriteWithoutPositionStopsAfterTheQuestion)
{
    Start("Empty=\r\n");
    Form4->Image2->show();
    Select(0);
    Form4->Image2->show();
    Form4->Image2Click(Form4->Image2);
    EXPECT_EQ(boxes.boxes.shown.size(), 1u);
    EXPECT_TRUE(IconShown());
}

TEST_F(FavoritesWindowTest, GestFavoritesOpensItOverTheMainWindowWithNoSelectionAndDoesNotReload)
{
    Start("Car=9.189982;45.464203\r\n");
    PutJpeg("photo_60x40.jpg", Photo("45.464203", "9.189982", ".jpg"));
    Select(0);
    ASSERT_TRUE(IconShown());
    WriteSettings("[favorites]\r\nOther=1;2\r\n");  // written meanwhile: not listed yet
    form->move(50, 60);
    form->MenuItem11->trigger();
    EXPECT_TRUE(Form4->isVisible());
    EXPECT_EQ(Form4->pos(), form->pos());
    EXPECT_EQ(Form4->size(), form->size());
    EXPECT_EQ(Form4->ItemIndex(), -1);
    EXPECT_FALSE(IconShown());
    EXPECT_FALSE(Form4->Image1->HasPicture());
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Car"}));
}

// ------------------------------------------------ through the shown window

// Qt makes the first row current whenever the list takes the focus: that is
// never a selection, whatever the window went through.
TEST_F(FavoritesWindowTest, FocusNeverSelectsCommandsWaitForTheUsersPick)
{
    Start("Car=9.189982;45.464203\r\nHome=11.5;44.25\r\n");
    const std::string jpg = Photo("45.464203", "9.189982", ".jpg");
    PutJpeg("photo_60x40.jpg", jpg);
    const std::string before = ReadSettings();
    OpenFavoritesWindow();

    for (const char* when : {"opened", "activated again"}) {
        EXPECT_EQ(Form4->ItemIndex(), -1) << when;
        EXPECT_FALSE(IconShown()) << when;
        EXPECT_FALSE(Form4->Image1->HasPicture()) << when;

        Click(Form4->scegli_bt);
        EXPECT_EQ(Message(), "Devi prima selezionare un record !!") << when;
        EXPECT_EQ(form->lat_input->text(), QStringLiteral("1.5")) << when;
        Form4->Label1->clear();
        Click(Form4->elimina_bt);
        EXPECT_EQ(Message(), "Devi prima selezionare un record !!") << when;
        EXPECT_TRUE(boxes.boxes.shown.empty()) << when;
        EXPECT_EQ(ReadSettings(), before) << when;
        EXPECT_TRUE(Exists(jpg)) << when;

        // The user goes to the main window and back.
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form, 10000));
        Form4->activateWindow();
        WaitForFavoritesWindowFocus();
    }
}

// After a question is answered the focus comes back to the list: the entry
// the user picked stays picked until the command is done, then none is.
TEST_F(FavoritesWindowTest, AfterTheQuestionNothingIsSelectedUntilTheUserPicksAgain)
{
    Start("Car=9.1;45.1\r\nHome=9.2;45.2\r\nVan=9.3;45.3\r\n");
    const std::string carJpg = Photo("45.1", "9.1", ".jpg");
    PutJpeg("photo_60x40.jpg", carJpg);
    PutJpeg("photo_60x40.jpg", Photo("45.3", "9.3", ".jpg"));
    FocusTakingBoxes focusTaking(boxes.boxes);
    OpenFavoritesWindow();

    // No to deleting the picked photo: the pick stands, and its preview.
    ClickEntry(2);
    ASSERT_EQ(Form4->ItemIndex(), 2);
    boxes.boxes.answers = {IDNO};
    Click(Form4->Image2);
    WaitForFavoritesWindowFocus();
    EXPECT_EQ(Form4->ItemIndex(), 2);
    EXPECT_TRUE(IconShown());

    // Yes to deleting it: Van goes, and nothing is picked afterwards.
    Click(Form4->elimina_bt);
    WaitForFavoritesWindowFocus();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Car", "Home"}));
    EXPECT_EQ(Form4->ItemIndex(), -1);
    EXPECT_FALSE(IconShown());
    EXPECT_FALSE(Form4->Image1->HasPicture());

    Click(Form4->elimina_bt);
    EXPECT_EQ(Message(), "Devi prima selezionare un record !!");
    Click(Form4->scegli_bt);
    EXPECT_EQ(Message(), "Devi prima selezionare un record !!");
    EXPECT_EQ(boxes.boxes.shown.size(), 2u);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Car", "Home"}));
    EXPECT_NE(ReadSettings().find("Car=9.1;45.1"), std::string::npos);
    EXPECT_TRUE(Exists(carJpg));

    // The user picks Home: that one is chosen.
    ClickEntry(1);
    Click(Form4->scegli_bt);
    EXPECT_EQ(Message(), "Settato Target su Home (9.2;45.2)");
}

// No row looks picked until the user picks one, whatever took the focus to
// the list: the window opened or activated again, a question answered, a
// delete done.
TEST_F(FavoritesWindowTest, NoRowLooksPickedUntilTheUserPicksOne)
{
    Start("Car=9.1;45.1\r\nHome=9.2;45.2\r\nVan=9.3;45.3\r\n");
    FocusTakingBoxes focusTaking(boxes.boxes);
    OpenFavoritesWindow();
    EXPECT_EQ(RowsLookingPicked(), std::vector<int>{}) << "opened";
    EXPECT_EQ(Form4->ListBox1->currentRow(), -1);

    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form, 10000));
    Form4->activateWindow();
    WaitForFavoritesWindowFocus();
    EXPECT_EQ(RowsLookingPicked(), std::vector<int>{}) << "activated again";

    ClickEntry(1);
    EXPECT_EQ(RowsLookingPicked(), std::vector<int>{1}) << "picked";

    // No to the question: the pick stands, and looks it.
    boxes.boxes.answers = {IDNO};
    Click(Form4->elimina_bt);
    WaitForFavoritesWindowFocus();
    EXPECT_EQ(RowsLookingPicked(), std::vector<int>{1}) << "after No";

    // Yes: Home goes, and no row looks picked, the focus back in the list.
    boxes.boxes.answers = {IDYES};
    Click(Form4->elimina_bt);
    WaitForFavoritesWindowFocus();
    ASSERT_EQ(Listed(), (std::vector<std::string>{"Car", "Van"}));
    EXPECT_EQ(RowsLookingPicked(), std::vector<int>{}) << "after the delete";
    EXPECT_EQ(Form4->ListBox1->currentRow(), -1);

    // The keys still reach the entries: the first arrow picks the first row.
    QTest::keyClick(Form4->ListBox1, Qt::Key_Down);
    EXPECT_EQ(Form4->ItemIndex(), 0);
    EXPECT_EQ(RowsLookingPicked(), std::vector<int>{0}) << "picked with the keys";
}

// The message line speaks of the entry picked: another pick, a delete or a
// delete of all clears it.
TEST_F(FavoritesWindowTest, TheMessageLineIsClearedWhenTheSelectionOrTheListChanges)
{
    Start("Car=9.1;45.1\r\nHome=9.2;45.2\r\nVan=9.3;45.3\r\n", true);
    FocusTakingBoxes focusTaking(boxes.boxes);
    OpenFavoritesWindow();

    Click(Form4->scegli_bt);
    ASSERT_EQ(Message(), "Must select one record before!!");
    ClickEntry(0);
    EXPECT_EQ(Message(), "") << "a pick after the reminder";

    Click(Form4->scegli_bt);
    ASSERT_EQ(Message(), "Target setted on Car (9.1;45.1)");
    ClickEntry(0);  // the same entry again: nothing changed
    EXPECT_EQ(Message(), "Target setted on Car (9.1;45.1)");
    ClickEntry(1);
    EXPECT_EQ(Message(), "") << "another entry picked";

    Click(Form4->scegli_bt);
    ASSERT_EQ(Message(), "Target setted on Home (9.2;45.2)");
    boxes.boxes.answers = {IDYES};
    Click(Form4->elimina_bt);
    WaitForFavoritesWindowFocus();
    ASSERT_EQ(Listed(), (std::vector<std::string>{"Car", "Van"}));
    EXPECT_EQ(Message(), "") << "after Delete";

    ClickEntry(1);
    Click(Form4->scegli_bt);
    ASSERT_EQ(Message(), "Target setted on Van (9.3;45.3)");
    Form4->CheckBox1->setChecked(true);
    boxes.boxes.answers = {IDYES};
    Click(Form4->elimina_bt);
    WaitForFavoritesWindowFocus();
    ASSERT_TRUE(Listed().empty());
    EXPECT_EQ(Message(), "") << "after Delete all";
}

// Delete all shows the wait cursor while it works, not while it asks, and
// takes it away when it is done, also when it fails.
TEST_F(FavoritesWindowTest, DeleteAllShowsTheWaitCursorWhileItWorksOnly)
{
    platform::ScopedFakeFileService files(platform::FakeFileService::Files::Real);
    std::vector<bool> atErase;
    WatchedErases erases(files.service, [&] { atErase.push_back(WaitCursorShown()); });
    std::vector<bool> atQuestion;
    WatchedQuestions questions(boxes.boxes, [&] { atQuestion.push_back(WaitCursorShown()); });
    Start("A=9.1;45.1\r\nB=9.2;45.2\r\n");
    PutFile(Photo("45.1", "9.1", ".jpg"));
    PutFile(Photo("45.2", "9.2", ".jpg"));
    OpenFavoritesWindow();

    Form4->CheckBox1->setChecked(true);
    boxes.boxes.answers = {IDYES};
    Click(Form4->elimina_bt);
    ASSERT_TRUE(Listed().empty());
    EXPECT_EQ(atQuestion, std::vector<bool>{false});
    EXPECT_EQ(atErase, (std::vector<bool>{true, true}));
    EXPECT_FALSE(WaitCursorShown()) << "after Delete all";

    // A failed erase ends it with the error box; the cursor goes all the same.
    DestroyWindows();
    DestroyForm();
    Start("A=9.1;45.1\r\n");
    PutFile(Photo("45.1", "9.1", ".jpg"));
    files.service.eraseErrors[Photo("45.1", "9.1", ".jpg")] = EACCES;
    OpenFavoritesWindow();
    atErase.clear();
    Form4->CheckBox1->setChecked(true);
    boxes.boxes.answers = {IDYES};
    Click(Form4->elimina_bt);
    ASSERT_EQ(errors.box.messages.size(), 1u);
    EXPECT_EQ(atErase, std::vector<bool>{true});
    EXPECT_FALSE(WaitCursorShown()) << "after a failed Delete all";
    while (QApplication::overrideCursor() != nullptr)  // whatever the outcome, none for the next test
        QApplication::restoreOverrideCursor();
}

// A delete forgets its note of the photos to erase once it is done: a photo
// taken afterwards for the same place is still there after the next start.
TEST_F(FavoritesWindowTest, ADeleteLeavesNoNoteSoALaterPhotoOfThePlaceSurvivesTheNextStart)
{
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "Delete all" : "Delete");
        DestroyWindows();
        DestroyForm();
        Start("Car=9.1;45.1\r\nHome=9.2;45.2\r\n");
        const std::string jpg = Photo("45.1", "9.1", ".jpg");
        PutJpeg("photo_60x40.jpg", jpg);
        OpenFavoritesWindow();
        ClickEntry(0);
        Form4->CheckBox1->setChecked(all);
        boxes.boxes.answers = {IDYES};
        Click(Form4->elimina_bt);
        ASSERT_FALSE(Exists(jpg));
        EXPECT_FALSE(Exists(folder.path().toStdString() + "/shoots/.photos-to-erase"));

        // A new photo of the place, for the main window's target.
        PutJpeg("photo_60x40.jpg", jpg);
        DestroyWindows();
        DestroyForm();
        CreateWindows();
        EXPECT_TRUE(Exists(jpg)) << "erased at the next start";
    }
}

// A reload (here: Rec in the save-favourite window) loses the selection; the
// preview and the delete-photo icon go with it.
TEST_F(FavoritesWindowTest, AReloadTakesThePreviewAndTheIconWithTheSelection)
{
    Start("Car=9.1;45.1\r\n");
    const std::string jpg = Photo("45.1", "9.1", ".jpg");
    PutJpeg("photo_60x40.jpg", jpg);
    OpenFavoritesWindow();
    ClickEntry(0);
    ASSERT_TRUE(IconShown());
    ASSERT_TRUE(Form4->Image1->HasPicture());

    // The user saves Home in the save-favourite window, then comes back.
    SetTargetFields("45.2", "9.2");
    Form5->show();
    Form5->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form5, 10000));
    Form5->Edit1->setText(QStringLiteral("Home"));
    Click(Form5->Image1);
    ASSERT_EQ(Listed(), (std::vector<std::string>{"Car", "Home"}));
    EXPECT_EQ(Form4->ItemIndex(), -1);
    EXPECT_FALSE(IconShown());
    EXPECT_FALSE(Form4->Image1->HasPicture());

    Form4->activateWindow();
    WaitForFavoritesWindowFocus();
    EXPECT_EQ(Form4->ItemIndex(), -1);
    EXPECT_FALSE(IconShown());
    Click(Form4->elimina_bt);
    EXPECT_EQ(Message(), "Devi prima selezionare un record !!");
    EXPECT_TRUE(Exists(jpg));
}

// The photo is looked at again on each click of the selected entry, once per
// click; a click that selects a new entry also decodes its photo once only.
TEST_F(FavoritesWindowTest, AClickOnTheSelectedEntryShowsItsPhotoAfreshOncePerClick)
{
    static int loads = 0;
    static TSHLoadImageFile realLoader = nullptr;
    realLoader = SHLoadImageFile;
    loads = 0;
    SHLoadImageFile = [](const char16_t* path) {
        ++loads;
        return realLoader(path);
    };
    Start("Car=9.1;45.1\r\nHome=9.2;45.2\r\n");
    const std::string jpg = Photo("45.1", "9.1", ".jpg");
    PutJpeg("photo_60x40.jpg", jpg);
    OpenFavoritesWindow();

    ClickEntry(0);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(Form4->Image1->DestRect(), QRect(0, 0, 60, 40));

    PutJpeg("photo_320x240.jpg", jpg);  // a new photo taken meanwhile
    ClickEntry(0);
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(Form4->Image1->DestRect(), QRect(0, 0, 90, 67));

    ASSERT_TRUE(QFile::remove(QString::fromStdString(jpg)));
    ClickEntry(0);
    EXPECT_FALSE(IconShown());
    EXPECT_FALSE(Form4->Image1->HasPicture());

    PutJpeg("photo_60x40.jpg", jpg);
    ClickEntry(1);
    ClickEntry(0);
    EXPECT_EQ(loads, 3);
    EXPECT_TRUE(IconShown());
}

// A long list is shown whole, with nothing selected, and its last entry is
// the one its click picks.
TEST_F(FavoritesWindowTest, AHundredThousandFavouritesTheLastOneIsChosen)
{
    constexpr int count = 100000;
    std::string favorites;
    for (int i = 0; i < count; ++i)
        favorites += "P" + std::to_string(i) + "=9." + std::to_string(i) + ";45.5\r\n";
    Start(favorites);
    OpenFavoritesWindow();
    ASSERT_EQ(Form4->ListBox1->count(), count);
    EXPECT_EQ(Form4->ItemIndex(), -1);

    ClickEntry(count - 1);
    EXPECT_EQ(Form4->ItemIndex(), count - 1);
    Click(Form4->scegli_bt);
    EXPECT_EQ(Message(), "Settato Target su P99999 (9.99999;45.5)");
    EXPECT_EQ(form->long_input->text(), QStringLiteral("9.99999"));
}

// A name that is not UTF-8 (a Latin-1 settings file) is listed with a
// replacement character and still reaches its own line in every command.
TEST_F(FavoritesWindowTest, ANameThatIsNotUtf8IsChosenDeletedAndDeletedByDeleteAll)
{
    enum class Command { Choose, Delete, DeleteAll };
    for (const Command command : {Command::Choose, Command::Delete, Command::DeleteAll}) {
        SCOPED_TRACE(static_cast<int>(command));
        DestroyWindows();
        DestroyForm();
        Start("Citt\xe0=9.5;45.5\r\nHome=11.5;44.25\r\n", true);
        const std::string jpg = Photo("45.5", "9.5", ".jpg");
        PutJpeg("photo_60x40.jpg", jpg);
        OpenFavoritesWindow();
        ASSERT_EQ(Listed(), (std::vector<std::string>{"Citt\xef\xbf\xbd", "Home"}));

        ClickEntry(0);
        EXPECT_TRUE(IconShown());
        EXPECT_TRUE(Form4->Image1->HasPicture());
        switch (command) {
        case Command::Choose:
            Click(Form4->scegli_bt);
            EXPECT_EQ(form->lat_input->text(), QStringLiteral("45.5"));
            EXPECT_EQ(form->long_input->text(), QStringLiteral("9.5"));
            EXPECT_EQ(Message(), "Target setted on Citt\xef\xbf\xbd (9.5;45.5)");
            continue;
        case Command::Delete:
            Click(Form4->elimina_bt);
            EXPECT_EQ(Listed(), (std::vector<std::string>{"Home"}));
            EXPECT_NE(ReadSettings().find("Home=11.5;44.25"), std::string::npos);
            break;
        case Command::DeleteAll:
            Form4->CheckBox1->setChecked(true);
            Click(Form4->elimina_bt);
            EXPECT_TRUE(Listed().empty());
            EXPECT_EQ(ReadSettings().find("[favorites]"), std::string::npos);
            break;
        }
        EXPECT_EQ(ReadSettings().find("Citt"), std::string::npos);
        EXPECT_FALSE(Exists(jpg));
        // What the next start lists.
        DestroyWindows();
        CreateWindows();
        EXPECT_EQ(Listed().size(), command == Command::Delete ? 1u : 0u);
    }
}

}  // namespace
