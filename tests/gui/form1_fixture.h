// A main window made as the start-up makes it, in a temporary program folder,
// with the fake clock, message boxes and error box.
#pragma once

#include "platform/lcl/fake_error_box.h"
#include "platform/fake_message_boxes.h"
#include "favorites/image_loader_binding.h"
#include "platform/fake_clock.h"
#include "core/ini_file.h"
#include "platform/lcl/error_box.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"
#include "screen/form1.h"
#include "screen/pictures.h"
#include "screen/program_main.h"
#include "core/shared_state.h"
#include "core/text_helpers.h"
#include "tests/gui/qt_environment.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

// The start-up steps that run before the main window is made.
inline void WindowTestStartUp(QApplication& app)
{
    app.setQuitOnLastWindowClosed(false);
    RegisterPictures();
    InstallFontSubstitutes();
}

class Form1Fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        platform::SetProgramFolderForTesting(folder.path().toStdString());
        ResetSharedState();
        ResetSettingsFileErrorReport();
        Application.ResetForTesting();
        savedFormat = NumberFormat;
        NumberFormat.DecimalSeparator = '.';
        NumberFormat.ThousandSeparator = ',';
        ImageLoaderLoaded = false;
    }

    void TearDown() override
    {
        DestroyForm();
        platform::SetProgramFolderForTesting("");
        NumberFormat = savedFormat;
        ImageLoaderLoaded = false;
        ResetSharedState();
    }

    // As the start-up does it: the window from its layout, the global set, then
    // the creation handler.
    TForm1* CreateForm()
    {
        form = new TForm1();
        Form1 = form;
        form->FormCreate(form);
        return form;
    }

    // Destroying the window runs its destruction handler (the save at exit).
    void DestroyForm()
    {
        delete form;
        form = nullptr;
        Form1 = nullptr;
    }

    std::string SettingsPath() const { return folder.path().toStdString() + "/settings.ini"; }
    bool SettingsExist() const { return QFile::exists(QString::fromStdString(SettingsPath())); }

    void WriteSettings(const std::string& text)
    {
        QFile file(QString::fromStdString(SettingsPath()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }

    std::string ReadSettings() const
    {
        QFile file(QString::fromStdString(SettingsPath()));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll().toStdString();
    }

    QTemporaryDir folder;
    platform::ScopedFakeClock clock;
    platform::ScopedFakeMessageBoxes boxes;
    lcl::ScopedFakeErrorBox errors;
    TNumberFormat savedFormat;
    TForm1* form = nullptr;
};
