#pragma once
// VX::CGLPolygon: fills a polygon by handing its points to one GLU tessellator that every
// instance shares (made by the first instance, kept for the process), which emits triangles
// straight to OpenGL with the odd winding rule. Self-intersections that need new vertices are
// left unfilled. Not reentrant; drawing thread, rendering context current.
#include "ZIZizuzorir/Utilities/Graphics/Polyline.h"

namespace VX
{
class CGLPolygon
{
public:
    CGLPolygon();
    // Nothing for fewer than three points.
    void Fill(const PolylineT<float>& polyline);
};
}
