#pragma once
// VX::LFileDropper ("Framework.FileDropper") and VX::LDropper ("Framework.Dropper"): drag tokens.
// A press of the left button on one starts moving it with the pointer at once, on both axes and
// without bounds; when the drag ends it hides and leaves its parent on the next idle step. It
// never takes the keyboard focus. The file dropper carries a text, the dropper an object; who
// fills and reads them is up to their owners.
#include "ZIZizuzorir/ControlBase/Control.h"

namespace VX
{
// What both tokens do; `Cargo` is what one carries.
template <class Cargo>
class LDragToken : public LControl
{
public:
    using LControl::LControl;

    // Removed from the parent; a token without a parent only hides.
    void EndDrag() override
    {
        LControl::EndDrag();
        RCPtr<LControl> self(this);
        if (mParent)
            mParent->RemoveChildDeferred(self);
        else
            SetVisible(false);
    }
    // The press starts the drag: the token follows the pointer with no minimum distance.
    void UpdateConditions(const RCPtr<LConditionsParam>& record) override
    {
        if ((record->current & kLeftPressed) && !(record->previous & kLeftPressed))
        {
            SetDragMode(1, 3);
            SetDragThreshold(0);
        }
    }
    void PostInitialize() override
    {
        SetNotFocusable(true);
        SetVisible(true);
    }

    const Cargo& GetCargo() const { return mCargo; }
    void SetCargo(const Cargo& cargo) { mCargo = cargo; }

private:
    Cargo mCargo{};
};

class LFileDropper : public LDragToken<StringW>
{
public:
    using LDragToken::LDragToken;
};

class LDropper : public LDragToken<RCPtr<LRefCountedObject>>
{
public:
    using LDragToken::LDragToken;
};
}
