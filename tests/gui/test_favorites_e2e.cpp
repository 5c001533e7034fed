// A whole session in the real windows, offscreen, shown and activated, with
// boxes that take the focus while they are up: three favourites, two of them
// sharing a photo; one is chosen while the guidance runs, the pair is deleted
// one by one (nothing stays selected after a delete), then all, after a
// first No.
#include "core/geodesy.h"
#include "core/shared_state.h"
#include "gps/reader_thread.h"
#include "platform/lcl/image_control.h"
#include "tests/gui/favorites_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment(WindowTestStartUp));

std::string Sentence(const std::string& body)
{
    unsigned sum = 0;
    for (const char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

class FavoritesSession : public FavoritesFixture {
protected:
    void TearDown() override
    {
        GpsRunning = false;
        GpsThread = nullptr;
        FavoritesFixture::TearDown();
    }

    std::vector<std::string> Listed() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < Form4->ListBox1->count(); ++i)
            names.push_back(Form4->ListBox1->item(i)->text().toStdString());
        return names;
    }

    // The receiver's latest text: moving north-east at 45.5 N, 9.1 E with an HDOP of 1.
    void ReceiverSays()
    {
        reader.StoreNmeaBuffer(Sentence("GPRMC,101500,A,4530.000,N,00906.000,E,005.0,045.0,170426,,") +
                               Sentence("GPGSA,A,3,04,05,09,12,24,,,,,,,,1.8,1.0,1.5"));
    }

    std::string Distance(double lat, double lon) const
    {
        double metres = 0, az12 = 0, az21 = 0;
        DistDirs_WGS84(45.5, 9.1, lat, lon, metres, az12, az21);
        return std::to_string(RoundHalfEven(metres * 1000));
    }

    void Tick()
    {
        ReceiverSays();
        form->Timer1Timer(form);
    }

    TMyThread reader;  // never started: the test stores the receiver's texts itself
};

TEST_F(FavoritesSession, ChooseWhileGuidingThenDeleteTheSharingPairThenAll)
{
    WriteSettings("[settaggi]\r\nenglish=1\r\n\r\n[positions]\r\nlatitude=45.7\r\nlongitude=9.3\r\n\r\n"
                  "[favorites]\r\nCar=9.2;45.6\r\nBike=92.1;45.5\r\nVan=2.1;45.59\r\n");
    const std::string shared = Photo("45.5", "92.1", ".jpg");
    PutJpeg("photo_60x40.jpg", shared);
    CreateWindows();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Car", "Bike", "Van"}));

    // The guidance runs to the stored target, as START leaves it.
    UseGpsApi = false;
    GpsThread = &reader;
    TargetLat = 45.7;
    TargetLon = 9.3;
    GpsRunning = true;
    Tick();
    EXPECT_EQ(form->Label1->text().toStdString(), Distance(45.7, 9.3));

    // The favourites window over the main window; Car is chosen.
    FocusTakingBoxes focusTaking(boxes.boxes);
    OpenFavoritesWindow();
    ClickEntry(0);
    Click(Form4->scegli_bt);
    EXPECT_EQ(Form4->Label1->text(), QStringLiteral("Target setted on Car (9.2;45.6)"));
    EXPECT_EQ(form->lat_input->text(), QStringLiteral("45.6"));
    EXPECT_EQ(form->long_input->text(), QStringLiteral("9.2"));
    // The display changes at the next tick, towards the new target.
    EXPECT_EQ(form->Label1->text().toStdString(), Distance(45.7, 9.3));
    Tick();
    EXPECT_EQ(form->Label1->text().toStdString(), Distance(45.6, 9.2));
    EXPECT_TRUE(errors.box.messages.empty());

    // Bike and Van share a photo: it stays until the second of them goes.
    ClickEntry(1);
    EXPECT_TRUE(Form4->Image2->isVisibleTo(Form4));
    Click(Form4->elimina_bt);
    WaitForFavoritesWindowFocus();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Car", "Van"}));
    EXPECT_TRUE(Exists(shared));
    // Nothing is selected now: a Delete asks for a selection and touches nothing.
    Click(Form4->elimina_bt);
    EXPECT_EQ(Form4->Label1->text(), QStringLiteral("Must select one record before!!"));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Car", "Van"}));
    ClickEntry(1);
    Click(Form4->elimina_bt);
    WaitForFavoritesWindowFocus();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Car"}));
    EXPECT_FALSE(Exists(shared));

    // Delete all: No first, then Yes.
    Click(Form4->CheckBox1);
    ASSERT_TRUE(Form4->CheckBox1->isChecked());
    boxes.boxes.answers = {IDNO, IDYES};
    Click(Form4->elimina_bt);
    WaitForFavoritesWindowFocus(Form4->CheckBox1);  // the click gave it the focus
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Car"}));
    EXPECT_TRUE(Form4->CheckBox1->isChecked());
    Click(Form4->elimina_bt);
    EXPECT_TRUE(Listed().empty());
    EXPECT_FALSE(Form4->CheckBox1->isChecked());
    EXPECT_EQ(boxes.boxes.shown.size(), 4u);  // two single deletes, No, Yes
    EXPECT_EQ(ReadSettings().find("[favorites]"), std::string::npos);
    EXPECT_NE(ReadSettings().find("[positions]"), std::string::npos);

    // The guidance goes on towards the chosen target.
    Tick();
    EXPECT_EQ(form->Label1->text().toStdString(), Distance(45.6, 9.2));
    EXPECT_TRUE(errors.box.messages.empty());
}

}  // namespace
