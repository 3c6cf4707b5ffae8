#pragma once
// The base of every control. So far only what the application frame holds of controls: a
// root window's root control and the controls a key event passes through are counted
// references to it, and the frame tells dialogs apart from other controls by their class.
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"

namespace VX
{
class LControl : public virtual LRefCountedObject
{};
}
