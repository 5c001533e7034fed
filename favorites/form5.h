// The save-favourite window: a name field, the Rec and Photo picture buttons
// and "Back". Photo gives the current target (the main window's two fields) a
// photo; Rec saves the target under the typed name. Made hidden at start-up.
#pragma once

#include <QMainWindow>

class QAction;
class QLabel;
class QLineEdit;
class QMenuBar;
class TPictureButton;
class TShape;

class TForm5 : public QMainWindow {
public:
    static constexpr int ClientWidth = 240;
    static constexpr int ClientHeight = 190;

    explicit TForm5(QWidget* parent = nullptr);

    // Photo: after the target fields pass START's checks, a new photo for the
    // target (the camera where there is one), then the main window's PHOTO
    // button follows the photo files.
    void Image2Click(QObject* sender);
    // "Back": this window minimised, the main window restored in front.
    void MenuItem1Click(QObject* sender);

    QWidget* client = nullptr;
    QLabel* Label1 = nullptr;
    TShape* Shape1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    TPictureButton* Image1 = nullptr;  // Rec
    TPictureButton* Image2 = nullptr;  // Photo
    QLabel* Label2 = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QAction* MenuItem1 = nullptr;  // "Back"
};

// The save-favourite window; made by the start-up.
extern TForm5* Form5;
