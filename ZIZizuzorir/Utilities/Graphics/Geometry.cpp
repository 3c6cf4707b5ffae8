/*
 * Turns floating coordinates into whole pixels and integers into doubles, clamping before any
 * narrowing cast, and tests edge rectangles for overlap.
 */
#include "ZIZizuzorir/Utilities/Graphics/Geometry.h"

#include <cmath>

namespace VX
{
int32_t RoundToPixel(double value)
{
    // The negated test also catches NaN, which becomes 0.
    if (!(value >= -2147483648.0)) // NaN too
        return value != value ? 0 : INT32_MIN;
    if (value > 2147483647.0)
        return INT32_MAX;
    double rounded = std::trunc(value < 0 ? value - 0.5 : value + 0.5);
    return rounded > 2147483647.0 ? INT32_MAX : rounded < -2147483648.0 ? INT32_MIN : static_cast<int32_t>(rounded);
}

double ToLimitedDouble(int64_t value)
{
    double converted = static_cast<double>(value);
    return converted > kIntegerDoubleLimit    ? kIntegerDoubleLimit
           : converted < -kIntegerDoubleLimit ? -kIntegerDoubleLimit
                                              : converted;
}

namespace
{
double SnapDown(double edge)
{
    // The nudge grows with the edge: 2.9999999999999996 becomes 3, while 2.9 stays 2.
    return std::floor(edge + std::fabs(edge) * kEmptyExtent);
}
}

template <class T>
RectT<T> RectT<T>::RoundOut() const requires std::is_floating_point_v<T>
{
    double left = x, top = y, w = width, h = height;
    if (w < 0)
    {
        left += w;
        w = -w;
    }
    if (h < 0)
    {
        top += h;
        h = -h;
    }
    double snappedLeft = SnapDown(left), snappedTop = SnapDown(top);
    // The width comes from the snapped edges, not from the width itself: x 0.6 and width 1.6 give
    // edges 0 and 2, so width 2.
    return {T(snappedLeft), T(snappedTop), T(SnapDown(left + w) - snappedLeft), T(SnapDown(top + h) - snappedTop)};
}

template struct RectT<double>;
template struct RectT<float>;

bool EdgeRect::Overlaps(const EdgeRect& other) const
{
    // An empty `other` starting inside passes, such as 5 to 5 within 0 to 10.
    bool horizontal = (other.left < left && other.right > left) || (other.left >= left && other.left < right);
    bool vertical = (other.top < top && other.bottom > top) || (other.top >= top && other.top < bottom);
    return horizontal && vertical;
}
}
