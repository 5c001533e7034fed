/*
 * Draws each picture the program shows into a Canvas by layering filled shapes. Each Fill blends
 * over what earlier fills left, so the order of the calls decides what lies on top. Shapes come
 * from the canvas helpers and are coloured either flat or by small shader lambdas built here, such
 * as the metal bezel and the radial dial gradient. Angles run in degrees clockwise from up, as in
 * Polar, so Clockwise and Polar agree with each other. The compass and radar share one 88-pixel
 * geometry centred at (44, 44).
 */
#include "art.h"

#include "font.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace artgen {

namespace {

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

// The compass and radar share one geometry.
constexpr int kPicture = 88;
constexpr Point kCentre{44, 44};
// The bezel disc reaches radius 43, the metal ring spans 36.5 to 42 and the dial covers radius 36,
// all measured from kCentre.
constexpr double kBezelOuter = 43;
constexpr double kDialRadius = 36;
constexpr double kConeTip = 29;       // from the centre along the pointer
constexpr double kConeTail = 6;       // behind the centre
constexpr double kConeHalfBase = 7;

double Clockwise(Point c, double x, double y)  // degrees clockwise from up
{
    // atan2 gets (dx, -dy) because canvas y grows downward: a point straight above gives 0, one to
    // the right 90, one below 180, and one to the left -90, which the next line folds to 270.
    const double d = std::atan2(x - c.x, c.y - y) * 180.0 / std::numbers::pi;
    return d < 0 ? d + 360 : d;
}

// A brushed-metal ring: light where it faces the upper left, dark opposite.
Shader Metal(Rgb light, Rgb dark)
{
    // facing is the cosine of the angle from 315 degrees: a pixel at 315 (upper left) gets 1 and
    // full `light`, one at 135 gets -1 and full `dark`, and one at 45 or 225 gets an even mix.
    return [=](double x, double y) {
        const double facing = std::cos((Clockwise(kCentre, x, y) - 315.0) * std::numbers::pi / 180.0);
        return Mix(dark, light, (facing + 1) / 2);
    };
}

Shader Radial(Rgb inner, Rgb outer, double radius)
{
    return [=](double x, double y) {
        // The blend runs from `inner` at kCentre to `outer` at `radius` and stays `outer` beyond
        // it; at 18 of 36 it is an even mix.
        return Mix(inner, outer, std::min(1.0, std::hypot(x - kCentre.x, y - kCentre.y) / radius));
    };
}

}  // namespace

Canvas Compass(Tone tone, double degrees, bool withPointer)
{
    // Tone::Grey draws the same shapes as Tone::Good and only swaps their colours for neutral
    // ones.
    const bool good = tone == Tone::Good;
    Canvas c(kPicture, kPicture, kWhite);
    c.Fill(Circle(kCentre, kBezelOuter), good ? Rgb{70, 76, 88} : Rgb{96, 96, 96});
    // The ring starts half a pixel outside the dial and ends one pixel inside the bezel disc, so
    // the bezel's flat colour shows as a thin rim on both sides of it.
    c.Fill(Ring(kCentre, kDialRadius + 0.5, kBezelOuter - 1),
           good ? Metal({236, 240, 246}, {112, 120, 134}) : Metal({232, 232, 232}, {128, 128, 128}));
    c.Fill(Circle(kCentre, kDialRadius),
           good ? Radial({250, 250, 244}, {214, 222, 232}, kDialRadius) : Radial({222, 222, 222}, {198, 198, 198}, kDialRadius));

    // Ticks every 30 degrees, longer at the four quarters.
    const Rgb tick = good ? Rgb{32, 44, 78} : Rgb{150, 150, 150};
    for (int i = 0; i < 12; ++i) {
        // i % 3 == 0 picks 0, 90, 180 and 270 degrees; those ticks start at radius 28.5 instead of
        // 31 and have half-width 1.0 instead of 0.6, and every tick ends at 34.
        const bool quarter = i % 3 == 0;
        c.Fill(Segment(Polar(kCentre, i * 30.0, quarter ? 28.5 : 31), Polar(kCentre, i * 30.0, 34),
                       quarter ? 1.0 : 0.6),
               tick);
    }

    if (withPointer) {
        // A cone seen from above: one flank lit, the other in shade.
        const Point tip = Polar(kCentre, degrees, kConeTip);
        // For degrees = 0 the tip lands at (44, 15), the tail at (44, 50), and the base corners 7
        // either side of the tail at right angles, at (37, 50) and (51, 50).
        const Point tail = Polar(kCentre, degrees + 180, kConeTail);
        const Point left = Polar(tail, degrees - 90, kConeHalfBase);
        const Point right = Polar(tail, degrees + 90, kConeHalfBase);
        // The two triangles share the tip-to-tail edge, splitting the cone lengthwise into a lit
        // flank and a shaded flank.
        c.Fill(Polygon({tip, left, tail}), good ? Rgb{236, 64, 52} : Rgb{104, 104, 104});
        c.Fill(Polygon({tip, tail, right}), good ? Rgb{178, 12, 12} : Rgb{72, 72, 72});
    }
    // The hub and its highlight are drawn after the pointer, so they cover the cone where it
    // crosses the centre; the highlight sits 0.8 pixel up and left.
    c.Fill(Circle(kCentre, 3.2), good ? Rgb{84, 90, 102} : Rgb{176, 176, 176});
    c.Fill(Circle({kCentre.x - 0.8, kCentre.y - 0.8}, 1.2), good ? Rgb{200, 206, 216} : Rgb{226, 226, 226});
    return c;
}

Canvas Radar(double degrees)
{
    const Rgb casing{48, 52, 58};
    const Rgb cream{246, 238, 206};
    const Rgb green{0, 150, 40};
    const Rgb sweep{96, 188, 255};

    Canvas c(kPicture, kPicture, kWhite);
    c.Fill(RoundedRect(0, 0, kPicture, kPicture, 8), casing);
    // Inside the casing, a shape one pixel smaller is shaded from {92, 98, 108} at the top left to
    // the casing colour where x + y reaches 88 and beyond, which leaves a one-pixel casing edge.
    c.Fill(RoundedRect(1, 1, kPicture - 1, kPicture - 1, 7.5), [&](double x, double y) {
        return Mix(Rgb{92, 98, 108}, casing, std::clamp((x + y) / kPicture, 0.0, 1.0));
    });
    const double inset = 8;
    const auto screen = Rect(inset, inset, kPicture - inset, kPicture - inset);
    c.Fill(screen, cream);

    // The fading trail behind the sweep, in pale tones of the sweep colour.
    const double trail = 36;
    c.Fill(Intersect(screen, Circle(kCentre, 34)), [&](double x, double y) {
        // `behind` is how far a pixel trails the sweep, counted anticlockwise. Adding 720 keeps
        // fmod's argument positive for any sweep above -360. With the sweep at 10, a pixel at 350
        // gets 20 and is tinted 0.30 × (1 − 20/36) ≈ 0.13 toward the sweep colour, while a pixel
        // at 20 gets 350 and stays cream.
        const double behind = std::fmod(degrees - Clockwise(kCentre, x, y) + 720.0, 360.0);
        return behind <= trail ? Mix(cream, sweep, 0.30 * (1 - behind / trail)) : cream;
    });

    // The range rings and crosshair lines, each about a pixel wide, are drawn over the trail.
    c.Fill(Ring(kCentre, 15.4, 16.2), green);
    c.Fill(Ring(kCentre, 30.4, 31.2), green);
    c.Fill(Rect(inset, kCentre.y - 0.5, kPicture - inset, kCentre.y + 0.5), green);
    c.Fill(Rect(kCentre.x - 0.5, inset, kCentre.x + 0.5, kPicture - inset), green);

    // The sweep line and its hub come last so nothing covers them.
    c.Fill(Segment(kCentre, Polar(kCentre, degrees, 33), 1.4), sweep);
    c.Fill(Circle(kCentre, 2.2), Rgb{40, 110, 200});
    return c;
}

Canvas Cosa()
{
    // A flat red square with no shapes drawn on it.
    return Canvas(5, 5, Rgb{222, 0, 0});
}

Canvas Splash()
{
    Canvas c(kPicture, kPicture, kWhite);
    // Subtracting a rectangle inset by 3 leaves a 3-pixel grey frame, and the next fill adds a
    // one-pixel lighter band just inside it.
    c.Fill(Minus(Rect(0, 0, kPicture, kPicture), Rect(3, 3, kPicture - 3, kPicture - 3)), Rgb{150, 150, 150});
    c.Fill(Minus(Rect(3, 3, kPicture - 3, kPicture - 3), Rect(4, 4, kPicture - 4, kPicture - 4)), Rgb{200, 200, 200});

    // A small red car...
    const Rgb red{206, 28, 28};
    c.Fill(RoundedRect(14, 40, 62, 52, 3.5), red);
    c.Fill(Polygon({{22, 41}, {28, 31}, {46, 31}, {53, 41}}), red);
    c.Fill(Polygon({{25, 40}, {29.5, 33.5}, {36.5, 33.5}, {36.5, 40}}), Rgb{170, 212, 240});
    c.Fill(Polygon({{38.5, 40}, {38.5, 33.5}, {45, 33.5}, {50, 40}}), Rgb{170, 212, 240});
    c.Fill(Rect(58, 43, 62, 46), Rgb{255, 214, 90});
    for (const double wheel : {24.0, 52.0}) {
        c.Fill(Circle({wheel, 52}, 5.2), Rgb{30, 30, 30});
        c.Fill(Circle({wheel, 52}, 2.2), Rgb{170, 170, 170});
    }

    // ...under a magnifying glass: a faint blue lens, a dark rim and a handle.
    const Point lens{47, 34};
    // The lens shader reads the pixel being filled. Fill evaluates it at (x + 0.5, y + 0.5) and
    // int() truncates back to (x, y), so the car already drawn there shows through, tinted 35%
    // toward pale blue.
    c.Fill(Circle(lens, 13), [&](double x, double y) { return Mix(c.At(int(x), int(y)), Rgb{200, 230, 255}, 0.35); });
    c.Fill(Ring(lens, 13, 15.5), Rgb{60, 62, 74});
    // At 135 degrees Polar points down and right, so the handle runs from just outside the rim
    // (16) to radius 31.
    c.Fill(Segment(Polar(lens, 135, 16), Polar(lens, 135, 31), 3.2), Rgb{92, 56, 30});

    DrawText(c, "Quellmark", kPicture / 2.0, 72, 1.2, 1.3, Rgb{0, 0, 64});
    return c;
}

Canvas ButtonFace(Button button, bool pressed)
{
    // Start and Stop get a 50-pixel face with corner radius 8; the others get 42 pixels with
    // radius 7.
    const bool large = button == Button::Start || button == Button::Stop;
    const int size = large ? 50 : 42;
    const double radius = large ? 8 : 7;
    // face starts black, so it holds a value even if no case matches.
    Rgb face{};
    switch (button) {
    case Button::Help: face = {0, 128, 128}; break;
    case Button::Close: face = {255, 140, 0}; break;
    case Button::SavePos: face = {252, 252, 252}; break;
    case Button::Start: face = {28, 160, 52}; break;
    case Button::Stop: face = {208, 30, 30}; break;
    }

    Canvas c(size, size, kWhite);
    const double s = size;
    // The whole rounded square is painted 45% toward black, and the face drawn one pixel inside
    // leaves that as a dark one-pixel edge.
    c.Fill(RoundedRect(0.5, 0.5, s - 0.5, s - 0.5, radius), Mix(face, kBlack, 0.45));
    // `inner` is kept for the pressed shadow below. Its shader runs from 18% lighter at y = 0 to
    // the plain face at y = 0.6 × size (25.2 for 42 pixels).
    const auto inner = RoundedRect(1.5, 1.5, s - 1.5, s - 1.5, radius - 1);
    // Lit from above: slightly lighter at the top of the face.
    c.Fill(inner, [&](double, double y) { return Mix(Mix(face, kWhite, 0.18), face, std::min(1.0, y / (s * 0.6))); });

    const Point mid{s / 2, s / 2};
    switch (button) {
    case Button::Help:
        DrawText(c, "?", mid.x, mid.y, 4, 4, Rgb{225, 20, 20});
        break;
    case Button::Close: {
        // The arc keeps ring pixels whose angle around `mid` lies between 38 and 322, which leaves
        // a 76-degree gap at the top. The angle is measured from `mid`, although the ring is
        // centred 1.5 lower. The vertical stroke then runs through the gap from 13 above mid to 1
        // above it.
        const auto arc = [&](double x, double y) {
            const double a = Clockwise(mid, x, y);
            return a > 38 && a < 322;
        };
        c.Fill(Intersect(Ring({mid.x, mid.y + 1.5}, 9.5, 12.5), arc), kBlack);
        c.Fill(Segment({mid.x, mid.y - 13}, {mid.x, mid.y - 1}, 1.6), kBlack);
        break;
    }
    case Button::SavePos:
        c.Fill(Circle(mid, 9), Rgb{222, 20, 20});
        c.Fill(Circle({mid.x - 3, mid.y - 3}, 2.4), Rgb{244, 120, 110});
        break;
    case Button::Start:
        // Each word is drawn twice: first as a shadow, 0.6 right and 0.8 down, in the face colour
        // halfway to black, then in white on top.
        DrawText(c, "Start", mid.x + 0.6, mid.y + 0.8, 1.4, 2, Mix(face, kBlack, 0.5));
        DrawText(c, "Start", mid.x, mid.y, 1.4, 2, kWhite);
        break;
    case Button::Stop:
        DrawText(c, "Stop", mid.x + 0.6, mid.y + 0.8, 1.6, 2, Mix(face, kBlack, 0.5));
        DrawText(c, "Stop", mid.x, mid.y, 1.6, 2, kWhite);
        break;
    }

    if (pressed) {
        // Pushed in: a shadow falls along the inside of the top and left edges.
        const double band = large ? 6 : 5;
        // Darken runs after the symbols, so they are shaded too. fromTop and fromLeft fall from 1
        // at the face's inner edge (1.5) to 0 at `band` pixels in, and the larger of the two,
        // times 0.6, is the darkening. With band 5, a pixel centre at (10, 4) gets fromTop 0.5 and
        // fromLeft −0.7, so it darkens by 0.3. The 0 in max leaves the interior untouched.
        c.Darken(inner, [&](double x, double y) {
            const double fromTop = 1 - (y - 1.5) / band;
            const double fromLeft = 1 - (x - 1.5) / band;
            return 0.6 * std::max({fromTop, fromLeft, 0.0});
        });
    }
    return c;
}

namespace {

// Layers like ButtonFace at a fixed 102 × 50: an edge 40% toward black, a face 20% lighter at the
// top fading to plain orange by y = 30, and the word as a shadow 0.8 right and down, then in
// white. `cellWidth` goes to DrawText unchanged.
Canvas OrangeButton(const char* word, double cellWidth)
{
    const Rgb orange{255, 136, 0};
    Canvas c(102, 50, kWhite);
    c.Fill(RoundedRect(0.5, 0.5, 101.5, 49.5, 9), Mix(orange, kBlack, 0.4));
    c.Fill(RoundedRect(1.5, 1.5, 100.5, 48.5, 8),
           [&](double, double y) { return Mix(Mix(orange, kWhite, 0.2), orange, std::min(1.0, y / 30)); });
    DrawText(c, word, 51.8, 25.8, cellWidth, 3.5, Mix(orange, kBlack, 0.45));
    DrawText(c, word, 51, 25, cellWidth, 3.5, kWhite);
    return c;
}

// A square tile of the favourites window: a darker one-pixel edge round a face
// that is a little lighter at the top.
Canvas Tile(int size, Rgb face)
{
    Canvas c(size, size, kWhite);
    const double s = size;
    // The corner radius is s/10, so 7 for a 70-pixel tile and 3.5 for a 35-pixel one. The edge is
    // 35% toward black, and the face fades from 35% lighter to plain by 0.7 × size.
    c.Fill(RoundedRect(0.5, 0.5, s - 0.5, s - 0.5, s / 10), Mix(face, kBlack, 0.35));
    c.Fill(RoundedRect(1.5, 1.5, s - 1.5, s - 1.5, s / 10 - 1),
           [&](double, double y) { return Mix(Mix(face, kWhite, 0.35), face, std::min(1.0, y / (s * 0.7))); });
    return c;
}

// The small red car of the splash picture, its body's top-left corner at
// (left, top), `scale` times the splash's size.
void DrawCar(Canvas& c, double left, double top, double scale)
{
    // `at` maps splash coordinates. The splash point (14, 31), which is the body's left edge and
    // the roof's top, lands on (left, top), and all offsets are multiplied by `scale`. With (8,
    // 30, 0.8), the body's far corner (62, 52) becomes (46.4, 46.8).
    const auto at = [&](double x, double y) { return Point{left + (x - 14) * scale, top + (y - 31) * scale}; };
    const Rgb red{206, 28, 28};
    const Rgb glass{170, 212, 240};
    const Point a = at(14, 40), b = at(62, 52);
    // Corner and wheel radii are scaled as well, so the car keeps its proportions.
    c.Fill(RoundedRect(a.x, a.y, b.x, b.y, 3.5 * scale), red);
    c.Fill(Polygon({at(22, 41), at(28, 31), at(46, 31), at(53, 41)}), red);
    c.Fill(Polygon({at(25, 40), at(29.5, 33.5), at(36.5, 33.5), at(36.5, 40)}), glass);
    c.Fill(Polygon({at(38.5, 40), at(38.5, 33.5), at(45, 33.5), at(50, 40)}), glass);
    for (const double wheel : {24.0, 52.0}) {
        c.Fill(Circle(at(wheel, 52), 5.2 * scale), Rgb{30, 30, 30});
        c.Fill(Circle(at(wheel, 52), 2.2 * scale), Rgb{170, 170, 170});
    }
}

}  // namespace

Canvas PhotoButton()
{
    return OrangeButton("Photo", 3);
}

Canvas RecButton()
{
    return OrangeButton("Rec", 4);
}

Canvas ChooseTile()
{
    Canvas c = Tile(70, Rgb{178, 236, 178});
    // The car goes down before the lens, so the lens shader, which reads the canvas, tints it.
    DrawCar(c, 8, 30, 0.8);
    // The magnifying glass over the car: a faint blue lens, a dark rim, a handle.
    const Point lens{40, 30};
    c.Fill(Circle(lens, 13), [&](double x, double y) { return Mix(c.At(int(x), int(y)), Rgb{200, 230, 255}, 0.35); });
    c.Fill(Ring(lens, 13, 15.5), Rgb{60, 62, 74});
    c.Fill(Segment(Polar(lens, 135, 16), Polar(lens, 135, 28), 3.2), Rgb{92, 56, 30});
    return c;
}

Canvas DeleteTile()
{
    Canvas c = Tile(70, Rgb{246, 178, 172});
    const Rgb bin{70, 74, 82};
    const Rgb light{150, 156, 166};
    // Lid with its handle, then the body narrowing towards the bottom with
    // three light grooves.
    c.Fill(RoundedRect(30, 17, 40, 21, 1.5), bin);
    c.Fill(RoundedRect(21, 20, 49, 25, 1.5), bin);
    // The body tapers from 24 pixels wide at y 27 to 19 at y 54; the grooves are drawn over it
    // afterwards.
    c.Fill(Polygon({{23, 27}, {47, 27}, {44.5, 54}, {25.5, 54}}), bin);
    for (const double x : {29.5, 35.0, 40.5})
        c.Fill(Segment({x, 31}, {x, 50}, 1.1), light);
    return c;
}

Canvas DeletePhotoTile()
{
    Canvas c = Tile(35, Rgb{196, 196, 196});
    // A black camera: body, viewfinder hump, a grey lens ring.
    c.Fill(RoundedRect(6, 12, 29, 27, 2), kBlack);
    c.Fill(RoundedRect(12.5, 9, 21.5, 13, 1), kBlack);
    // The lens ring is centred on the body rectangle, (6+29)/2 and (12+27)/2, so black body shows
    // inside and outside it.
    c.Fill(Ring({17.5, 19.5}, 3.2, 5), Rgb{150, 150, 150});
    // Crossed out in red.
    const Rgb red{222, 20, 20};
    // The strokes run corner to corner of the 6–29 square and are drawn last, so they cross over
    // the camera.
    c.Fill(Segment({6, 6}, {29, 29}, 1.9), red);
    c.Fill(Segment({29, 6}, {6, 29}, 1.9), red);
    return c;
}

Canvas WindowIcon()
{
    const Point centre{16, 16};
    Canvas c(32, 32, kWhite);
    c.Fill(Circle(centre, 15.5), Rgb{70, 76, 88});
    c.Fill(Circle(centre, 13), Rgb{246, 246, 240});
    // A reduced compass with its pointer fixed at 0 degrees: the tip is 11 above the centre, the
    // tail 3 below, and the base corners 4.5 either side of the tail.
    const Point tip = Polar(centre, 0, 11);
    const Point tail = Polar(centre, 180, 3);
    c.Fill(Polygon({tip, Polar(tail, -90, 4.5), tail}), Rgb{236, 64, 52});
    c.Fill(Polygon({tip, tail, Polar(tail, 90, 4.5)}), Rgb{178, 12, 12});
    c.Fill(Circle(centre, 1.6), Rgb{84, 90, 102});
    return c;
}

}  // namespace artgen
