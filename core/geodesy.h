// Distance and azimuths between two positions on the WGS84 ellipsoid
// (Vincenty's inverse formula in the U.S. National Geodetic Survey's
// arrangement: modified Rainsford's method with Helmert's elliptical terms).
#pragma once

// Length of the geodesic from (lat1, lon1) to (lat2, lon2) in kilometres and
// its azimuths in degrees clockwise from north, 0 to 360: az12 at the first
// point towards the second, az21 at the second point back towards the first
// (the forward azimuth there plus 180 degrees). Inputs are decimal degrees,
// north and east positive; longitudes are not reduced into one turn first.
// Identical points give 0, 0, 0. All three results are -1 when the iteration
// does not settle (nearly antipodal points), when an input is not a finite
// number and when the longitudes lie so far apart (beyond about 5e17 degrees)
// that no pass can run. All three results are written on every path.
void DistDirs_WGS84(double lat1, double lon1, double lat2, double lon2,
                    double& dist, double& az12, double& az21);

// Reduces an angle in radians into [0, 2 pi] with the routine's shortened
// 2 pi. An input a hair below 0 comes out as exactly that 2 pi, so an azimuth
// of exactly 360 is possible. Used by DistDirs_WGS84.
double Mod2Pi(double x);
