// The main window: the two target fields, the picture buttons, the distance
// label, the picture box for the splash, radar and compass, the signal bar, the
// alert panel and the main menu.
//
// TForm1 is one class whose methods live in several files, one concern each:
//   form1_layout.cpp    the controls, their places, fonts and colours, the menu tree
//   form1_settings.cpp  the settings file, the language and the source choice
//   form1_commands.cpp  creation and destruction handlers, exit, About, picture
//                       button press and release, the alert
//   form1_timer.cpp     the once-a-second update: recording and navigation
//   form1_navigation.cpp Get position, START, STOP, Paste position, the target
//                       from the fields, and the window's side of the position source
//   form1_photo.cpp     the target's photo
//   form1_share.cpp     sending the position, the target on a map, point import
#pragma once

#include "core/ini_file.h"
#include "gps/position_source.h"
#include "platform/lcl/edit.h"

#include <QColor>
#include <QMainWindow>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPaintEvent;
class QProgressBar;
class QTimer;
class TAlert;
class TImage;
class TPictureButton;

// A filled rectangle or rounded rectangle with a one-pixel black outline, the
// dark plate behind the distance and the frame behind the signal bar.
class TShape : public QWidget {
public:
    enum class Kind { Rectangle, RoundRect };
    TShape(QWidget* parent, Kind kind, QColor brush);
    Kind ShapeKind() const { return kind_; }
    QColor Brush() const { return brush_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    QColor brush_;
};

class TForm1 : public QMainWindow {
public:
    // The window's size: the client area under the menu bar is 240 x 189.
    static constexpr int ClientWidth = 240;
    static constexpr int ClientHeight = 189;

    // Builds the window from its layout: every control, the menu tree and
    // Timer1 (off). FormCreate is not run here; the start-up runs it once the
    // global Form1 points to the new window.
    explicit TForm1(QWidget* parent = nullptr);
    // Runs FormDestroy: saves the target fields and the port, closes the source.
    ~TForm1() override;

    // --- start-up and shutdown (form1_commands.cpp)
    void FormCreate(QObject* sender);
    void FormDestroy(QObject* sender);
    void close_btClick(QObject* sender);
    void MenuItem2Click(QObject* sender);

    // --- settings, language, source choice (form1_settings.cpp)
    void LoadTargetFromSettings();
    void SetLanguageTexts();
    void MenuItem17Click(QObject* sender);
    void comportoptClick(QObject* sender);
    // The source-choice rule: driver mode where it is available and
    // "Set ComPort" is not checked; the port field and its label show in COM mode.
    void ChooseSource();
    // English is on exactly while "English-Italian" is checked.
    bool English() const;

    // --- About, the options separator, the picture buttons, the alert (form1_commands.cpp)
    void help_btClick(QObject* sender);
    void MenuItem6Click(QObject* sender);
    // "Gest favorites": the favourites window over this one, with no selection.
    void MenuItem11Click(QObject* sender);
    // "Add favorites": the save-favourite window over this one, the name field
    // focused (favorites/add_favorites.cpp).
    void MenuItem12Click(QObject* sender);
    void excomportoptClick(QObject* sender);
    void help_btMouseDown(QObject* sender);
    void help_btMouseUp(QObject* sender);
    void close_btMouseDown(QObject* sender);
    void close_btMouseUp(QObject* sender);
    void savepos_btMouseDown(QObject* sender);
    void savepos_btMouseUp(QObject* sender);
    void start_btMouseDown(QObject* sender);
    void start_btMouseUp(QObject* sender);
    void stop_btMouseDown(QObject* sender);
    void stop_btMouseUp(QObject* sender);
    // Shows a message on the alert panel; returns when the panel is hidden again.
    void mostraalert(const std::string& text);

    // --- the once-a-second update (form1_timer.cpp)
    // One tick: poll the source, then record the target or guide to it.
    void Timer1Timer(QObject* sender);
    // Timer1's event: the tick under the error box. While the box raised by a
    // tick is open, the ticks that come meanwhile do nothing.
    void Timer1Event();
    // Shows the compass picture for a bearing relative to the course; state is
    // "good" or "grey".
    void ShowCompass(double angle, const std::string& state);

    // --- target entry and navigation commands (form1_navigation.cpp)
    void MenuItem5Click(QObject* sender);   // Get position
    void savepos_btClick(QObject* sender);  // Get pos
    void start_btClick(QObject* sender);    // START
    void StartNavigation();
    // START's checks (CheckTargetTexts) on the two target fields: "" when they
    // pass, with the two numbers in latitude and longitude; otherwise the
    // message of the first check that fails, in the current language. START,
    // "View target on map" and the save-favourite window's Photo all ask here.
    std::string TargetFieldsFault(double& latitude, double& longitude) const;
    void stop_btClick(QObject* sender);     // STOP
    void MenuItem3Click(QObject* sender);   // Paste position
    // The target from the two fields, without checks; raises EConvertError and
    // leaves the target as it was when either field is not a number.
    void ReadTargetInputs();
    // The COM port number in the port field as the port check reads it (leading
    // blanks, a sign, leading zeros), in plain digits: "7" for " 07".
    // Empty when the field holds no non-negative whole number.
    std::string ComPortNumber() const;
    // The window as the position source sees it.
    PositionSourceHost& SourceHost();
    // A recording that ends without recording a point (STOP, START, an error
    // that closes the source, the end of the program) gives each target field
    // back what it held before the incoming positions were shown there, unless
    // the user has put something else there since. Does nothing otherwise.
    void RestoreTargetFields();

    // --- the target's photo (form1_photo.cpp)
    // The key of one coordinate text in a photo's file name.
    std::string PhotoKey(const std::string& text) const;
    // Whether a photo exists for the texts now in the target fields: with "*"
    // any of the photo extensions, otherwise the one extension given ("jpg").
    bool PhotoExists(const std::string& extension) const;
    // Hands the target's photo to the program the desktop opens it with.
    void LaunchPhoto();
    // The PHOTO button shows exactly when the target has a photo.
    void RefreshPhotoButton();
    // The PHOTO button's click (favorites/photo_button.cpp).
    void Image2Click(QObject* sender);

    // --- "Send position SMS", "View target on map", "POI > favorites" (form1_share.cpp)
    void MenuItem7Click(QObject* sender);
    void MenuItem8Click(QObject* sender);
    void MenuItem14Click(QObject* sender);

    // --- controls, in the layout's order (later ones lie above earlier ones)
    QWidget* client = nullptr;  // the client area under the menu bar
    TShape* Shape1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label3 = nullptr;
    TImage* Image1 = nullptr;
    TShape* Shape2 = nullptr;
    TPictureButton* help_bt = nullptr;
    TPictureButton* savepos_bt = nullptr;
    TPictureButton* close_bt = nullptr;
    TPictureButton* start_bt = nullptr;
    TPictureButton* stop_bt = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* port_lABEL = nullptr;
    QLabel* latlbl = nullptr;
    QLabel* long_lbl = nullptr;
    QLabel* target_lbl = nullptr;
    TPictureButton* Image2 = nullptr;
    QProgressBar* signal = nullptr;
    QFrame* alert = nullptr;
    QLabel* Label5 = nullptr;
    // Edits: a text the program puts there shows from its first character.
    TEdit* comport = nullptr;
    TEdit* lat_input = nullptr;
    TEdit* long_input = nullptr;

    // --- the main menu
    QMenuBar* MainMenu1 = nullptr;
    QMenu* MenuItem1 = nullptr;   // "Menu"
    QAction* MenuItem6 = nullptr;  // "About"
    QAction* MenuItem5 = nullptr;  // "Get position"
    QAction* MenuItem3 = nullptr;  // "Paste position"
    QAction* MenuItem7 = nullptr;  // "Send position SMS"
    QAction* MenuItem8 = nullptr;  // "View target on map"
    QAction* MenuItem4 = nullptr;  // separator
    QAction* MenuItem2 = nullptr;  // "Esci"
    QMenu* MenuItem13 = nullptr;  // "options"
    QAction* MenuItem17 = nullptr;  // "English-Italian", the language flag
    QAction* MenuItem16 = nullptr;  // hidden, no caption
    QAction* comportopt = nullptr;  // "Set ComPort"
    QAction* excomportopt = nullptr;  // separator
    QMenu* MenuItem10 = nullptr;  // "favorites"
    QAction* MenuItem11 = nullptr;  // "Gest favorites"
    QAction* MenuItem12 = nullptr;  // "Add favorites"
    QAction* MenuItem14 = nullptr;  // "POI > favorites"

    QTimer* Timer1 = nullptr;  // the once-a-second tick, off until a source opens

private:
    void CreateControls();
    void CreateMenu();
    void BindHandlers();
    // Timer1 and the commands of Get position, START, STOP and Paste position.
    void BindSourceCommands();

    // The port check of Get position and START: false, after telling the
    // user, when COM mode has no usable port number.
    bool ComPortNumberValid();
    // The fix-quality bar: the whole quality when moving faster than 2 km/h,
    // otherwise 0.8 of it.
    void ShowFixQuality();
    void RecordingStep();
    void NavigationStep();
    void DrawRadarMarker();
    // Recording shows a position that is coming in, in the two target fields.
    void ShowIncomingPosition(const QString& latitude, const QString& longitude);
    // Get pos: a new recording, which may write into both fields again.
    void BeginRecordingFields();
    // The recorded point goes into the fields the user has left alone.
    void ShowRecordedPosition(const QString& latitude, const QString& longitude);
    // Watches the target fields for texts the recording did not put there.
    void WatchTargetFields();
    void SetDistanceColour(const QColor& colour);
    // The distance in whole metres, at the size for its range.
    void ShowDistance(double km);

    std::unique_ptr<TAlert> alert_;
    std::unique_ptr<PositionSourceHost> sourceHost_;
    bool tickErrorOpen_ = false;  // the error box raised by a tick is on screen

    // A target field as a recording sees it. Touched: since the last Get pos
    // some text came into it that the recording did not write (the user typed
    // or pasted there, Paste position, a chosen favourite); the field is the
    // user's and nothing of the recording writes it. Held: the recording shows
    // incoming positions in it, and before is the text to give back when the
    // recording ends without a point.
    struct TargetField {
        TEdit* edit = nullptr;
        bool touched = false;
        bool held = false;
        QString before;
    };
    TargetField latitudeField_;
    TargetField longitudeField_;
    bool writingField_ = false;  // the recording is writing a field: no touch
    // The recording writes a text into an untouched field. A field the user is
    // in keeps its place: all its text selected stays so (the next key types
    // over the new number), or the cursor stays where it was.
    void WriteField(TargetField& field, const QString& text);
    void ShowHeld(TargetField& field, const QString& text);
    // True when the field took its earlier text back.
    bool GiveBack(TargetField& field);
};

// The main window; set by the start-up before FormCreate runs.
extern TForm1* Form1;

// The settings file: "settings.ini" in the program folder.
std::string SettingsFileName();

// Reports a settings file that exists but cannot be read in the error box, once
// in a run: one report, not one at each read and another at each write.
void ReportSettingsFileError(std::exception_ptr error);
// For tests: the next error is reported again.
void ResetSettingsFileErrorReport();

// The settings file, read. Empty when it exists but cannot be read, after
// ReportSettingsFileError; the caller then goes on without it and never
// writes over it.
std::optional<TIniFile> OpenSettingsFile();

// Fonts the layout names that Linux does not have (Impact, Tahoma, Verdana,
// Times New Roman) are asked for by name; these free look-alikes stand in for
// them. Run once before the first window is made.
void InstallFontSubstitutes();
