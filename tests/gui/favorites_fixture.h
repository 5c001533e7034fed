// The main window with the favourites, save-favourite and photo windows, made
// as the start-up makes them, in a temporary program folder with a "shoots"
// folder; the real image loader module from the build's program folder.
#pragma once

#include "favorites/form4.h"
#include "favorites/form5.h"
#include "favorites/form6.h"
#include "favorites/image_loader_binding.h"
#include "favorites/photo_files.h"
#include "platform/dynlib.h"
#include "platform/fake_version.h"
#include "platform/program_folder.h"
#include "tests/gui/form1_fixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <cstdint>
#include <string>

// Message boxes as the window system makes the user meet them: the box takes
// the focus from its owner while it is up; when it is answered the owner is
// asked to become active again, which the window system does after the
// command that asked has ended (as a real box's owner gets the focus back
// once the box is gone). Answers and records are those of the fake boxes
// given, which are put back in place at the end of the scope.
class FocusTakingBoxes final : public platform::MessageBoxService {
public:
    explicit FocusTakingBoxes(platform::FakeMessageBoxes& answers) : answers_(answers)
    {
        platform::SetMessageBoxes(this);
    }
    ~FocusTakingBoxes() override { platform::SetMessageBoxes(&answers_); }
    FocusTakingBoxes(const FocusTakingBoxes&) = delete;
    FocusTakingBoxes& operator=(const FocusTakingBoxes&) = delete;

    int Show(HWND owner, const std::u16string& text, const std::u16string& caption, std::uint32_t type) override
    {
        {
            QLineEdit box;  // a window that takes the focus
            box.show();
            box.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&box, 10000));
        }
        if (owner != nullptr)
            owner->activateWindow();
        return answers_.Show(owner, text, caption, type);
    }

private:
    platform::FakeMessageBoxes& answers_;
};

class FavoritesFixture : public Form1Fixture {
protected:
    void SetUp() override
    {
        Form1Fixture::SetUp();
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("shoots")));
        // The module is loaded once for the whole test program and kept.
        static const TSHLoadImageFile loader = [] {
            platform::DlopenLoader modules(QM_TEST_PROGRAM_DIR);
            const HMODULE module = modules.Load(u"aygshell.dll");
            return module >= 32 ? reinterpret_cast<TSHLoadImageFile>(modules.Symbol(module, u"SHLoadImageFile"))
                                : nullptr;
        }();
        ASSERT_NE(loader, nullptr) << "aygshell.so missing from " << QM_TEST_PROGRAM_DIR;
        SHLoadImageFile = loader;
    }

    void TearDown() override
    {
        DestroyWindows();
        SHLoadImageFile = nullptr;
        Form1Fixture::TearDown();
    }

    // As the start-up does it: main window, favourites window (its list filled),
    // then the save-favourite and photo windows.
    void CreateWindows()
    {
        CreateForm();
        Form4 = new TForm4();
        Form4->FormCreate(Form4);
        Form5 = new TForm5();
        Form6 = new TForm6();
    }

    void DestroyWindows()
    {
        delete Form6;
        Form6 = nullptr;
        delete Form5;
        Form5 = nullptr;
        delete Form4;
        Form4 = nullptr;
    }

    // As the user opens it: "Gest favorites" on the shown main window, then
    // the favourites window is the active window with the focus in its list.
    void OpenFavoritesWindow()
    {
        form->show();
        form->MenuItem11->trigger();
        WaitForFavoritesWindowFocus();
    }

    // Until the favourites window is active with the focus in its list, or in
    // the control given (after an activation asked for, or a box answered).
    static void WaitForFavoritesWindowFocus(QWidget* focus = nullptr)
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [focus] { return Form4->isActiveWindow() && (focus ? focus : Form4->ListBox1)->hasFocus(); }, 10000))
            << "the favourites window never got the focus back";
    }

    // The user clicks an entry of the shown favourites list.
    static void ClickEntry(int row)
    {
        QListWidgetItem* item = Form4->ListBox1->item(row);
        ASSERT_NE(item, nullptr) << row;
        Form4->ListBox1->scrollToItem(item);
        QTest::mouseClick(Form4->ListBox1->viewport(), Qt::LeftButton, {},
                          Form4->ListBox1->visualItemRect(item).center());
    }

    // The user clicks a button of a shown window.
    static void Click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10)); }

    void SetTargetFields(const std::string& lat, const std::string& lon)
    {
        form->lat_input->setText(QString::fromStdString(lat));
        form->long_input->setText(QString::fromStdString(lon));
    }

    // The Linux path of a photo file of the texts: extension with its dot.
    static std::string Photo(const std::string& lat, const std::string& lon, const std::string& extension)
    {
        return platform::ToLinuxPath(PhotoBaseName(lat, lon) + extension);
    }

    // Copies a JPEG of tests/fixtures/jpeg to a photo path.
    static void PutJpeg(const std::string& fixture, const std::string& path)
    {
        const QString from = QStringLiteral(QM_TEST_JPEG_DIR "/") + QString::fromStdString(fixture);
        QFile::remove(QString::fromStdString(path));
        ASSERT_TRUE(QFile::copy(from, QString::fromStdString(path))) << fixture << " -> " << path;
    }

    static void PutFile(const std::string& path, const std::string& contents = "x")
    {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents.data(), static_cast<qint64>(contents.size()));
    }

    static bool Exists(const std::string& path) { return QFile::exists(QString::fromStdString(path)); }

    platform::ScopedFakeVersion version{5};
};
