// Files dragged onto the window: a control that does not take them leaves the question and the
// drop to its parent, so that a container takes what lands on any of its parts.
#include "ZIZizuzorir/ControlBase/Control.h"

namespace VX
{
bool LControl::CanDrop(const RCPtr<DragData>& names)
{
    return mParent && mParent->CanDrop(names);
}

int32_t LControl::Drop(const RCPtr<DragData>& names)
{
    return mParent ? mParent->Drop(names) : 1;
}
}
