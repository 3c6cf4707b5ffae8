// The names the skin editor lists a control's looks by.
#include "ZIZizuzorir/ControlBase/Control.h"

namespace VX
{
StringW LControl::GetLookName(uint32_t index) const
{
    return StringW::Format(index < GetLookCount() ? u"Look Index %02u:" : u"Undefined Look Index %02u:", index);
}
}
