// A small RGB drawing surface with anti-aliased fills, enough for the
// program's pictures. Coordinates are in pixels with (0, 0) at the top left
// corner of the top left pixel; a pixel's centre is at (x + 0.5, y + 0.5).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace artgen {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

struct Point {
    double x = 0, y = 0;
};

// True where a point lies inside a shape.
using Shape = std::function<bool(double x, double y)>;
// The colour of a fill at a point (for gradients).
using Shader = std::function<Rgb(double x, double y)>;

class Canvas {
public:
    Canvas(int width, int height, Rgb background);

    int Width() const { return width_; }
    int Height() const { return height_; }
    Rgb At(int x, int y) const { return pixels_[static_cast<std::size_t>(y * width_ + x)]; }
    void Set(int x, int y, Rgb c) { pixels_[static_cast<std::size_t>(y * width_ + x)] = c; }

    // Covers the shape, each pixel blended by the share of its 4 x 4 sample
    // points that fall inside the shape.
    void Fill(const Shape& shape, const Shader& colour);
    void Fill(const Shape& shape, Rgb colour);
    // Darkens by `amount` (0..1, scaled by coverage) where the shape lies.
    void Darken(const Shape& shape, const std::function<double(double, double)>& amount);

private:
    void Cover(const Shape& shape, const std::function<void(int, int, double)>& apply);

    int width_, height_;
    std::vector<Rgb> pixels_;
};

Rgb Mix(Rgb a, Rgb b, double t);  // t = 0 gives a, 1 gives b

// Shapes.
Shape Circle(Point centre, double radius);
Shape Ring(Point centre, double inner, double outer);
Shape Polygon(std::vector<Point> corners);  // any simple polygon, even-odd rule
Shape Segment(Point a, Point b, double halfWidth);  // a thick line with round ends
Shape RoundedRect(double left, double top, double right, double bottom, double radius);
Shape Rect(double left, double top, double right, double bottom);
Shape Union(Shape a, Shape b);
Shape Minus(Shape a, Shape b);
Shape Intersect(Shape a, Shape b);

// A point at `radius` from `centre` in the direction `degrees` clockwise from up.
Point Polar(Point centre, double degrees, double radius);

}  // namespace artgen
