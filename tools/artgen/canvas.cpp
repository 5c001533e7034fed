/*
 * Rasterises shapes, which are predicates on continuous coordinates where pixel (x, y) spans x to
 * x+1 and y to y+1. Cover tests a 4 × 4 grid of points in each pixel and reports the fraction that
 * lies inside. Fill and Darken use that fraction to blend into the pixel already there, so edges
 * come out antialiased and later fills lie over earlier ones. Shapes are built by the free
 * functions and combined with Union, Minus and Intersect.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace artgen {

namespace {
constexpr int kSamples = 4;  // per axis, so 16 sample points per pixel
}

Canvas::Canvas(int width, int height, Rgb background)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height), background)
{
}

void Canvas::Cover(const Shape& shape, const std::function<void(int, int, double)>& apply)
{
    // Every canvas pixel is tested, whatever the shape's size. Samples sit at offsets 0.125,
    // 0.375, 0.625 and 0.875; a pixel with 6 of 16 inside gets coverage 0.375, and one with none
    // never reaches `apply`.
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            int inside = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx)
                    if (shape(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples))
                        ++inside;
            if (inside > 0)
                apply(x, y, static_cast<double>(inside) / (kSamples * kSamples));
        }
    }
}

void Canvas::Fill(const Shape& shape, const Shader& colour)
{
    Cover(shape, [&](int x, int y, double coverage) {
        // The shader is evaluated once, at the pixel centre, and only coverage comes from the
        // samples.
        Set(x, y, Mix(At(x, y), colour(x + 0.5, y + 0.5), coverage));
    });
}

void Canvas::Fill(const Shape& shape, Rgb colour)
{
    Fill(shape, [colour](double, double) { return colour; });
}

void Canvas::Darken(const Shape& shape, const std::function<double(double, double)>& amount)
{
    Cover(shape, [&](int x, int y, double coverage) {
        // An amount of 0 leaves the pixel unchanged; 1 turns a fully covered pixel black.
        const double a = std::clamp(amount(x + 0.5, y + 0.5), 0.0, 1.0) * coverage;
        Set(x, y, Mix(At(x, y), Rgb{0, 0, 0}, a));
    });
}

Rgb Mix(Rgb a, Rgb b, double t)
{
    const auto channel = [t](std::uint8_t p, std::uint8_t q) {
        // The uint8 channels promote to int, so q − p may be negative: Mix with channels 255 and 0
        // at t = 0.4 gives 255 − 102 = 153. t = 0 returns a and t = 1 returns b.
        return static_cast<std::uint8_t>(std::lround(p + (q - p) * t));
    };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)};
}

Shape Circle(Point c, double radius)
{
    return [=](double x, double y) { return std::hypot(x - c.x, y - c.y) <= radius; };
}

Shape Ring(Point c, double inner, double outer)
{
    return [=](double x, double y) {
        const double d = std::hypot(x - c.x, y - c.y);
        return d >= inner && d <= outer;
    };
}

Shape Polygon(std::vector<Point> corners)
{
    return [corners = std::move(corners)](double x, double y) {
        bool inside = false;
        for (std::size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
            const Point& a = corners[i];
            const Point& b = corners[j];
            // This is an even-odd test that counts edges crossed by a ray running right from the
            // point. The straddle check ensures a.y ≠ b.y before the division, and the corners may
            // run in either direction.
            if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
                inside = !inside;
        }
        return inside;
    };
}

Shape Segment(Point a, Point b, double halfWidth)
{
    return [=](double x, double y) {
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double len2 = dx * dx + dy * dy;
        // t is the point's projection onto the segment, clamped to its ends, so the stroke gets
        // round caps; a zero-length segment gives a disc.
        double t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        return std::hypot(x - (a.x + t * dx), y - (a.y + t * dy)) <= halfWidth;
    };
}

Shape RoundedRect(double left, double top, double right, double bottom, double radius)
{
    return [=](double x, double y) {
        if (x < left || x > right || y < top || y > bottom)
            return false;
        // The point is pulled to the nearest point of the rectangle shrunk by `radius`. Along the
        // straight sides that distance is 0, so only the corners come out rounded.
        const double cx = std::clamp(x, left + radius, right - radius);
        const double cy = std::clamp(y, top + radius, bottom - radius);
        return std::hypot(x - cx, y - cy) <= radius;
    };
}

Shape Rect(double left, double top, double right, double bottom)
{
    return [=](double x, double y) { return x >= left && x <= right && y >= top && y <= bottom; };
}

Shape Union(Shape a, Shape b)
{
    return [=](double x, double y) { return a(x, y) || b(x, y); };
}

Shape Minus(Shape a, Shape b)
{
    return [=](double x, double y) { return a(x, y) && !b(x, y); };
}

Shape Intersect(Shape a, Shape b)
{
    return [=](double x, double y) { return a(x, y) && b(x, y); };
}

Point Polar(Point c, double degrees, double radius)
{
    const double rad = degrees * std::numbers::pi / 180.0;
    // Degrees run clockwise from up, with y growing downward: 90 gives (c.x + radius, c.y) and 180
    // gives (c.x, c.y + radius).
    return {c.x + radius * std::sin(rad), c.y - radius * std::cos(rad)};
}

}  // namespace artgen
