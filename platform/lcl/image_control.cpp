#include "platform/lcl/image_control.h"

#include "platform/lcl/pictures.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

TImage::TImage(QWidget* parent) : QWidget(parent) {}

TImage::~TImage() = default;

void TImage::SetPicture(const QImage& picture)
{
    picture_ = picture;
    update();
}

namespace {

void ReleaseBitmap(void* bitmap) { DeleteObject(static_cast<HBITMAP>(bitmap)); }

}  // namespace

void TImage::SetBitmap(HBITMAP bitmap)
{
    const int width = BitmapWidth(bitmap);
    const int height = BitmapHeight(bitmap);
    if (width <= 0 || height <= 0) {
        DeleteObject(bitmap);
        ClearPicture();
        return;
    }
    // The picture paints straight from the bitmap's pixels (0xAARRGGBB, rows
    // top-down, no padding); the handle is released together with the last
    // picture that still uses them.
    QImage picture(reinterpret_cast<uchar*>(BitmapPixels(bitmap)), width, height,
                   static_cast<qsizetype>(width) * 4, QImage::Format_ARGB32, ReleaseBitmap, bitmap);
    if (picture.isNull()) {
        // Qt refused the size and did not take the pixels over.
        DeleteObject(bitmap);
        ClearPicture();
        return;
    }
    SetPicture(picture);
}

void TImage::ClearPicture() { SetPicture(QImage()); }

void TImage::SetStretch(bool stretch)
{
    if (stretch_ == stretch)
        return;
    stretch_ = stretch;
    update();
}

void TImage::SetProportional(bool proportional)
{
    if (proportional_ == proportional)
        return;
    proportional_ = proportional;
    update();
}

void TImage::SetCenter(bool center)
{
    if (center_ == center)
        return;
    center_ = center;
    update();
}

QRect TImage::DestRect() const
{
    if (picture_.isNull())
        return {};
    const qint64 boxWidth = width();
    const qint64 boxHeight = height();
    qint64 w = picture_.width();
    qint64 h = picture_.height();
    const bool larger = w > boxWidth || h > boxHeight;
    if (stretch_ || (proportional_ && larger)) {
        if (proportional_) {
            // Fit the width first; when that makes it too tall, fit the height.
            // Whole pixels, rounded down.
            const qint64 pictureWidth = w, pictureHeight = h;
            w = boxWidth;
            h = pictureHeight * w / pictureWidth;
            if (h > boxHeight) {
                h = boxHeight;
                w = pictureWidth * h / pictureHeight;
            }
        } else {
            w = boxWidth;
            h = boxHeight;
        }
    }
    QRect dest(0, 0, static_cast<int>(w), static_cast<int>(h));
    if (center_)
        dest.moveTo(static_cast<int>((boxWidth - w) / 2), static_cast<int>((boxHeight - h) / 2));
    return dest;
}

void TImage::paintEvent(QPaintEvent*)
{
    if (picture_.isNull())
        return;
    QPainter painter(this);
    const QRect dest = DestRect();
    if (dest.size() == picture_.size()) {
        painter.drawImage(dest.topLeft(), picture_);
    } else {
        // Photos (shown proportionally) are smoothed when scaled; a stretched
        // button face keeps its hard pixel edges.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, proportional_);
        painter.drawImage(dest, picture_);
    }
}

namespace {

TMouseButton ToMouseButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::RightButton: return TMouseButton::mbRight;
    case Qt::MiddleButton: return TMouseButton::mbMiddle;
    case Qt::BackButton: return TMouseButton::mbExtra1;
    case Qt::ForwardButton: return TMouseButton::mbExtra2;
    default: return TMouseButton::mbLeft;
    }
}

}  // namespace

TPictureButton::TPictureButton(QWidget* parent) : TImage(parent) {}

void TPictureButton::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (OnMouseDown) {
        const QPoint at = event->position().toPoint();
        OnMouseDown(this, ToMouseButton(event->button()), event->modifiers(), at.x(), at.y());
    }
}

void TPictureButton::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const QPoint at = event->position().toPoint();
    const TMouseButton button = ToMouseButton(event->button());
    const Qt::KeyboardModifiers shift = event->modifiers();
    // A command may process pending messages; keep going only while we exist.
    QPointer<TPictureButton> self(this);
    if (event->button() == Qt::LeftButton && rect().contains(at) && OnClick)
        OnClick(this);
    if (self && OnMouseUp)
        OnMouseUp(this, button, shift, at.x(), at.y());
}

void TPictureButton::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void LoadPicture(TImage* control, const std::string& name)
{
    control->SetPicture(PictureByName(name));
}
