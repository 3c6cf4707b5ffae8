#pragma once
// Where a control lies: for each axis a position, a size and a minimum and maximum size, each
// relative to a reference (the parent, its client area, the control itself, a named sibling,
// or for limits the control's children) plus a relative and an absolute offset.
//
// Relative offsets and anchors are single-precision; absolute offsets and every computed
// coordinate are doubles. The anchor is the fraction of the control's size that lies before its
// position: 0 puts the position at the near edge, 0.5 at the centre, 1 at the far edge.
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/Utilities/Graphics/Geometry.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
// Position references.
enum : int32_t
{
    kPositionParent = 0,
    kPositionClient = 1,
    kPositionSibling = 2,
};
// Size references.
enum : int32_t
{
    kSizeParent = 0,
    kSizeClient = 1,
    kSizeSelf = 2,
    kSizeSibling = 3,
};

struct LayoutPosition
{
    float anchor = 0;
    int32_t reference = kPositionClient;
    StringW referenceName;
    float relOffset = 0;
    double absOffset = 0;
    bool docked = false;

    // The name counts only for a sibling reference.
    friend bool operator==(const LayoutPosition& a, const LayoutPosition& b);
};

struct LayoutSize
{
    int32_t reference = kSizeSelf;
    StringW referenceName;
    float relOffset = 0;
    double absOffset = 0;

    // The name counts only for a sibling reference.
    friend bool operator==(const LayoutSize& a, const LayoutSize& b);
};

// A minimum or maximum: not named, the absolute offset is the limit; named, the extent of the
// control's children ("Children") or of one child of that name.
struct LayoutLimit
{
    bool named = false;
    StringW referenceName;
    float relOffset = 0;
    double absOffset = 0;

    // The name counts only when named.
    friend bool operator==(const LayoutLimit& a, const LayoutLimit& b);
};

// The reference name of a limit that follows all of a control's children.
extern const WCHAR kChildrenReference[];

struct LayoutAxis
{
    LayoutPosition position;
    LayoutSize size;
    LayoutLimit minimum;
    LayoutLimit maximum;
};

class LLayoutDescriptor : public virtual LRefCountedObject
{
public:
    // At the client origin, 16 by 40 pixels, clipped, visible and enabled.
    LLayoutDescriptor();

    RCPtr<LLayoutDescriptor> Clone() const;
    // Every field, names included whatever the reference.
    bool operator==(const LLayoutDescriptor& other) const;

    int32_t mLayoutOrder = 0;
    int32_t mTabStop = 0; // negative: not focusable
    int32_t mZOrder = 0;
    bool mClip = true; // false: may draw outside the parent
    bool mVisible = true;
    bool mEnabled = true;
    LayoutAxis mAxes[2]; // x, y; the docked flags live in the positions
};

// Half away from zero, as through a 64-bit integer; a value past that range (a skin's offsets
// and factors multiply) stays as it is, never converted out of range.
double RoundLayout(double value);
}
