/*
 * Compares, copies and rounds layout values: the comparisons of positions, sizes and limits skip a
 * reference name that has no effect, while the whole descriptor's comparison builds on them and
 * checks the names too.
 */
#include "ZIZizuzorir/ControlBase/LayoutDescriptor.h"

#include <cmath>

namespace VX
{
const WCHAR kChildrenReference[] = u"Children";

bool operator==(const LayoutPosition& a, const LayoutPosition& b)
{
    return a.anchor == b.anchor && a.reference == b.reference && a.relOffset == b.relOffset &&
           a.absOffset == b.absOffset && a.docked == b.docked &&
           (a.reference != kPositionSibling || a.referenceName == b.referenceName);
}

bool operator==(const LayoutSize& a, const LayoutSize& b)
{
    return a.reference == b.reference && a.relOffset == b.relOffset && a.absOffset == b.absOffset &&
           (a.reference != kSizeSibling || a.referenceName == b.referenceName);
}

bool operator==(const LayoutLimit& a, const LayoutLimit& b)
{
    return a.named == b.named && a.relOffset == b.relOffset && a.absOffset == b.absOffset &&
           (!a.named || a.referenceName == b.referenceName);
}

LLayoutDescriptor::LLayoutDescriptor()
{
    // The size reference starts as kSizeSelf, so these absolute offsets are the width and height
    // themselves.
    mAxes[0].size.absOffset = 16.0;
    mAxes[1].size.absOffset = 40.0;
}

RCPtr<LLayoutDescriptor> LLayoutDescriptor::Clone() const
{
    // Copied field by field into a fresh object: a field added to the class has to be added here
    // and in operator==, or clones lose it and comparisons miss it.
    RCPtr<LLayoutDescriptor> copy(new LLayoutDescriptor);
    copy->mLayoutOrder = mLayoutOrder;
    copy->mTabStop = mTabStop;
    copy->mZOrder = mZOrder;
    copy->mClip = mClip;
    copy->mVisible = mVisible;
    copy->mEnabled = mEnabled;
    copy->mAxes[0] = mAxes[0];
    copy->mAxes[1] = mAxes[1];
    return copy;
}

bool LLayoutDescriptor::operator==(const LLayoutDescriptor& other) const
{
    // LayoutLimit's own operator calls two limits equal when they differ only in an unused name,
    // so the name is compared again.
    auto sameLimit = [](const LayoutLimit& a, const LayoutLimit& b) {
        return a == b && a.referenceName == b.referenceName;
    };
    for (int axis = 0; axis < 2; ++axis)
    {
        const LayoutAxis& a = mAxes[axis];
        const LayoutAxis& b = other.mAxes[axis];
        if (!(a.position == b.position) || a.position.referenceName != b.position.referenceName ||
            !(a.size == b.size) || a.size.referenceName != b.size.referenceName || !sameLimit(a.minimum, b.minimum) ||
            !sameLimit(a.maximum, b.maximum))
            return false;
    }
    return mLayoutOrder == other.mLayoutOrder && mTabStop == other.mTabStop && mZOrder == other.mZOrder &&
           mClip == other.mClip && mVisible == other.mVisible && mEnabled == other.mEnabled;
}

double RoundLayout(double value)
{
    // Negative zero takes the negative side as well and stays -0.0; 2.5 becomes 3 and -2.5 becomes
    // -3.
    return std::trunc(std::signbit(value) ? value - 0.5 : value + 0.5);
}
}
