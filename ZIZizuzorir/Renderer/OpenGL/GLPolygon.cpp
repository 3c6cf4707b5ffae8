/*
 * Turns a polyline into one contour for a GLU tessellator whose callbacks are OpenGL's own
 * functions, so triangles are drawn as they are produced. The first constructor call sets the
 * tessellator up; Fill copies the points into a shared array and feeds them through. Tessellator
 * and array serve every instance, so one fill must end before another begins.
 */
#include "ZIZizuzorir/Renderer/OpenGL/GLPolygon.h"

#include "Platform/Gui/OpenGL.h"

#include <vector>

namespace VX
{
namespace
{
using TessCallback = void (*)();

GLUtesselator*& SharedTessellator()
{
    static GLUtesselator* tessellator = nullptr;
    return tessellator;
}

// Three doubles a point; the tessellator keeps their addresses until the polygon ends, so the
// array only grows, never while a polygon is under way.
std::vector<GLdouble>& SharedCoordinates()
{
    static auto* coordinates = new std::vector<GLdouble>;
    return *coordinates;
}
}

CGLPolygon::CGLPolygon()
{
    GLUtesselator*& tessellator = SharedTessellator();
    if (tessellator)
        return;
    tessellator = gluNewTess();
    // All points lie at z 0, so the normal is given instead of being worked out by GLU from the
    // points.
    gluTessNormal(tessellator, 0, 0, 1);
    gluTessProperty(tessellator, GLU_TESS_TOLERANCE, 1.0);
    gluTessCallback(tessellator, GLU_TESS_BEGIN, reinterpret_cast<TessCallback>(&glBegin));
    gluTessCallback(tessellator, GLU_TESS_VERTEX, reinterpret_cast<TessCallback>(&glVertex3dv));
    gluTessCallback(tessellator, GLU_TESS_END, reinterpret_cast<TessCallback>(&glEnd));
}

void CGLPolygon::Fill(const PolylineT<float>& polyline)
{
    GLUtesselator* tessellator = SharedTessellator();
    uint32_t count = polyline.GetCount();
    if (!tessellator || count < 3)
        return;
    std::vector<GLdouble>& coordinates = SharedCoordinates();
    // Five points need 15 doubles; a triangle filled afterwards uses the first nine.
    if (coordinates.size() < size_t(count) * 3)
        coordinates.resize(size_t(count) * 3, 0.0);
    gluTessProperty(tessellator, GLU_TESS_BOUNDARY_ONLY, GL_FALSE);
    gluTessBeginPolygon(tessellator, nullptr);
    gluTessBeginContour(tessellator);
    for (uint32_t i = 0; i < count; ++i)
    {
        GLdouble* point = &coordinates[size_t(i) * 3];
        point[0] = polyline.GetPoint(i).x;
        point[1] = polyline.GetPoint(i).y;
        point[2] = 0;
        // The first pointer is the position, the second is what the vertex callback receives, here
        // glVertex3dv.
        gluTessVertex(tessellator, point, point);
    }
    gluTessEndContour(tessellator);
    gluTessEndPolygon(tessellator);
}
}
