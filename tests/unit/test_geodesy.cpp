#include "core/geodesy.h"

#include <GeographicLib/Geodesic.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <random>
#include <string>

namespace {

using GeographicLib::Geodesic;

constexpr double ShortPi = 3.14159265358979;
constexpr double ShortTwoPi = 6.28318530717958;
constexpr double SemiMajorAxisM = 6378137;
constexpr double RadToDeg = 180 / 3.141592653589793;

struct Line {
    double dist;
    double az12;
    double az21;
};

Line Solve(double lat1, double lon1, double lat2, double lon2)
{
    Line r{1234, 1234, 1234};  // anything the routine must overwrite
    DistDirs_WGS84(lat1, lon1, lat2, lon2, r.dist, r.az12, r.az21);
    return r;
}

// Signed difference of two angles in degrees, in [-180, 180].
double AngleDiff(double a, double b)
{
    return std::remainder(a - b, 360.0);
}

void ExpectFailure(const Line& r)
{
    EXPECT_EQ(r.dist, -1);
    EXPECT_EQ(r.az12, -1);
    EXPECT_EQ(r.az21, -1);
}

// ---------------------------------------------------------------------------
// Reference lines

constexpr double NotGiven = std::numeric_limits<double>::quiet_NaN();

struct ReferenceCase {
    const char* name;
    double lat1, lon1, lat2, lon2;
    double dist, az12, az21;  // NotGiven where the value is not checked
};

TEST(DistDirsWgs84, ReferenceLines)
{
    const ReferenceCase cases[] = {
        {"Flinders Peak to Buninyong", -37.951033416666667, 144.424867888888889,
         -37.652821138888889, 143.926495527777778, 54.972271139, 306.8681592, 127.1736306},
        {"walking distance in Milan", 45.464203, 9.189982, 45.4651, 9.1912,
         0.137885761, 43.6956717, 223.6965399},
        {"due east along the equator", 0, 0, 0, 1, 111.319490793, 90, 270},
        {"due south to the equator", 1, 0, 0, 0, NotGiven, 180, NotGiven},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Line r = Solve(c.lat1, c.lon1, c.lat2, c.lon2);
        if (!std::isnan(c.dist)) {
            EXPECT_NEAR(r.dist, c.dist, 1e-9);
        }
        if (!std::isnan(c.az12)) {
            EXPECT_NEAR(r.az12, c.az12, 1e-7);
        }
        if (!std::isnan(c.az21)) {
            EXPECT_NEAR(r.az21, c.az21, 1e-7);
        }
    }
    // The metre display of the walking line.
    EXPECT_EQ(std::lround(Solve(45.464203, 9.189982, 45.4651, 9.1912).dist * 1000), 138);
}

// The azimuths are converted with the shortened pi, which shows in the last
// bits of lines along the axes; these paths need no sine or arctangent of a
// non-trivial value, so the results are exact.
TEST(DistDirsWgs84, AzimuthsCarryTheShortenedPi)
{
    EXPECT_EQ(Solve(0, 0, 0, 1).az12, 90.00000000000009);
    EXPECT_EQ(Solve(1, 0, 0, 0).az12, 180.00000000000017);
    // The back azimuth adds the shortened half turn: 270 comes out a hair
    // above, and 0 (due north, back to the first point) a hair above 0.
    EXPECT_EQ(Solve(0, 0, 0, 1).az21, 270.00000000000006);
    EXPECT_EQ(Solve(1, 0, 0, 0).az21, 1.5266662471024896e-13);
    EXPECT_EQ(Solve(0, 0, 0, 1).az12, 90 * 3.141592653589793 / ShortPi);
}

TEST(DistDirsWgs84, IdenticalPointsGiveZeros)
{
    const double points[][2] = {{45.4642, 9.19}, {0, 0}, {90, 0}, {-90, 180}, {-12.5, -179.999}};
    for (const auto& p : points) {
        SCOPED_TRACE(testing::Message() << p[0] << ", " << p[1]);
        const Line r = Solve(p[0], p[1], p[0], p[1]);
        EXPECT_EQ(r.dist, 0);
        EXPECT_EQ(r.az12, 0);
        EXPECT_EQ(r.az21, 0);
    }
}

TEST(DistDirsWgs84, NearlyAntipodalPointsGiveMinusOne)
{
    ExpectFailure(Solve(0, 0, 0.5, 179.7));
    ExpectFailure(Solve(0, 0, 0, 180));
    ExpectFailure(Solve(10, 0, -10, 179.9));

    // Within a tenth of a degree of each other's antipode, up to 45 degrees
    // from the equator, the iteration never settles.
    std::mt19937_64 rng(20240611);
    const auto uniform = [&rng](double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(rng() >> 11) * 0x1.0p-53;
    };
    for (int i = 0; i < 500; ++i) {
        const double lat1 = uniform(-45, 45);
        const double lon1 = uniform(-180, 180);
        const double lat2 = -lat1 + uniform(-0.1, 0.1);
        const double lon2 = lon1 + 180 + uniform(-0.1, 0.1);
        SCOPED_TRACE(testing::Message() << lat1 << ", " << lon1 << " to " << lat2 << ", " << lon2);
        ExpectFailure(Solve(lat1, lon1, lat2, lon2));
        if (testing::Test::HasFailure()) {
            break;
        }
    }
}

// With both points on a pole the first is moved 0.00001 degree off its pole,
// towards the equator, on either pole.
TEST(DistDirsWgs84, BothPointsOnAPole)
{
    struct Case {
        double lat1, lon1, lat2, lon2;
        double movedLat1;
    };
    const Case cases[] = {
        {-90, 0, -90, 45, -89.99999},
        {90, 0, 90, 45, 89.99999},
        {90, 0, -90, 0, 89.99999},
        {-90, 10, 90, 10, -89.99999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat1 << " to " << c.lat2);
        const Line r = Solve(c.lat1, c.lon1, c.lat2, c.lon2);
        double s12 = 0, azi1 = 0, azi2 = 0;
        Geodesic::WGS84().Inverse(c.movedLat1, c.lon1, c.lat2, c.lon2, s12, azi1, azi2);
        EXPECT_NEAR(r.dist, s12 / 1000, 1e-6);
    }
    EXPECT_NEAR(Solve(-90, 0, -90, 45).dist, 0.001117, 0.0000005);
    // Only one point on a pole: nothing is moved.
    const Line toPole = Solve(0, 0, 90, 0);
    EXPECT_NEAR(toPole.dist, 10001.965729, 1e-6);
    EXPECT_NEAR(AngleDiff(toPole.az12, 0), 0, 1e-9);
}

TEST(DistDirsWgs84, LongitudeDifferenceIsNotReduced)
{
    const Line r = Solve(45, 7, 45, 367);
    EXPECT_GE(r.dist, 0);
    EXPECT_LT(r.dist, 1e-9);
}

TEST(DistDirsWgs84, InputsThatAreNotNumbersGiveMinusOne)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double cases[][4] = {
        {nan, 9, 45, 9.1},   {45, nan, 45, 9.1}, {45, 9, nan, 9.1}, {45, 9, 45, nan},
        {nan, nan, nan, nan}, {inf, 9, 45, 9.1}, {45, -inf, 45, 9.1},
        // So far off that adding a radian to the difference does not change it.
        {45, 0, 45, 1e300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c[0] << ", " << c[1] << " to " << c[2] << ", " << c[3]);
        ExpectFailure(Solve(c[0], c[1], c[2], c[3]));
    }
}

TEST(Mod2Pi, MapsIntoOneShortenedTurn)
{
    const struct {
        double in, out;
    } cases[] = {
        {0, 0},
        {-1e-17, ShortTwoPi},  // a hair below 0 comes out as a whole turn
        {1.5, 1.5},
        {-1.5, -1.5 + ShortTwoPi},
        {ShortTwoPi, 0},
        {3.141592653589793 + ShortPi, 3.141592653589793 + ShortPi - ShortTwoPi},
        {-20, -20 + 4 * ShortTwoPi},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Mod2Pi(c.in), c.out) << "in " << c.in;
    }
    EXPECT_EQ(Mod2Pi(-1e-17) * 180 / ShortPi, 360);
}

// ---------------------------------------------------------------------------
// Cross-check against GeographicLib on seeded random pairs.

struct Pair {
    double lat1, lon1, lat2, lon2;
};

class PairSource {
public:
    explicit PairSource(std::uint64_t seed) : rng_(seed) {}

    double Uniform(double lo, double hi)
    {
        return lo + (hi - lo) * static_cast<double>(rng_() >> 11) * 0x1.0p-53;
    }
    // A latitude uniformly distributed over the sphere's surface.
    double Latitude() { return std::asin(Uniform(-1, 1)) * RadToDeg; }

    // A start anywhere and an end at a random azimuth and length in [minM, maxM].
    Pair ByLength(double minM, double maxM)
    {
        Pair p{Latitude(), Uniform(-180, 180), 0, 0};
        Geodesic::WGS84().Direct(p.lat1, p.lon1, Uniform(0, 360), Uniform(minM, maxM), p.lat2, p.lon2);
        return p;
    }
    Pair Global() { return {Latitude(), Uniform(-180, 180), Latitude(), Uniform(-180, 180)}; }
    // Up to 3 degrees from the first point's antipode in both coordinates.
    Pair NearAntipode()
    {
        const double lat1 = Latitude();
        const double lon1 = Uniform(-180, 180);
        const double lat2 = std::clamp(-lat1 + Uniform(-3, 3), -90.0, 90.0);
        return {lat1, lon1, lat2, lon1 + 180 + Uniform(-3, 3)};
    }

private:
    std::mt19937_64 rng_;
};

// The azimuths take the sine and cosine of the last pass, computed before
// that pass's final step on the longitude, a step below the 5e-14 rad
// threshold. On a line of sigma radians that moves an azimuth by up to about
// 5e-14 / sigma rad, which exceeds 1e-6 degree on lines shorter than about
// 20 m; the allowance covers it twice over.
double AzimuthTolerance(double s12Metres)
{
    const double sigma = s12Metres / SemiMajorAxisM;
    return 1e-6 + 2 * 5e-14 / sigma * RadToDeg;
}

struct CrossCheck {
    const char* name;
    std::uint64_t seed;
    Pair (*next)(PairSource&);
    bool mayFail;  // only nearly antipodal lines may fail to settle
};

TEST(DistDirsWgs84, AgreesWithGeographicLib)
{
    const CrossCheck checks[] = {
        {"walking, under 1 km", 1, [](PairSource& s) { return s.ByLength(0, 1000); }, false},
        {"regional, 1 to 1000 km", 2, [](PairSource& s) { return s.ByLength(1000, 1e6); }, false},
        {"global", 3, [](PairSource& s) { return s.Global(); }, true},
        {"near the antipode", 4, [](PairSource& s) { return s.NearAntipode(); }, true},
    };
    constexpr int PairsPerCheck = 3000;
    for (const auto& check : checks) {
        SCOPED_TRACE(check.name);
        PairSource source(check.seed);
        int failed = 0;
        int mismatches = 0;
        for (int i = 0; i < PairsPerCheck; ++i) {
            const Pair p = check.next(source);
            const Line r = Solve(p.lat1, p.lon1, p.lat2, p.lon2);
            double s12 = 0, azi1 = 0, azi2 = 0;
            Geodesic::WGS84().Inverse(p.lat1, p.lon1, p.lat2, p.lon2, s12, azi1, azi2);

            std::string problem;
            if (r.dist == -1) {
                ++failed;
                if (r.az12 != -1 || r.az21 != -1) {
                    problem = "failure without all three results -1";
                } else if (s12 < 19'900'000) {
                    problem = "no convergence on a line that is not nearly antipodal";
                }
            } else {
                const double azTol = AzimuthTolerance(s12);
                if (!(std::fabs(r.dist - s12 / 1000) <= 1e-6)) {
                    problem = "distance";
                } else if (!(r.az12 >= 0 && r.az12 <= 360 && r.az21 >= 0 && r.az21 <= 360)) {
                    problem = "azimuth outside 0..360";
                } else if (!(std::fabs(AngleDiff(r.az12, azi1)) <= azTol)) {
                    problem = "forward azimuth";
                } else if (!(std::fabs(AngleDiff(r.az21, azi2 + 180)) <= azTol)) {
                    problem = "back azimuth";
                }
            }
            if (!problem.empty() && ++mismatches <= 5) {
                ADD_FAILURE() << problem << std::setprecision(17) << " for " << p.lat1 << ", "
                              << p.lon1 << " to " << p.lat2 << ", " << p.lon2 << ": ours " << r.dist
                              << " km " << r.az12 << " " << r.az21 << ", GeographicLib " << s12 / 1000
                              << " km " << azi1 << " " << azi2 + 180;
            }
        }
        EXPECT_EQ(mismatches, 0);
        if (!check.mayFail) {
            EXPECT_EQ(failed, 0);
        }
        // The comparison must have had something to compare.
        EXPECT_LT(failed, PairsPerCheck / 2);
    }
}

} // namespace
