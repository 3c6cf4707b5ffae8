#pragma once
// `tolvar-skin render SOURCE CONTROL PNG`: a top-level control of the current skin of SOURCE
// (loaded as `dump` loads it), made through the framework's registered control types, drawn by
// the GDI+ renderer into an offscreen context of the control's size and written as a PNG file.
// No display is used.
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <string>
#include <vector>

namespace SkinTool
{
// 0; E_FAIL with the reason when the source does not load, the skin has no such control, a
// control of its tree is of a class the framework does not register (named), the control has
// no size or is larger than an image may be (the image decoder's bounds, checked before its
// pixels are allocated), memory runs out, or the file cannot be written. A picture drawn
// without an image a part names, which could not be read, is written all the same: `leftOut`
// gets a line for each such image, its path and why.
HRESULT RenderSkinControl(const VX::StringW& source, const VX::StringW& controlName, const std::string& pngPath,
                          std::string& error, std::vector<std::string>& leftOut);
}
