#pragma once
// What a root window and a parent deliver to a control besides notifications. So far the
// capture's end and a new size; the pointer, key, focus and drop events join it with the
// input handling.
#include "ZIZizuzorir/Utilities/Graphics/Geometry.h"

#include <cstdint>

namespace VX
{
class UITarget
{
public:
    // The control gives up the mouse capture.
    virtual void ReleaseCapture() = 0;
    // The native window's client area, or the parent, took a new size. 0.
    virtual int32_t WindowSized(PointT<int32_t> size) = 0;

protected:
    ~UITarget() = default;
};
}
