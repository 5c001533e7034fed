// The main window: the two target fields, the picture buttons, the distance
// label, the picture box for the splash, radar and compass, the signal bar, the
// alert panel and the main menu.
//
// TForm1 is one class whose methods live in several files, one concern each:
//   form1_layout.cpp    the controls, their places, fonts and colours, the menu tree
//   form1_settings.cpp  the settings file, the language and the source choice
//   form1_commands.cpp  creation and destruction handlers, exit, About, picture
//                       button press and release, the alert
#pragma once

#include <QColor>
#include <QMainWindow>

#include <exception>
#include <memory>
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
    QLineEdit* comport = nullptr;
    QLineEdit* lat_input = nullptr;
    QLineEdit* long_input = nullptr;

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

    std::unique_ptr<TAlert> alert_;
};

// The main window; set by the start-up before FormCreate runs.
extern TForm1* Form1;

// The settings file: "settings.ini" in the program folder.
std::string SettingsFileName();

// Reports an error of the settings file met at start-up or at exit in the error
// box, once in a run: a file that cannot be read gives one report, not one at
// each read and another at the save.
void ReportSettingsFileError(std::exception_ptr error);
// For tests: the next error is reported again.
void ResetSettingsFileErrorReport();

// Fonts the layout names that Linux does not have (Impact, Tahoma, Verdana,
// Times New Roman) are asked for by name; these free look-alikes stand in for
// them. Run once before the first window is made.
void InstallFontSubstitutes();
