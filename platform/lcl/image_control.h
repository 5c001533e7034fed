// The picture control and the picture button of the main window and the photo
// windows.
//
// TImage shows one bitmap, at its own size from the top-left corner (clipped by
// the control) or stretched over the whole control. Proportional keeps the
// picture's aspect ratio: a picture larger than the control is shrunk to fit,
// and with Stretch on any picture is scaled up or down until it just fits.
// Center puts the painted picture in the middle of the control instead of its
// top-left corner. TPictureButton is a TImage
// that reports a tap as press, click, release, in that order and synchronously:
// the click runs only when the mouse button is lifted inside the control, and the
// release handler runs after the click has returned, so a pressed picture loaded
// by the press handler stays on screen while the command runs.
#pragma once

#include "platform/bitmap.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <functional>
#include <string>

class QMouseEvent;
class QPaintEvent;

// The mouse button of a press or release, as the handlers receive it.
enum class TMouseButton { mbLeft, mbRight, mbMiddle, mbExtra1, mbExtra2 };
using TShiftState = Qt::KeyboardModifiers;

// Handlers get the control that fired as sender. They run inside Qt's event
// delivery, so they must not let an exception escape (the main window connects
// its handlers through its error box).
using TNotifyEvent = std::function<void(QObject* sender)>;
using TMouseEvent = std::function<void(QObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;

class TImage : public QWidget {
public:
    explicit TImage(QWidget* parent = nullptr);
    ~TImage() override;

    // Replaces the shown picture and schedules a repaint; the control keeps its
    // size and position whatever the picture's size.
    void SetPicture(const QImage& picture);
    // Takes over a bitmap handle (as the image loader returns it): the control
    // owns it from now on and releases it once the picture is replaced and no
    // longer painted, or when the control goes. A null handle, or one with no
    // pixels, gives no picture.
    void SetBitmap(HBITMAP bitmap);
    // No picture: the control shows its background.
    void ClearPicture();
    const QImage& Picture() const { return picture_; }
    bool HasPicture() const { return !picture_.isNull(); }

    // false: the picture at its own size from the top-left corner;
    // true: stretched to fill the control.
    void SetStretch(bool stretch);
    bool Stretch() const { return stretch_; }
    void SetProportional(bool proportional);
    bool Proportional() const { return proportional_; }
    void SetCenter(bool center);
    bool Center() const { return center_; }

    // Where the picture is painted inside the control, in control coordinates;
    // empty without a picture.
    QRect DestRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    bool stretch_ = false;
    bool proportional_ = false;
    bool center_ = false;
};

class TPictureButton : public TImage {
public:
    explicit TPictureButton(QWidget* parent = nullptr);

    // Any mouse button, any position, any shift state.
    TMouseEvent OnMouseDown;
    // The left button (the stylus) lifted inside the control, before OnMouseUp.
    TNotifyEvent OnClick;
    // Any mouse button lifted, inside or outside; after OnClick.
    TMouseEvent OnMouseUp;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Moving while a button is down changes nothing.
    void mouseMoveEvent(QMouseEvent* event) override;
};

// Replaces the control's picture with the compiled-in picture of that exact
// name and repaints it. An unknown name raises EResNotFound (platform/lcl/pictures.h)
// and leaves the control as it was.
void LoadPicture(TImage* control, const std::string& name);
