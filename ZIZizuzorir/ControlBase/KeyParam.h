#pragma once
// A key event as it travels through the windows and controls: the key, the flag that keeps
// focus moves inside the current container, and the controls that have passed it on, in
// order. Hot keys hand a copy of the event that fired them to their notification.
#include "ZIZizuzorir/Application/KeyCode.h"
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"

namespace VX
{
class LKeyParam : public virtual LRefCountedObject
{
public:
    explicit LKeyParam(const KeyCode& key, bool stayInside = true) : key(key), stayInside(stayInside) {}

    // The key's text form.
    StringW ToString() const override { return KeyCode::ToString(key); }

    KeyCode key;
    bool stayInside;
    RCPtrArray<LControl> visited; // the controls that passed the key on, the last the latest
};
}
