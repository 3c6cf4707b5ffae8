#pragma once
// The fonts the control edit dialog shows an edited font over: the font the control's own one
// falls back to (the system font for a run-time control, the skin's font over it for a
// descriptor) and its parent's font. A run-time control tells its fonts itself; a descriptor
// has them resolved along the path of its owners.
#include "ZIZizuzorir/ControlBase/FontDescriptor.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

namespace VX
{
class LApplicationDescriptor;
class LControl;

struct InheritedFonts
{
    RCPtr<LFontDescriptor> base;   // the system font, or the skin's font over it
    RCPtr<LFontDescriptor> parent; // the parent's font
};

// Family, size and style of the control's font; a default descriptor when it has none.
RCPtr<LFontDescriptor> FontFromControl(const LControl& control);
// Family, size and style of the desktop's font, whatever skin is current; nothing set when it
// cannot be read.
RCPtr<LFontDescriptor> SystemFontDescriptor();
// The system font, and the parent's font (the system font without a parent).
InheritedFonts InheritedFontsForControl(const LControl& control);
// The path names the application skin (its full name, the last such skin of the description),
// then the owners from the top down. The base is the skin's font resolved against the system
// font; the parent is that resolved in turn against the font of each owner along the path (the
// skin's font when a name of the path is not found). Both null when no skin has the path's
// first name.
InheritedFonts InheritedFontsForPath(const LApplicationDescriptor& application, const StringArrayT& path);
}
