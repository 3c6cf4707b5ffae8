// A control takes its layout, looks, font, text and children from its descriptor: once when it
// is created, and again on every skin change, when its run-time state (visibility, enabled
// state, text, window rectangle and the children that keep their names) carries over.
#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/ControlCreator.h"
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/Look.h"
#include "ZIZizuzorir/Controls/SkinDescriptor.h"

namespace VX
{
namespace
{
bool FollowsParent(const LLayoutDescriptor& layout)
{
    for (const LayoutAxis& axis : layout.mAxes)
        if (axis.position.reference == kPositionParent || axis.position.reference == kPositionClient ||
            axis.size.reference == kSizeParent || axis.size.reference == kSizeClient)
            return true;
    return false;
}

bool FollowsOthers(const LLayoutDescriptor& layout)
{
    for (const LayoutAxis& axis : layout.mAxes)
        if (axis.minimum.named || axis.maximum.named)
            return true;
    return false;
}
}

HRESULT LControl::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    if (!descriptor)
        return S_OK;
    RCPtr<LControl> self(this); // re-attaching children may drop other handles
    bool keepVisible = true, keepEnabled = true;
    if (mCreated && mLayout)
    {
        keepVisible = mLayout->mVisible;
        keepEnabled = mLayout->mEnabled;
        // Out of the ancestors' unclipped counts while the layout changes.
        SetClipToParent(true);
    }

    mDescriptor = descriptor;
    mLayout = descriptor->mLayout ? descriptor->mLayout->Clone() : RCPtr<LLayoutDescriptor>(new LLayoutDescriptor);
    mFollowsParent = FollowsParent(*mLayout);
    mFollowsOthers = FollowsOthers(*mLayout);

    bool topLevel = !mParent && mRootWindow;
    if (topLevel)
    {
        mLayout->mVisible = keepVisible = true;
        if (mCreated)
            KeepWindowPlacement();
    }

    if (mCreated)
    {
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
    }

    const LFontDescriptor* font = descriptor->mFont.Get();
    mTextOverflowX = font ? font->mXOverflow : kTextOverflowNotSet;
    mTextOverflowY = font ? font->mYOverflow : kTextOverflowNotSet;

    // The weights stay: the look shown carries over to the new skin.
    mLooks.SetCount(0);
    const RCPtr<LSkinDescriptor>& skin = descriptor->GetSkinDescriptor();
    if (skin && skin->GetLookDescriptors())
    {
        const LookDescriptorList& looks = *skin->GetLookDescriptors();
        for (uint32_t i = 0; i < looks.GetCount(); ++i)
        {
            const RCPtr<LLookDescriptor>& look = *looks.GetAt(i);
            AddLook(look ? RCPtr<IControlLook>(LLook::Create(look, mTextOverflowX == kTextOverflowWrap))
                         : RCPtr<IControlLook>());
        }
    }

    mFontInherits = descriptor->mFontInheritsFromParent;
    mFontSizeIsRelative = font && font->mSizeIsRelative;
    ApplyFont(font ? font->mFamily : StringW(), font ? font->mSize : 0, font ? font->mStyle : -1, mFontSizeIsRelative);

    if (!mCreated)
    {
        StringW label;
        if (mStringTable)
            mStringTable->GetString(u"LABEL", label);
        UpdateText(label, /*autoSize*/ false);
    }
    else
    {
        // The control's own text stays; the change reaches the new looks.
        StringW previous = mText;
        mText += StringW(u"~");
        UpdateText(previous, /*autoSize*/ false);
    }

    if (!mLayout->mClip && mParent)
        mParent->IncrementUnclippedCount();

    bool containedFocus = mContainsFocus;
    RCPtrArray<LControl> previous;
    for (uint32_t i = 0; i < mChildren.GetCount(); ++i)
        previous.Add(mChildren.GetAt(i));
    mChildren.RemoveAll();
    if (containedFocus)
        SetFocus(true);

    mRect = {};
    UpdateLayoutRect();

    if (mCreated)
    {
        mLayoutSuspended = true;
        ReapplyChildren(descriptor, previous);
        mLayoutSuspended = false;
        if (mChildren.GetCount() > 0)
            UpdateLayoutRect();
        CheckConditions();
    }
    else
    {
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

    if (mCreated)
    {
        PostInitialize();
        mChildren.MarkChanged();
        if (topLevel)
        {
            // The control fills its window's client area again.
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
    }
    return S_OK;
}

void LControl::KeepWindowPlacement()
{
    RectT<int32_t> screen = mRootWindow->GetScreenRect();
    RectT<double> proposed{ToLimitedDouble(screen.x), ToLimitedDouble(screen.y), mRect.width, mRect.height};
    if (AdjustWindowRect(proposed) == 1)
        mRootWindow->SetWindowRect(proposed.Round());
    LayoutPosition x = mLayout->mAxes[0].position, y = mLayout->mAxes[1].position;
    LayoutSize width = mLayout->mAxes[0].size, height = mLayout->mAxes[1].size;
    x.absOffset = proposed.x;
    y.absOffset = proposed.y;
    width.absOffset = proposed.width;
    height.absOffset = proposed.height;
    x.relOffset = y.relOffset = width.relOffset = height.relOffset = 0;
    SetPlacements(x, width, y, height);
}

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
                    match = *previous.GetAt(j);
                    previous.RemoveItems(j, 1);
                }
            ApplyChildDescriptor(match, subControl);
        }
    }
    for (uint32_t i = 0; i < previous.GetCount(); ++i)
        ApplyChildDescriptor(*previous.GetAt(i), nullptr);
}

HRESULT LControl::ApplyChildDescriptor(const RCPtr<LControl>& child, const RCPtr<LControlDescriptor>& descriptor)
{
    if (child && descriptor)
    {
        HRESULT attached = child->SetParent(RCPtr<LControl>(this));
        if (attached >= 0)
            child->ApplyDescriptor(descriptor);
        return attached;
    }
    if (child)
        return S_FALSE;
    if (!descriptor)
        return E_FAIL;
    if (IControlCreator* factory = GetControlEnvironment().GetControlCreator())
        factory->CreateChildControl(descriptor, RCPtr<LControl>(this));
    return S_OK;
}
}
