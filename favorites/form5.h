// The save-favourite window: a name field, the Rec and Photo picture buttons
// and "Back". Photo gives the current target (the main window's two fields) a
// photo; Rec saves the target under the typed name. Made hidden at start-up;
// the main window's "Add favorites" brings it up. Every outcome of Rec and
// Photo is said in Label2.
#pragma once

#include <QMainWindow>

#include <string>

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

    // Rec: after the target fields pass START's checks, the target becomes a
    // favourite under the name in Edit1 (naming rules of the favourites), and
    // the favourites list shows it at once.
    void Image1Click(QObject* sender);
    // Photo: after the target fields pass START's checks, a new photo for the
    // target (the camera where there is one, otherwise or when it fails a
    // picture file the user picks), then the main window's PHOTO button
    // follows the photo files.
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

private:
    // What a pick came to: whether a photo was stored, and what to say (empty
    // when the user cancelled or chose to keep the photo there was).
    struct PickOutcome {
        bool stored = false;
        std::string message;
    };

    void Say(const std::string& message);
    // Lets the user pick a picture file and makes it the photo of the base
    // name, with the picked file's extension in lower case. When the target
    // has a photo already (of any kind other than `confirmed`, which the user
    // already agreed to replace), asks first; a Yes stores the new photo whole
    // and then erases the target's photos of the other kinds, so that the one
    // just picked is the one the program shows. No changes nothing.
    PickOutcome PickPhoto(const std::string& base, const std::string& confirmed);
};

// The save-favourite window; made by the start-up.
extern TForm5* Form5;
