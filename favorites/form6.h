// The target-photo window: the current target's ".jpg" photo, scaled to fit
// with its proportions kept and centred, with "Edit" (hand the photo to the
// user's own program) and "Back". Made hidden at start-up; only the main
// window's PHOTO button fills and shows it.
#pragma once

#include <QMainWindow>

#include <string>

class QAction;
class QMenuBar;
class TImage;

class TForm6 : public QMainWindow {
public:
    static constexpr int ClientWidth = 240;
    static constexpr int ClientHeight = 190;

    explicit TForm6(QWidget* parent = nullptr);

    // "Edit": hands PhotoFile to the program the desktop opens it with; a
    // failure is said in a message box over this window.
    void MenuItem1Click(QObject* sender);
    // "Back": this window minimised, the main window restored in front.
    void MenuItem2Click(QObject* sender);

    QWidget* client = nullptr;
    TImage* Image1 = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QAction* MenuItem1 = nullptr;  // "Edit"
    QAction* MenuItem2 = nullptr;  // "Back"

    // The ".jpg" last shown; empty until the PHOTO button first shows one.
    std::string PhotoFile;
};

// The target-photo window; made by the start-up.
extern TForm6* Form6;
