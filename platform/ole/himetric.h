#pragma once

// Conversions between pixels and HIMETRIC (0.01 mm) at a resolution in pixels per logical inch:
// a 32-bit multiply-then-divide, rounded to nearest (halves away from zero), as Windows'
// MulDiv does; -1 when the result does not fit in 32 bits or the denominator is 0.
class Himetric {
public:
    static int mulDiv(int number, int numerator, int denominator);
    static int fromPixels(int pixels, int pixelsPerInch) { return mulDiv(pixels, 2540, pixelsPerInch); }
    static int toPixels(int himetric, int pixelsPerInch) { return mulDiv(himetric, pixelsPerInch, 2540); }
};
