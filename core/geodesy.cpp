#include "core/geodesy.h"

#include <cmath>
#include <cstdint>

namespace {

// WGS84 ellipsoid, with lengths in kilometres so that the distance comes out in
// kilometres. Each value is the exact double meant; none is derived at run time.
constexpr double Flattening = 0.0033528106647474805;          // f = 1 / 298.257223563
constexpr double OneMinusFlattening = 0.9966471893352525;     // 1 - f
constexpr double SemiMajorAxisKm = 6378.137;                  // a
static_assert(Flattening == 1 / 298.257223563);
static_assert(OneMinusFlattening == 1 - Flattening);

// Convergence threshold on the longitude on the auxiliary sphere (radians);
// also the tolerance of the pass-limit test.
constexpr double ConvergenceEps = 0.5e-13;

// The double nearest pi, used for degrees to radians and in the arctangent.
constexpr double Pi = 3.141592653589793;
// A shortened pi and 2 pi (7 units in the last place below pi), used for the
// back azimuth's half turn, the reduction into one turn and radians to degrees.
// Keeping them gives the same azimuths to the last bit, e.g. due east along
// the equator comes out as 90.00000000000009, not 90.
constexpr double ShortPi = 3.14159265358979;
constexpr double ShortTwoPi = 6.28318530717958;
static_assert(ShortTwoPi == 2 * ShortPi);

// When both points sit on a pole the formula has no meridian to work with, so
// the first point is moved this far (degrees) off its pole towards the equator.
constexpr double PoleNudgeDeg = 0.00001;

// Pass counter value that marks an iteration that did not settle: at most 99
// passes run, and a counter that ends here means failure.
constexpr int PassLimit = 100;

constexpr double FailureResult = -1;

double DegToRad(double deg)
{
    constexpr double perDegree = Pi / 180;
    return deg * perDegree;
}

double Tan(double x)
{
    return std::sin(x) / std::cos(x);
}

// Two-argument arctangent in (-pi, pi], built from the one-argument arctangent
// so that the signs of zeros do not matter: atan2(-0, x < 0) gives pi.
double ArcTan2(double y, double x)
{
    if (x == 0) {
        if (y == 0) {
            return 0;
        }
        return y > 0 ? Pi / 2 : -Pi / 2;
    }
    double a = std::atan(y / x);
    if (x < 0) {
        a += Pi;
    }
    if (a > Pi) {
        a -= 2 * Pi;
    }
    return a;
}

void SetAll(double value, double& dist, double& az12, double& az21)
{
    dist = value;
    az12 = value;
    az21 = value;
}

} // namespace

double Mod2Pi(double x)
{
    const double q = std::floor(x / ShortTwoPi);
    // The number of whole turns is a 32-bit integer. A quotient outside that
    // range (or NaN) cannot be converted without undefined behaviour; it never
    // arises from an azimuth and is kept as it is.
    const double turns = (q >= INT32_MIN && q <= INT32_MAX)
        ? static_cast<double>(static_cast<std::int32_t>(q)) : q;
    return x - ShortTwoPi * turns;
}

void DistDirs_WGS84(double lat1, double lon1, double lat2, double lon2,
                    double& dist, double& az12, double& az21)
{
    constexpr double F = Flattening;
    constexpr double R = OneMinusFlattening;
    constexpr double A = SemiMajorAxisKm;
    constexpr double EPS = ConvergenceEps;

    if (lat1 == lat2 && lon1 == lon2) {
        SetAll(0, dist, az12, az21);
        return;
    }
    // Without numbers there is no line; report it as the failure the caller
    // already treats as a missed fix rather than computing with NaN.
    if (!std::isfinite(lat1) || !std::isfinite(lon1) || !std::isfinite(lat2) || !std::isfinite(lon2)) {
        SetAll(FailureResult, dist, az12, az21);
        return;
    }
    if (std::fabs(lat1) == 90 && std::fabs(lat2) == 90) {
        // Towards the equator: moving past the north pole would put the point
        // on the far side of the earth.
        lat1 = lat1 > 0 ? lat1 - PoleNudgeDeg : lat1 + PoleNudgeDeg;
    }

    lat1 = DegToRad(lat1);
    lon1 = DegToRad(lon1);
    lat2 = DegToRad(lat2);
    lon2 = DegToRad(lon2);

    int passes = 1;

    // Reduced latitudes on the auxiliary sphere.
    double TU1 = R * Tan(lat1);
    double TU2 = R * Tan(lat2);
    const double CU1 = 1 / std::sqrt(TU1 * TU1 + 1);
    const double SU1 = CU1 * TU1;
    const double CU2 = 1 / std::sqrt(TU2 * TU2 + 1);
    double S = CU1 * CU2;
    const double BAZ = S * TU2;
    const double FAZ = BAZ * TU1;

    double X = lon2 - lon1;
    double D = X + 1;

    double SX = 0, CX = 0, SY = 0, CY = 0, Y = 0, SA = 0, C2A = 0, CZ = 0, E = 0, C = 0;
    bool ran = false;
    while (std::fabs(D - X) > EPS && passes < PassLimit) {
        ran = true;
        ++passes;
        SX = std::sin(X);
        CX = std::cos(X);
        TU1 = CU2 * SX;
        TU2 = BAZ - (SU1 * CU2) * CX;
        SY = std::sqrt(TU1 * TU1 + TU2 * TU2);
        CY = S * CX + FAZ;
        Y = ArcTan2(SY, CY);
        SA = (S * SX) / SY;
        C2A = 1 - SA * SA;
        CZ = FAZ + FAZ;
        if (C2A > 0) {
            CZ = CY - CZ / C2A;
        }
        E = (CZ * CZ) * 2 - 1;
        C = ((((-3 * C2A + 4) * F + 4) * C2A) * F) / 16;
        D = X;
        X = ((((E * CY) * C + CZ) * SY) * C + Y) * SA;
        X = (((1 - C) * X) * F + lon2) - lon1;
    }
    // A longitude difference so large that adding one radian does not change
    // it leaves no pass run and nothing to compute from.
    if (!ran) {
        SetAll(FailureResult, dist, az12, az21);
        return;
    }

    az12 = Mod2Pi(ArcTan2(TU1, TU2)) * 180 / ShortPi;
    az21 = Mod2Pi(ArcTan2(CU1 * SX, BAZ * CX - SU1 * CU2) + ShortPi) * 180 / ShortPi;

    // Distance series (Helmert's elliptical terms).
    X = std::sqrt((1 / (R * R) - 1) * C2A + 1) + 1;
    X = (X - 2) / X;
    C = ((X * X) / 4 + 1) / (1 - X);
    D = ((0.375 * X) * X - 1) * X;
    X = E * CY;
    S = (1 - E) - E;
    dist = ((((((((SY * SY) * 4 - 3) * S) * CZ) * D) / 6 - X) * D) / 4 + CZ) * SY;
    dist = (((dist * D) + Y) * C) * A * R;

    if (std::fabs(passes - PassLimit) < EPS) {
        SetAll(FailureResult, dist, az12, az21);
    }
}
