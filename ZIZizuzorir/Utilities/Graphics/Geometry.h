#pragma once
// The geometry of the GUI framework: points (also sizes) and rectangles of 32-bit integers,
// floats and doubles, and integer rectangles given by their edges.
//
// A floating value becomes a pixel by rounding half away from zero, limited to the 32-bit
// range; an integer becomes a double limited to ±2^52; a floating extent of at most 2^-52
// counts as empty.
#include <cstdint>
#include <type_traits>

namespace VX
{
// 2^-52: floating extents up to this are empty.
constexpr double kEmptyExtent = 2.220446049250313e-16;
// 2^52: integers converted to doubles stay within ±this.
constexpr double kIntegerDoubleLimit = 4503599627370496.0;

// Half away from zero (v - 0.5 below 0, else v + 0.5, truncated), limited to the 32-bit range.
int32_t RoundToPixel(double value);
// Limited to ±2^52.
double ToLimitedDouble(int64_t value);

template <class T>
struct PointT
{
    T x = 0;
    T y = 0;

    PointT<int32_t> Round() const { return {RoundToPixel(double(x)), RoundToPixel(double(y))}; }
    friend bool operator==(const PointT& a, const PointT& b) { return a.x == b.x && a.y == b.y; }
};

template <class T>
struct RectT
{
    T x = 0;
    T y = 0;
    T width = 0;
    T height = 0;

    RectT<int32_t> Round() const
    {
        return {RoundToPixel(double(x)), RoundToPixel(double(y)), RoundToPixel(double(width)),
                RoundToPixel(double(height))};
    }
    RectT<double> ToDouble() const requires std::is_integral_v<T>
    {
        return {ToLimitedDouble(x), ToLimitedDouble(y), ToLimitedDouble(width), ToLimitedDouble(height)};
    }
    // A width or height of at most 2^-52 (for integers: at most 0).
    bool IsEmpty() const { return double(width) <= kEmptyExtent || double(height) <= kEmptyExtent; }
    // Snapped to whole pixels: a negative width or height is first turned round (x += width,
    // width = -width), then each edge e becomes the largest integer not above e + |e| × 2^-52,
    // so that an edge a rounding error below a whole pixel counts as on it.
    RectT RoundOut() const requires std::is_floating_point_v<T>;
    friend bool operator==(const RectT& a, const RectT& b)
    {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    }
};

// An integer rectangle by its edges; right and bottom are exclusive: it holds the pixels (x, y)
// with left <= x < right and top <= y < bottom.
struct EdgeRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool IsEmpty() const { return right <= left || bottom <= top; }
    // Touching edges do not overlap.
    bool Overlaps(const EdgeRect& other) const;
    friend bool operator==(const EdgeRect& a, const EdgeRect& b)
    {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
};

extern template struct RectT<double>;
extern template struct RectT<float>;
}
