#pragma once
// The rendering contexts of the OpenGL renderers, each known by the shared cell its renderer
// empties when it deletes the context. OpenGL names (textures) belong to the context they were
// made in: what made one finds that context here again to delete the name there, or learns
// that the context, and the name with it, is gone. Drawing thread.
#include "Platform/Gui/OpenGL.h"

#include <functional>
#include <memory>

namespace VX::GLContexts
{
// A renderer's context, from its creation until its deletion.
void Register(const std::shared_ptr<HGLRC>& cell);
void Unregister(HGLRC context);
// The cell of the current rendering context; empty when none is current or it is no
// renderer's.
std::weak_ptr<HGLRC> Current();
// Runs `action` with the cell's context current and then the previous context current again,
// its framebuffer bound as it was: false, without running it, when the context is gone or
// cannot be made current.
bool RunIn(const std::weak_ptr<HGLRC>& cell, const std::function<void()>& action);
}
