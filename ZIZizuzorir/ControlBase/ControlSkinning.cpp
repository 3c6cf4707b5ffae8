// A control takes its layout, looks, font, text and children from its descriptor: once when it
// is created, and again on every skin change, when its run-time state (visibility, enabled
// state, text, window rectangle and the children that keep their names) carries over.
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/ControlCreator.h"
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/Look.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"

namespace VX
{
namespace
{
// One reference to the parent or its client area, in the position or size of either axis, is
// enough. Minimum and maximum are not looked at.
bool FollowsParent(const LLayoutDescriptor& layout)
{
    for (const LayoutAxis& axis : layout.mAxes)
        if (axis.position.reference == kPositionParent || axis.position.reference == kPositionClient ||
            axis.size.reference == kSizeParent || axis.size.reference == kSizeClient)
            return true;
    return false;
}

// Looks only at the limits: a minimum or maximum marked as named on either axis.
bool FollowsOthers(const LLayoutDescriptor& layout)
{
    for (const LayoutAxis& axis : layout.mAxes)
        if (axis.minimum.named || axis.maximum.named)
            return true;
    return false;
}
}

// A null descriptor is accepted and changes nothing. mCreated decides whether the control is being
// set up or is changing its skin.
HRESULT LControl::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    if (!descriptor)
        return S_OK;
    RCPtr<LControl> self(this); // re-attaching children may drop other handles
    if (mCreated)
        ReapplyDescriptor(descriptor);
    else
        ApplyFirstDescriptor(descriptor);
    return S_OK;
}

// The layout comes first because the steps after it read mLayout. The text follows the looks and
// font, and the rectangle is computed once all of these are in place.
void LControl::ApplyFirstDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    TakeLayout(descriptor);
    // A control that has a window and no parent is shown whatever its descriptor says.
    if (!mParent && mControlWindow)
        mLayout->mVisible = true;
    TakeLooksAndFont(*descriptor);

    StringW label;
    if (mStringTable)
        mStringTable->GetString(u"LABEL", label);
    UpdateText(label, /*autoSize*/ false);

    RCPtrArray<LControl> previous;
    // Called here for the unclipped count and the first layout; the list of children is not used
    // afterwards.
    DetachChildrenAndLayOut(previous);
    SetLookIndex(0);
    // The record starts from the control's state, so that the first change it reports is a
    // real one.
    if (mConditionsParam)
    {
        mConditionsParam->previous = mConditionsParam->current;
        mConditionsParam->current = GetConditions();
        mConditionsParam->point = mPressPoint;
    }
}

// Runs the skin change in a fixed order: what must outlast the old layout is read first, then
// layout, looks, font and text are replaced, then the children are detached, matched by name and
// attached again. The final layout, the condition check and PostInitialize come last, when the
// tree is whole again.
void LControl::ReapplyDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    bool keepVisible = true, keepEnabled = true;
    if (mLayout)
    {
        keepVisible = mLayout->mVisible;
        keepEnabled = mLayout->mEnabled;
        // Out of the ancestors' unclipped counts while the layout changes.
        SetClipToParent(true);
    }
    TakeLayout(descriptor);

    bool topLevel = !mParent && mControlWindow;
    if (topLevel)
    {
        mLayout->mVisible = keepVisible = true;
        // Must run before DetachChildrenAndLayOut, which empties mRect: the window's size is taken
        // from it.
        KeepWindowPlacement();
    }
    if (mLayout->mVisible != keepVisible)
    {
        mLayout->mVisible = keepVisible;
        SetVisible(!keepVisible);
    }
    if (mLayout->mEnabled != keepEnabled)
    {
        mLayout->mEnabled = keepEnabled;
        SetEnabled(!keepEnabled);
    }
    ApplyNotFocusableParam();
    TakeLooksAndFont(*descriptor);

    // The control's own text stays; the change reaches the new looks.
    UpdateText(mText, /*autoSize*/ false, /*force*/ true);

    RCPtrArray<LControl> previous;
    DetachChildrenAndLayOut(previous);
    // Held while the children come back one by one, so that the single layout below serves them
    // all.
    mLayoutSuspended = true;
    ReapplyChildren(descriptor, previous);
    mLayoutSuspended = false;
    // Without children, the layout made while detaching still holds.
    if (mChildren.GetCount() > 0)
        UpdateLayoutRect();
    CheckConditions();

    PostInitialize();
    mChildren.MarkChanged();
    // The placement kept above carried the window's screen rectangle through the change. From here
    // on the control simply fills the client area.
    if (topLevel)
        FillWindowClientArea();
}

// The control gets a clone, so that setters changing its layout do not alter the descriptor, which
// the next control made from it would read. The two flags are derived from the layout and must be
// renewed with it.
void LControl::TakeLayout(const RCPtr<LControlDescriptor>& descriptor)
{
    mDescriptor = descriptor;
    mLayout = descriptor->mLayout ? descriptor->mLayout->Clone() : RCPtr<LLayoutDescriptor>(new LLayoutDescriptor);
    mFollowsParent = FollowsParent(*mLayout);
    mFollowsOthers = FollowsOthers(*mLayout);
}

void LControl::TakeLooksAndFont(const LControlDescriptor& descriptor)
{
    const LFontDescriptor* font = descriptor.mFont.Get();
    // Read before the looks are made, because the horizontal overflow decides whether they wrap
    // their text.
    mTextOverflowX = font ? font->mXOverflow : kTextOverflowNotSet;
    mTextOverflowY = font ? font->mYOverflow : kTextOverflowNotSet;

    // The weights stay: the look shown carries over to the new skin.
    mLooks.SetCount(0);
    const RCPtr<LSkinDescriptor>& skin = descriptor.GetSkinDescriptor();
    if (skin && skin->GetLookDescriptors())
    {
        const LookDescriptorList& looks = *skin->GetLookDescriptors();
        for (uint32_t i = 0; i < looks.GetCount(); ++i)
        {
            const RCPtr<LLookDescriptor>& look = *looks.GetAt(i);
            // A null look descriptor still takes a slot, so that look indexes keep matching the
            // skin's list.
            AddLook(look ? RCPtr<IControlLook>(LLook::Create(look, mTextOverflowX == kTextOverflowWrap))
                         : RCPtr<IControlLook>());
        }
    }

    mFontInherits = descriptor.mFontInheritsFromParent;
    mFontSizeIsRelative = font && font->mSizeIsRelative;
    // Without a font descriptor the family is empty, the size 0 and the style -1.
    ApplyFont(font ? font->mFamily : StringW(), font ? font->mSize : 0, font ? font->mStyle : -1, mFontSizeIsRelative);
}

void LControl::DetachChildrenAndLayOut(RCPtrArray<LControl>& previous)
{
    // Enters the control in its parent's count again under the new layout. ReapplyDescriptor took
    // it out by clipping it to the parent before the old layout went.
    if (!mLayout->mClip && mParent)
        mParent->IncrementUnclippedCount();

    // Read before the children go, since the focus may leave with them; in that case this control
    // takes it.
    bool containedFocus = mContainsFocus;
    // The caller's list holds a handle to each child, which keeps them alive once mChildren lets
    // go.
    for (uint32_t i = 0; i < mChildren.GetCount(); ++i)
        previous.Add(mChildren.GetAt(i));
    mChildren.RemoveAll();
    if (containedFocus)
        SetFocus(true);

    mRect = {};
    UpdateLayoutRect();
}

// Both edges sit at offset 0 of the client area and both sizes are 1.0 of it plus 0. Only position
// and size are replaced; the layout's limits stay.
void LControl::FillWindowClientArea()
{
    LayoutPosition x = mLayout->mAxes[0].position, y = mLayout->mAxes[1].position;
    LayoutSize width = mLayout->mAxes[0].size, height = mLayout->mAxes[1].size;
    for (LayoutPosition* position : {&x, &y})
    {
        position->reference = kPositionClient;
        position->anchor = 0;
        position->relOffset = 0;
        position->absOffset = 0;
    }
    for (LayoutSize* size : {&width, &height})
    {
        size->reference = kSizeClient;
        size->relOffset = 1.0f;
        size->absOffset = 0;
    }
    SetPlacements(x, width, y, height);
    UpdateLayoutRect();
    InvalidateAll();
}

// Needs mControlWindow, which the caller has checked. The position comes from the window and the
// size from mRect, so a window at (100, 50) with a control of 400 by 300 gives absolute offsets
// 100, 50, 400 and 300 if nothing adjusts them.
void LControl::KeepWindowPlacement()
{
    RectT<int32_t> screen = mControlWindow->GetScreenRect();
    RectT<double> proposed{ToLimitedDouble(screen.x), ToLimitedDouble(screen.y), mRect.width, mRect.height};
    // The rectangle is passed to be adjusted in place. The window moves only on a result of 1,
    // while the placement below takes the rectangle in either case.
    if (AdjustWindowRect(proposed) == 1)
        mControlWindow->SetWindowRect(proposed.Round());
    LayoutPosition x = mLayout->mAxes[0].position, y = mLayout->mAxes[1].position;
    LayoutSize width = mLayout->mAxes[0].size, height = mLayout->mAxes[1].size;
    x.absOffset = proposed.x;
    y.absOffset = proposed.y;
    width.absOffset = proposed.width;
    height.absOffset = proposed.height;
    // With the relative parts at 0, the absolute offsets alone decide. The reference kinds of the
    // new layout stay.
    x.relOffset = y.relOffset = width.relOffset = height.relOffset = 0;
    SetPlacements(x, width, y, height);
}

// Follows the order of the new skin: each described child either takes over the first old child of
// its name or is created.
void LControl::ReapplyChildren(const RCPtr<LControlDescriptor>& descriptor, RCPtrArray<LControl>& previous)
{
    const RCPtr<LSkinDescriptor>& skin = descriptor->GetSkinDescriptor();
    if (skin && skin->GetSubControls())
    {
        const ControlDescriptorList& subControls = *skin->GetSubControls();
        for (uint32_t i = 0; i < subControls.GetCount(); ++i)
        {
            const RCPtr<LControlDescriptor>& subControl = *subControls.GetAt(i);
            if (!subControl)
                continue;
            StringW name = subControl->GetControlName();
            RCPtr<LControl> match;
            for (uint32_t j = 0; j < previous.GetCount() && !match; ++j)
                if ((*previous.GetAt(j))->GetName() == name)
                {
                    // The handle is copied before the entry is removed. Taking it off the list
                    // also means that a second description with the same name cannot claim the
                    // same child.
                    match = *previous.GetAt(j);
                    previous.RemoveItems(j, 1);
                }
            ApplyChildDescriptor(match, subControl);
        }
    }
    // A child the new skin does not have goes out of use unless this control kept it: left as
    // it was, it would stay among the window's idle clients, animating, until the window goes.
    for (uint32_t i = 0; i < previous.GetCount(); ++i)
    {
        const RCPtr<LControl>& child = *previous.GetAt(i);
        ApplyChildDescriptor(child, nullptr);
        // A child that nobody attached again has no parent, which marks it as unused.
        if (!child->GetParent())
            child->Close();
    }
}

// Child and descriptor together attach and re-skin the child, a descriptor alone creates one, a
// child alone gives S_FALSE and stays detached, and neither gives E_FAIL.
HRESULT LControl::ApplyChildDescriptor(const RCPtr<LControl>& child, const RCPtr<LControlDescriptor>& descriptor)
{
    if (child && descriptor)
    {
        // The parent is set first because the child's layout may refer to it. If attaching fails,
        // the descriptor is not applied and the failure is returned.
        HRESULT attached = child->SetParent(RCPtr<LControl>(this));
        if (attached >= 0)
            child->ApplyDescriptor(descriptor);
        return attached;
    }
    if (child)
        return S_FALSE;
    if (!descriptor)
        return E_FAIL;
    // Without a creator nothing is made, and the result is still S_OK.
    if (IControlCreator* factory = GetControlEnvironment().GetControlCreator())
        factory->CreateChildControl(descriptor, RCPtr<LControl>(this));
    return S_OK;
}
}
