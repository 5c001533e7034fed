// Fix quality 0..50 from the horizontal dilution of precision (HDOP); 50 is best.
#pragma once

// The receiver's table leaves the HDOPs strictly between 0 and 1 and strictly
// between 1 and 2 without a rating. A smaller HDOP is a better fix, and the
// screen needs 30 to navigate and 40 to record, so those ranges take the rating
// of their better neighbour's side: below 1 rates as 1 itself (50), between 1
// and 2 as 2 (40). That keeps the mapping monotone: a better fix never rates lower.
// NaN compares false everywhere and gives 0; callers that want to keep their
// previous value for NaN test for it first.
constexpr int FixQualityFromHdop(double h)
{
    if (h <= 0.0)
        return 0;
    if (h <= 1.0)
        return 50;
    if (h < 4.0)
        return 40;
    if (h < 7.0)
        return 30;
    if (h < 9.0)
        return 20;
    if (h < 21.0)
        return 10;
    return 0;
}
