// The main window's layout: every control with its name, place, size, font and
// colours, the menu tree and Timer1. Controls are made in the layout's order, so
// a later one lies above an earlier one where they overlap.

#include "screen/form1.h"

#include "core/text_helpers.h"
#include "platform/lcl/layout.h"
#include "platform/lcl/edit.h"
#include "platform/lcl/error_box.h"
#include "platform/lcl/image_control.h"
#include "screen/alert.h"
#include "screen/pictures.h"

#include <QAction>
#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>

// The main window reached from other files; help_btClick passes it as the sender of the About
// command, and it stays null until it is assigned.
TForm1* Form1 = nullptr;

namespace {

// A layout font: the family by name, the height as the layout's negative
// character height (a size in pixels).
QFont LayoutFont(const char* family, int height, bool bold = false)
{
    // Callers pass the layout's negative heights, so a call with -29 reaches layout::Font as 29.
    return layout::Font(family, -height, bold);
}

// Builds a label at a fixed place and size inside parent. Alignment defaults to top-left, and the
// caption is read as Latin-1, one byte per character.
QLabel* MakeLabel(QWidget* parent, const char* name, int left, int top, int width, int height,
                  const char* caption, const QFont& font, QColor colour,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop)
{
    auto* label = new QLabel(QString::fromLatin1(caption), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(left, top, width, height);
    label->setFont(font);
    label->setAlignment(alignment);
    // Labels show numbers and texts from the settings file and the receiver,
    // which are never taken as markup.
    label->setTextFormat(Qt::PlainText);
    // The text colour goes through the layout helper. The label's own palette is left untouched
    // here.
    layout::SetTextColour(label, colour);
    return label;
}

// Builds a square picture button with size used for both sides, so 42 gives a 42 by 42 button at
// left, top.
TPictureButton* MakePictureButton(QWidget* parent, const char* name, int left, int top, int size,
                                  const char* picture)
{
    auto* button = new TPictureButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, top, size, size);
    // The layout carries each button's released picture.
    button->SetPicture(PictureByName(picture));
    return button;
}

// Builds a single-line field at a fixed place. The background colour goes into the palette's Base
// role, which paints the field's text area.
TEdit* MakeEdit(QWidget* parent, const char* name, int left, int top, int width, int height,
                    QColor background, int maxLength)
{
    auto* edit = new TEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(left, top, width, height);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, background);
    edit->setPalette(palette);
    // The limit holds for typing only; texts the program puts there stay whole.
    edit->SetMaxLength(maxLength);
    return edit;
}

// Appends an action to the menu and names it, so items appear in the order of the calls.
QAction* MakeItem(QMenu* menu, const char* name, const char* caption)
{
    QAction* item = menu->addAction(QString::fromLatin1(caption));
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

// Separators get object names as well. excomportopt is one of them and still has a triggered
// handler bound in BindHandlers.
QAction* MakeSeparator(QMenu* menu, const char* name)
{
    QAction* item = menu->addSeparator();
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kNavy(0, 0, 64);                  // Shape1's plate, Label3's text
const QColor kSignalFrame(222, 206, 198);      // Shape2
const QColor kAlertYellow(255, 255, 128);      // the alert panel
const QColor kPortBackground(254, 245, 237);   // comport
const QColor kTargetBackground(240, 255, 255); // lat_input, long_input

}  // namespace

// Registers process-wide fallbacks for the four families the layout names, so a system without
// Impact, Tahoma, Verdana or Times New Roman matches these fonts instead.
void InstallFontSubstitutes()
{
    QFont::insertSubstitution(QStringLiteral("Impact"), QStringLiteral("Liberation Sans Narrow"));
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"));
    QFont::insertSubstitution(QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
}

// Keeps the kind and the fill colour. Only paintEvent reads them.
TShape::TShape(QWidget* parent, Kind kind, QColor brush) : QWidget(parent), kind_(kind), brush_(brush) {}

// Draws a 1-pixel black outline filled with brush_, either as a rounded plate or as a plain
// rectangle.
void TShape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QPen(kBlack, 1));
    painter.setBrush(brush_);
    // The outline is one pixel short on the right and bottom so the pen stays inside the widget.
    // For Shape1's 85 by 52 it runs from (0,0) to (84,51).
    const QRect outline = rect().adjusted(0, 0, -1, -1);
    if (kind_ == Kind::RoundRect) {
        // Corners a quarter of the shorter side across.
        const qreal radius = std::min(width(), height()) / 8.0;
        painter.setRenderHint(QPainter::Antialiasing);
        // For Shape1 the shorter side is 52, giving a radius of 6.5. The half-pixel shift places
        // the antialiased line on pixel centres.
        painter.drawRoundedRect(QRectF(outline).adjusted(0.5, 0.5, 0.5, 0.5), radius, radius);
    } else {
        painter.drawRect(outline);
    }
}

// Builds the menu, then the controls, then the timer, and binds the handlers last, because
// BindHandlers connects items, buttons and Timer1 that must already exist.
TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quellmark"));
    // A single fixed border with the close box only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The window icon comes from a picture built in code, not from a file.
    setWindowIcon(QIcon(QPixmap::fromImage(WindowIconPicture())));

    // The menu comes before the size is fixed, because the fixed height adds the menu bar's
    // height.
    CreateMenu();
    CreateControls();
    // The window cannot be resized. Its height is the menu bar's preferred height plus
    // ClientHeight.
    setFixedSize(ClientWidth, menuBar()->sizeHint().height() + ClientHeight);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The timer only gets its interval here. It is started and stopped through the source host's
    // SetTimerEnabled and by StartNavigation.
    Timer1->setInterval(static_cast<int>(PollIntervalMs));

    BindHandlers();
}

void TForm1::CreateControls()
{
    // Every control below is a child of this fixed-size white client area, placed by absolute
    // coordinates.
    client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(ClientWidth, ClientHeight);
    layout::SetBackground(client, kWhite);
    setCentralWidget(client);

    // The navy plate is made before Label1, so the white distance digits at (8,124) lie above it,
    // inside its 85 by 52 area at (7,117).
    Shape1 = new TShape(client, TShape::Kind::RoundRect, kNavy);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setGeometry(7, 117, 85, 52);

    Label1 = MakeLabel(client, "Label1", 8, 124, 81, 36, "", LayoutFont("Impact", -29, true), kWhite,
                       Qt::AlignHCenter | Qt::AlignTop);
    Label3 = MakeLabel(client, "Label3", 6, 168, 83, 16, "Distanza mt", LayoutFont("Tahoma", -11, true), kNavy,
                       Qt::AlignHCenter | Qt::AlignTop);

    Image1 = new TImage(client);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(7, 7, 88, 88);

    // Shape2 at (221,1), 19 by 122, leaves a one-pixel frame around the signal bar at (222,2), 17
    // by 120. The bar is made later and so lies above it.
    Shape2 = new TShape(client, TShape::Kind::Rectangle, kSignalFrame);
    Shape2->setObjectName(QStringLiteral("Shape2"));
    Shape2->setGeometry(221, 1, 19, 122);

    // Each button starts with its released picture. The MouseDown and MouseUp handlers swap in the
    // "_d" picture and back.
    help_bt = MakePictureButton(client, "help_bt", 97, 127, 42, "guida");
    savepos_bt = MakePictureButton(client, "savepos_bt", 197, 127, 42, "savepos");
    close_bt = MakePictureButton(client, "close_bt", 148, 127, 42, "close");
    start_bt = MakePictureButton(client, "start_bt", 104, 2, 50, "start");
    stop_bt = MakePictureButton(client, "stop_bt", 164, 2, 50, "stop");

    const QFont small = LayoutFont("Times New Roman", -11);
    Label7 = MakeLabel(client, "Label7", 104, 168, 24, 15, "guida", small, kBlack);
    Label9 = MakeLabel(client, "Label9", 159, 168, 18, 15, "esci", small, kBlack);
    Label10 = MakeLabel(client, "Label10", 200, 168, 36, 15, "Get pos", small, kBlack);
    port_lABEL = MakeLabel(client, "port_lABEL", 15, 98, 21, 15, "port", small, kBlack);
    latlbl = MakeLabel(client, "latlbl", 100, 84, 24, 15, "LAT", small, kBlack);
    long_lbl = MakeLabel(client, "long_lbl", 100, 104, 31, 15, "LONG", small, kBlack);
    target_lbl = MakeLabel(client, "target_lbl", 100, 60, 60, 15, "TARGET", small, kBlack);

    // Image2 is a picture button stretched to 58 by 26. Its picture comes from PhotoButtonPicture,
    // which RefreshPhotoButton also calls.
    Image2 = new TPictureButton(client);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(155, 55, 58, 26);
    Image2->SetStretch(true);
    Image2->SetPicture(PhotoButtonPicture());

    signal = new QProgressBar(client);
    signal->setObjectName(QStringLiteral("signal"));
    signal->setGeometry(222, 2, 17, 120);
    signal->setOrientation(Qt::Vertical);
    // The bar runs from 0 to 50 and starts empty. ResetDisplay and StartNavigation set it back to
    // 0.
    signal->setRange(0, 50);
    signal->setValue(0);
    signal->setTextVisible(false);

    // The yellow alert panel is made after the other controls, so it lies above them once shown.
    // It starts hidden at TAlert::ParkedTop.
    alert = new QFrame(client);
    alert->setObjectName(QStringLiteral("alert"));
    alert->setFrameStyle(QFrame::Panel | QFrame::Raised);
    alert->setLineWidth(1);
    layout::SetBackground(alert, kAlertYellow);
    alert->setGeometry(3, TAlert::ParkedTop, 143, 70);
    alert->hide();
    // Label5 fills the panel inside its 1-pixel border: 141 by 68 within 143 by 70. It wraps long
    // messages.
    Label5 = MakeLabel(alert, "Label5", 1, 1, 141, 68, "", LayoutFont("Verdana", -13), kBlack);
    Label5->setWordWrap(true);

    // The port field gets a limit of 0, while the target fields take at most 50 typed characters.
    comport = MakeEdit(client, "comport", 51, 98, 30, 21, kPortBackground, 0);
    lat_input = MakeEdit(client, "lat_input", 134, 84, 82, 21, kTargetBackground, 50);
    long_input = MakeEdit(client, "long_input", 134, 104, 82, 21, kTargetBackground, 50);
    // A coordinate pasted into a target field goes in without the blanks and
    // line ends around it, as Paste position takes it.
    for (TEdit* field : {lat_input, long_input})
        field->SetPasteFilter([](const QString& text) { return QString::fromStdString(Trim(text.toStdString())); });

    // Tab order: the port, then latitude, then longitude; the latitude field
    // has the input focus first.
    setTabOrder(comport, lat_input);
    setTabOrder(lat_input, long_input);
    lat_input->setFocus();

    // The alert object is made last, once both the panel and Label5 exist. mostraalert shows every
    // message through it.
    alert_ = std::make_unique<TAlert>(alert, Label5);
}

void TForm1::CreateMenu()
{
    // menuBar() creates the window's bar the first time it is called and returns the same bar
    // afterwards.
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    // The menu belongs to the window on every platform, as on the handheld.
    MainMenu1->setNativeMenuBar(false);

    MenuItem1 = MainMenu1->addMenu(QStringLiteral("Menu"));
    MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
    MenuItem6 = MakeItem(MenuItem1, "MenuItem6", "About");
    MenuItem5 = MakeItem(MenuItem1, "MenuItem5", "Get position");
    MenuItem3 = MakeItem(MenuItem1, "MenuItem3", "Paste position");
    MenuItem7 = MakeItem(MenuItem1, "MenuItem7", "Send position SMS");
    MenuItem8 = MakeItem(MenuItem1, "MenuItem8", "View target on map");
    MenuItem4 = MakeSeparator(MenuItem1, "MenuItem4");
    MenuItem2 = MakeItem(MenuItem1, "MenuItem2", "Esci");

    MenuItem13 = MainMenu1->addMenu(QStringLiteral("options"));
    MenuItem13->setObjectName(QStringLiteral("MenuItem13"));
    MenuItem17 = MakeItem(MenuItem13, "MenuItem17", "English-Italian");
    MenuItem17->setCheckable(true);  // flips itself on each click, before its command
    MenuItem17->setChecked(false);
    // MenuItem16 has no caption and stays hidden. It sits between the language item and Set
    // ComPort.
    MenuItem16 = MakeItem(MenuItem13, "MenuItem16", "");
    MenuItem16->setVisible(false);
    comportopt = MakeItem(MenuItem13, "comportopt", "Set ComPort");
    comportopt->setCheckable(true);
    comportopt->setChecked(false);
    excomportopt = MakeSeparator(MenuItem13, "excomportopt");

    MenuItem10 = MainMenu1->addMenu(QStringLiteral("favorites"));
    MenuItem10->setObjectName(QStringLiteral("MenuItem10"));
    MenuItem11 = MakeItem(MenuItem10, "MenuItem11", "Gest favorites");
    MenuItem12 = MakeItem(MenuItem10, "MenuItem12", "Add favorites");
    MenuItem14 = MakeItem(MenuItem10, "MenuItem14", "POI > favorites");
}

void TForm1::BindHandlers()
{
    // Every handler runs through the error box: whatever one throws stops it
    // there and is reported, and never unwinds through Qt.
    using lcl::Guarded;
    using lcl::Handler;

    // Handler wraps each command so an exception raised inside it is reported instead of reaching
    // Qt's signal dispatch.
    connect(MenuItem6, &QAction::triggered, this, Handler([this] { MenuItem6Click(MenuItem6); }));
    connect(MenuItem2, &QAction::triggered, this, Handler([this] { MenuItem2Click(MenuItem2); }));
    connect(MenuItem17, &QAction::triggered, this, Handler([this] { MenuItem17Click(MenuItem17); }));
    // Since triggered fires after Qt has already flipped the check, flipping it back first leaves
    // comportoptClick to decide the final state.
    connect(comportopt, &QAction::triggered, this, Handler([this] {
        // Qt flips a checkable item before its command runs; this one is
        // flipped by its command instead, which refuses while the source runs.
        comportopt->setChecked(!comportopt->isChecked());
        comportoptClick(comportopt);
    }));
    connect(excomportopt, &QAction::triggered, this, Handler([this] { excomportoptClick(excomportopt); }));
    connect(MenuItem7, &QAction::triggered, this, Handler([this] { MenuItem7Click(MenuItem7); }));
    connect(MenuItem8, &QAction::triggered, this, Handler([this] { MenuItem8Click(MenuItem8); }));
    connect(MenuItem14, &QAction::triggered, this, Handler([this] { MenuItem14Click(MenuItem14); }));
    connect(MenuItem11, &QAction::triggered, this, Handler([this] { MenuItem11Click(MenuItem11); }));
    connect(MenuItem12, &QAction::triggered, this, Handler([this] { MenuItem12Click(MenuItem12); }));

    // Adapts a plain handler to the mouse-event signature. The button, the shift state and the
    // coordinates are dropped, and only the sender is passed on.
    auto press = [](void (TForm1::*handler)(QObject*), TForm1* form) {
        return [form, handler](QObject* sender, TMouseButton, TShiftState, int, int) {
            // Capturing by reference holds because Guarded runs the inner lambda before the call
            // returns.
            Guarded([&] { (form->*handler)(sender); });
        };
    };
    // The same adapter for OnClick, whose only argument is the sender.
    auto click = [](void (TForm1::*handler)(QObject*), TForm1* form) {
        return [form, handler](QObject* sender) { Guarded([&] { (form->*handler)(sender); }); };
    };

    // Only help_bt, close_bt and Image2 get OnClick here. The click commands of savepos_bt,
    // start_bt and stop_bt are set in BindSourceCommands.
    help_bt->OnMouseDown = press(&TForm1::help_btMouseDown, this);
    help_bt->OnClick = click(&TForm1::help_btClick, this);
    help_bt->OnMouseUp = press(&TForm1::help_btMouseUp, this);
    close_bt->OnMouseDown = press(&TForm1::close_btMouseDown, this);
    close_bt->OnClick = click(&TForm1::close_btClick, this);
    close_bt->OnMouseUp = press(&TForm1::close_btMouseUp, this);
    savepos_bt->OnMouseDown = press(&TForm1::savepos_btMouseDown, this);
    savepos_bt->OnMouseUp = press(&TForm1::savepos_btMouseUp, this);
    start_bt->OnMouseDown = press(&TForm1::start_btMouseDown, this);
    start_bt->OnMouseUp = press(&TForm1::start_btMouseUp, this);
    stop_bt->OnMouseDown = press(&TForm1::stop_btMouseDown, this);
    stop_bt->OnMouseUp = press(&TForm1::stop_btMouseUp, this);
    Image2->OnClick = click(&TForm1::Image2Click, this);

    // Timer1, Get position, Paste position, START and STOP.
    BindSourceCommands();
    // Runs after BindSourceCommands, with the target fields already built by CreateControls.
    WatchTargetFields();
}
