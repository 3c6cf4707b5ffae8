/*
 * Maps each registered rendering context to a weak reference to its renderer's cell, so the map
 * keeps no cell alive. Code that makes a texture takes the current context's cell and keeps it;
 * later it runs an action with that context current, provided the cell still exists and still
 * holds a context.
 */
#include "ZIZizuzorir/Renderer/OpenGL/GLContexts.h"

#include <map>

namespace VX::GLContexts
{
namespace
{
std::map<HGLRC, std::weak_ptr<HGLRC>>& Known()
{
    static std::map<HGLRC, std::weak_ptr<HGLRC>> known;
    return known;
}
}

void Register(const std::shared_ptr<HGLRC>& cell)
{
    if (cell && *cell)
        Known()[*cell] = cell;
}

void Unregister(HGLRC context)
{
    Known().erase(context);
}

std::weak_ptr<HGLRC> Current()
{
    // With nothing current the key is null, which Register refuses to store, so the lookup misses.
    auto found = Known().find(wglGetCurrentContext());
    return found == Known().end() ? std::weak_ptr<HGLRC>() : found->second;
}

bool RunIn(const std::weak_ptr<HGLRC>& cell, const std::function<void()>& action)
{
    std::shared_ptr<HGLRC> context = cell.lock();
    if (!context || !*context)
        return false;
    HGLRC previous = wglGetCurrentContext();
    if (previous == *context)
    {
        action();
        return true;
    }
    // Read before the switch, since these queries answer for whichever context is current.
    HDC previousDC = wglGetCurrentDC();
    GLint framebuffer = 0;
    if (previous)
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    // No window of its own: the context draws into nothing while the action runs.
    if (!wglMakeCurrent(nullptr, *context))
        return false;
    action();
    wglMakeCurrent(previousDC, previous);
    if (previous)
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
    return true;
}
}
