// The main window with its position source on fakes: the scripted serial port
// ("com7:" opens), a GPS driver library in memory, a recording sound player
// and a file service whose photos are a map. Nothing real is opened or played.
#pragma once

#include "tests/gui/form1_fixture.h"

#include "gps/fake_gps_driver.h"
#include "gps/reader_thread.h"
#include "platform/fake_file_service.h"
#include "platform/fake_serial_ports.h"
#include "platform/fake_sound.h"
#include "platform/lcl/image_control.h"
#include "platform/lcl/pictures.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <string>
#include <vector>

class SourceFixture : public Form1Fixture {
protected:
    void SetUp() override
    {
        Form1Fixture::SetUp();
        platform::SetSoundPlayer(&sounds);
        platform::SetSerialPorts(&port);
    }

    void TearDown() override
    {
        // The window's destruction runs the shutdown close on the fakes.
        Form1Fixture::TearDown();
        platform::SetSerialPorts(nullptr);
        platform::SetSoundPlayer(nullptr);
    }

    // The window as the start-up makes it. Its timer never fires by itself in
    // these tests: ticks are run by hand, so that no real second decides anything.
    TForm1* MakeForm()
    {
        CreateForm();
        form->Timer1->setInterval(24 * 3600 * 1000);
        return form;
    }

    // The sound cues played so far, relative to the program folder.
    std::vector<std::string> Cues() const
    {
        std::vector<std::string> cues;
        const std::string prefix = folder.path().toStdString() + "/";
        for (std::string path : sounds.Played()) {
            if (path.rfind(prefix, 0) == 0)
                path.erase(0, prefix.size());
            cues.push_back(path);
        }
        return cues;
    }

    // The alert panel keeps the last message; a marker shows whether one came.
    void ForgetAlert() { form->Label5->setText(QStringLiteral("(none)")); }
    std::string Alert() const { return form->Label5->text().toStdString(); }

    void SetTarget(const std::string& lat, const std::string& lon)
    {
        form->lat_input->setText(QString::fromStdString(lat));
        form->long_input->setText(QString::fromStdString(lon));
    }

    // The photo file for a base name as the photo service sees it.
    std::string PhotoPath(const std::string& keys, const std::string& ext) const
    {
        return folder.path().toStdString() + "/shoots/" + keys + ext;
    }

    // A reader that is never started: the ticks only use its slot.
    void IdleReader()
    {
        if (!GpsThread)
            GpsThread = new TMyThread();
    }

    bool ShowsPicture(const std::string& name) const
    {
        return form->Image1->Picture() == PictureByName(name);
    }

    platform::RecordingSoundPlayer sounds;
    platform::FakeSerialPorts port;
    gpsfake::FakeGpsDriver driver;
    platform::ScopedFakeFileService files;
};
