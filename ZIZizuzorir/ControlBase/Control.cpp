/*
 * Builds a control and answers questions by climbing the mParent links: root, window, visibility,
 * enabled state, edit target. Changes to the unclipped counts take the same way up. The window is
 * read from the top-most control alone. Looks and their weights are parallel arrays, which AddLook
 * fills up to the same length.
 */
#include "ZIZizuzorir/ControlBase/Control.h"

#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"

namespace VX
{
LControl::LControl(const RCPtr<LControl>& parent, const StringW& name)
    : mHandlers(new LNotificationHandler<LControl>(this)), mName(name),
      mConditionsParam(LConditionsParam::Create(0, 0, {})), mChildren(this)
{
    // No handle to the control may come and go before the parent's list holds it: that
    // would destroy it. SetParent makes none when the parent refuses the control.
    if (parent)
        SetParent(parent);
}

LControl::~LControl() = default;

void LControl::InitStringTable(const LControlDescriptor& descriptor)
{
    if (!descriptor.mStringTable)
        return;
    mStringTable = new LStringTable(descriptor.mStringTable->entries);
    mStringTable->locale = descriptor.mStringTable->locale;
}

// A notification that arrives before mCreated is set is dropped, not queued.
void LControl::ReceiveNotification(const RCPtr<LNotificationDistributor>& sender,
                                   const RCPtr<LNotification>& notification)
{
    if (mHandlers && mCreated)
        mHandlers->HandleNotification(sender, notification);
}

RCPtr<LControl> LControl::GetRootControl() const
{
    const LControl* top = this;
    while (top->mParent)
        top = top->mParent.Get();
    return RCPtr<LControl>(const_cast<LControl*>(top));
}

RCPtr<IControlWindow> LControl::GetControlWindow() const
{
    const LControl* top = this;
    while (top->mParent)
        top = top->mParent.Get();
    return top->mControlWindow;
}

bool LControl::IsDisplayed(int32_t mode) const
{
    for (const LControl* control = this; control; control = control->mParent.Get())
    {
        // A missing layout counts as hidden here, while IsEnabled takes it as enabled. The negated
        // comparisons also reject a NaN size.
        if (!control->mLayout || !control->mLayout->mVisible || !(control->mRect.width > 0) ||
            !(control->mRect.height > 0))
            return false;
        if (mode != 1)
            break;
    }
    return true;
}

bool LControl::IsEnabled(bool withAncestors) const
{
    for (const LControl* control = this; control; control = control->mParent.Get())
    {
        if (control->mLayout && !control->mLayout->mEnabled)
            return false;
        if (!withAncestors)
            break;
    }
    return true;
}

bool LControl::SetClipToParent(bool clip)
{
    if (!mLayout || mLayout->mClip == clip)
        return clip;
    // Both invalidations run while mClip is false, before it is set or after it is cleared, so
    // that the area outside the parent is repainted too.
    if (clip)
        InvalidateRect({0, 0, mRect.width, mRect.height}, /*clip*/ false);
    mLayout->mClip = clip;
    if (mParent)
    {
        // Clipping is the first key of the drawing order. The count changes from the parent up,
        // since mUnclippedCount covers descendants and not the control itself.
        mParent->mChildren.MarkChanged();
        if (clip)
            mParent->DecrementUnclippedCount();
        else
            mParent->IncrementUnclippedCount();
    }
    if (!clip)
        InvalidateRect({0, 0, mRect.width, mRect.height}, /*clip*/ false);
    return clip;
}

void LControl::IncrementUnclippedCount()
{
    for (LControl* control = this; control; control = control->mParent.Get())
        ++control->mUnclippedCount;
}

void LControl::DecrementUnclippedCount()
{
    for (LControl* control = this; control; control = control->mParent.Get())
        --control->mUnclippedCount;
}

int32_t LControl::AddLook(const RCPtr<IControlLook>& look)
{
    int32_t result = mLooks.Add(look);
    while (result >= 0 && mLookWeights.GetCount() < mLooks.GetCount())
        mLookWeights.Add(0.0f);
    return result;
}

// Weights 0, 0.3 and 0.7 give index 1, not the heaviest. The second pass serves a control whose
// looks still have the weight 0 that AddLook gave them.
RCPtr<IControlLook> LControl::GetCurrentLook() const
{
    for (uint32_t i = 0; i < mLooks.GetCount() && i < mLookWeights.GetCount(); ++i)
        if (*mLookWeights.GetAt(i) > 0 && *mLooks.GetAt(i))
            return *mLooks.GetAt(i);
    for (uint32_t i = 0; i < mLooks.GetCount(); ++i)
        if (*mLooks.GetAt(i))
            return *mLooks.GetAt(i);
    return nullptr;
}

KeyCode LControl::GetShortcutKey(const WCHAR* name) const
{
    Array<KeyCode> keys = mHotKeys.GetKeyCodes(name);
    return keys.GetCount() ? *keys.GetAt(0) : KeyCode();
}

RCPtr<LControl> LControl::GetEditTarget()
{
    if (IsEditTarget())
        return RCPtr<LControl>(this);
    return mParent ? mParent->GetEditTarget() : nullptr;
}

// GetEditTarget chooses by IsEditTarget, so a class that returns true there must override this as
// well.
HRESULT LControl::PerformEdit(int32_t)
{
    VX_THROW_LOGIC_ERROR("LControl::PerformEdit must be overridden");
}

RCPtr<LMenuItemUpdater> LControl::GetMenuItemUpdater()
{
    if (!mMenuItemUpdater)
    {
        mMenuItemUpdater = new LMenuItemUpdater(RCPtr<LControl>(this));
        // The updater's reference back to this control must count as internal, or it would pass
        // for an outside handle and keep the control alive.
        AddInternalReference();
    }
    return mMenuItemUpdater;
}
}
