#pragma once
// `tolvar-skin render SOURCE CONTROL PNG`: a top-level control of the current skin of SOURCE
// (loaded as `dump` loads it), made through the framework's registered control types, drawn by
// the GDI+ renderer into an offscreen context of the control's size and written as a PNG file.
// No display is used.
#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/Renderer/Gdi/GDIRenderer.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <string>
#include <vector>

namespace SkinTool
{
// Draws the window's tree into an offscreen context of the renderer of width by height pixels
// (within the image decoder's bounds) and reads it back as straight 0xAARRGGBB, row by row: 0;
// E_FAIL when no such context could be made.
HRESULT DrawOffscreen(const VX::RCPtr<VX::LGDIRenderer>& renderer, const VX::RCPtr<VX::LRootWindow>& window,
                      int32_t width, int32_t height, std::vector<uint32_t>& pixels);

// 0; E_FAIL with the reason when the source does not load, the skin has no such control, a
// control of its tree is of a class the framework does not register (named), the control has
// no size or is larger than an image may be (the image decoder's bounds, checked before its
// pixels are allocated), memory runs out, or the file cannot be written. A picture drawn
// without an image a part names, which could not be read, is written all the same: `leftOut`
// gets a line for each such image, its path and why. The skin files the load passed over, as
// they could not be read (a control then drawn from its stand-in), go to `passedOver`.
HRESULT RenderSkinControl(const VX::StringW& source, const VX::StringW& controlName, const std::string& pngPath,
                          std::string& error, std::vector<std::string>& leftOut, std::vector<std::string>& passedOver);
}
