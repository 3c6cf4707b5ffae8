// The XML skins document's controls: application skins and their controls with layouts, fonts
// and create parameters, the skins of control classes, font substitutions per language, and
// look lists.
#include "ZIZizuzorir/ControlBase/XmlSkinStorageBackend.h"

#include "ZIZizuzorir/ControlBase/SkinLimits.h"

#include <algorithm>

namespace VX
{
using namespace XmlSkin;

namespace
{
// How a layout attribute names what it is relative to.
void ReadPosition(const Attributes& attributes, const char16_t* name, LayoutPosition& position)
{
    const StringW* value = Find(attributes, name);
    if (!value)
        return;
    if (*value == u"Parent" || *value == u"Screen")
        position.reference = kPositionParent;
    else if (*value == u"Client" || *value == u"Active Window")
        position.reference = kPositionClient;
    else
    {
        // No word is an error here: "OK" makes a sibling reference named OK, and whether such a
        // control exists is not checked at this point.
        position.reference = kPositionSibling;
        position.referenceName = *value;
    }
}

// Works like ReadPosition, with "Self" as a further word. The fixed words are tested first, so a
// sibling bearing one of them as its name cannot be referred to.
void ReadSize(const Attributes& attributes, const char16_t* name, LayoutSize& size)
{
    const StringW* value = Find(attributes, name);
    if (!value)
        return;
    if (*value == u"Parent" || *value == u"Screen")
        size.reference = kSizeParent;
    else if (*value == u"Client" || *value == u"Active Window")
        size.reference = kSizeClient;
    else if (*value == u"Self")
        size.reference = kSizeSelf;
    else
    {
        size.reference = kSizeSibling;
        size.referenceName = *value;
    }
}

// "Self" is the control itself; any other text names a control ("Children": its children).
void ReadLimit(const Attributes& attributes, const char16_t* name, LayoutLimit& limit)
{
    const StringW* value = Find(attributes, name);
    if (!value)
        return;
    limit.named = !(*value == u"Self");
    // The name is cleared for "Self", so that named and referenceName agree.
    limit.referenceName = limit.named ? *value : StringW();
}

// Goes through a 32-bit integer although the target is a double: "12.7" stores 12, and a number
// past the integer range raises.
void ReadAbsolute(const Attributes& attributes, const char16_t* name, double& value)
{
    int32_t decimal = 0;
    if (ReadDecimal(attributes, name, decimal))
        value = decimal;
}

// The attribute names of one axis, "X..." or "Y...".
struct AxisNames
{
    // The rows of kAxisNames fill these by position, so a new member needs its text at the same
    // place in both rows.
    const char16_t *anchor, *docked, *position, *positionRel, *positionAbs, *size, *sizeRel, *sizeAbs, *min, *minRel,
        *minAbs, *max, *maxRel, *maxAbs;
};

// Row 0 is X and row 1 is Y, matching the index ReadLayout uses for mAxes.
const AxisNames kAxisNames[2] = {
    {u"XPlacementAnchor", u"XIsDocked", u"XPositionToControl", u"XPositionRel", u"XPositionAbs", u"XSizeToControl",
     u"XSizeRel", u"XSizeAbs", u"XMinSizeToControl", u"XMinSizeRel", u"XMinSizeAbs", u"XMaxSizeToControl",
     u"XMaxSizeRel", u"XMaxSizeAbs"},
    {u"YPlacementAnchor", u"YIsDocked", u"YPositionToControl", u"YPositionRel", u"YPositionAbs", u"YSizeToControl",
     u"YSizeRel", u"YSizeAbs", u"YMinSizeToControl", u"YMinSizeRel", u"YMinSizeAbs", u"YMaxSizeToControl",
     u"YMaxSizeRel", u"YMaxSizeAbs"},
};

// Fills a new layout. The readers leave a field alone when its attribute is absent, so what the
// constructor set stays in force.
RCPtr<LLayoutDescriptor> ReadLayout(const Attributes& attributes, bool inClassSkin)
{
    RCPtr<LLayoutDescriptor> layout(new LLayoutDescriptor);
    ReadFlag(attributes, u"ClipToParent", layout->mClip);
    ReadDecimal(attributes, u"Z_Order", layout->mZOrder);
    // Tab stops and visibility belong to the controls of a class's skin, not to an
    // application skin's own.
    if (inClassSkin)
        ReadDecimal(attributes, u"TabStop", layout->mTabStop);
    ReadInteger(attributes, u"LayoutOrder", layout->mLayoutOrder);
    if (inClassSkin)
        ReadFlag(attributes, u"IsVisible", layout->mVisible);
    for (int axis = 0; axis < 2; ++axis)
        ReadReal(attributes, kAxisNames[axis].anchor, layout->mAxes[axis].position.anchor);
    for (int axis = 0; axis < 2; ++axis)
        ReadFlag(attributes, kAxisNames[axis].docked, layout->mAxes[axis].position.docked);
    for (int axis = 0; axis < 2; ++axis)
    {
        LayoutPosition& position = layout->mAxes[axis].position;
        ReadPosition(attributes, kAxisNames[axis].position, position);
        ReadReal(attributes, kAxisNames[axis].positionRel, position.relOffset);
        ReadAbsolute(attributes, kAxisNames[axis].positionAbs, position.absOffset);
    }
    for (int axis = 0; axis < 2; ++axis)
    {
        LayoutSize& size = layout->mAxes[axis].size;
        ReadSize(attributes, kAxisNames[axis].size, size);
        ReadReal(attributes, kAxisNames[axis].sizeRel, size.relOffset);
        ReadAbsolute(attributes, kAxisNames[axis].sizeAbs, size.absOffset);
    }
    for (bool maximum : {false, true})
    {
        for (int axis = 0; axis < 2; ++axis)
        {
            const AxisNames& names = kAxisNames[axis];
            LayoutLimit& limit = maximum ? layout->mAxes[axis].maximum : layout->mAxes[axis].minimum;
            ReadLimit(attributes, maximum ? names.max : names.min, limit);
            ReadReal(attributes, maximum ? names.maxRel : names.minRel, limit.relOffset);
            ReadAbsolute(attributes, maximum ? names.maxAbs : names.minAbs, limit.absOffset);
        }
    }
    return layout;
}

// "Clip", "Expand" and, where allowed, "Wrap"; other text leaves the overflow as it was.
void ReadOverflow(const Attributes& attributes, const char16_t* name, bool wrapAllowed, int32_t& overflow)
{
    const StringW* value = Find(attributes, name);
    if (!value)
        return;
    if (*value == u"Clip")
        overflow = kTextOverflowClip;
    else if (*value == u"Expand")
        overflow = kTextOverflowExpand;
    else if (wrapAllowed && *value == u"Wrap")
        overflow = kTextOverflowWrap;
}

// Creates the font on first use. The control keeps it, and later calls reach the same font as long
// as mFont is not replaced.
LFontDescriptor& FontOf(LControlDescriptor& control)
{
    if (!control.mFont)
        control.mFont = LFontDescriptor::Create();
    return *control.mFont;
}

[[noreturn]] void RaiseBadSubControl()
{
    VX_THROW_RUNTIME_ERROR("Bad Subcontrol Element");
}
}

// Serves two cases, told apart by mCurrentControl. With none, the element opens an application
// skin and a control is made to carry it. With one, the skin goes to that control, and the font
// values StartSubControl set aside are applied. Without a Name the element is ignored.
void XmlSkinStorageBackend::StartSkin(const Attributes& attributes)
{
    StringW skinName;
    if (!ReadString(attributes, u"Name", skinName))
        return;
    StringW className = mCurrentControl ? mCurrentControl->GetClassName() : StringW();
    // Made before the branch below can set mCurrentControl, so an application skin gets an empty
    // class name and a null identifier.
    RCPtr<LSkinDescriptor> skin(
        new LSkinDescriptor(skinName, className, mCurrentControl ? mCurrentControl->GetIdentifier() : nullptr));
    if (!mCurrentControl)
    {
        // An application skin: a control of no class and no name holding the skin's controls.
        LControlDescriptor::Create(StringW(), StringW(), nullptr, mCurrentControl);
        // EndSkin uses this index to tell the end of the application skin from the ends of the
        // skins nested in it.
        mAppSkinIndex = static_cast<int32_t>(mControlDescriptors.Add(mCurrentControl));
        LFontDescriptor& font = FontOf(*mCurrentControl);
        ReadString(attributes, u"FontName", font.mFamily);
        ReadReal(attributes, u"FontSize", font.mSize);
        ReadInteger(attributes, u"FontStyle", font.mStyle);
        // Substitutions hold for one application skin only.
        mFontXLat.clear();
    }
    else
    {
        LFontDescriptor& font = FontOf(*mCurrentControl);
        // Looked up once, without following chains: with A to B and B to C, a pending A becomes B.
        // Only FontXLat elements already read can take part.
        auto substitute = mFontXLat.find(mPendingFontName);
        font.mFamily = substitute != mFontXLat.end() ? substitute->second : mPendingFontName;
        font.mSize = mPendingFontSize;
        font.mStyle = mPendingFontStyle;
        font.mSizeIsRelative = mPendingFontSizeRelative;
        mCurrentControl->mFontInheritsFromParent = mPendingFontInherits;
        StringW lookList;
        if (ReadString(attributes, u"LookList", lookList))
        {
            // The list must have been read earlier in the document; an unknown name is passed over
            // without an error.
            auto found = mLookLists.find(lookList);
            if (found != mLookLists.end())
                skin->SetLookDescriptors(found->second);
        }
    }
    // By now mCurrentControl is set in both cases. StartSubControl refuses children until this
    // skin is attached.
    mCurrentControl->SetSkinDescriptor(skin);
}

// Only the end of the application skin clears the current control, which makes the next Skin
// element open a new one. The end of a sub-control's skin changes nothing, as EndSubControl brings
// the parent back.
void XmlSkinStorageBackend::EndSkin()
{
    // A negative index turns into a very large unsigned number and fails the bound test, so GetAt
    // is not reached with it.
    if (mCurrentControl && static_cast<uint32_t>(mAppSkinIndex) < mControlDescriptors.GetCount() &&
        *mControlDescriptors.GetAt(static_cast<uint32_t>(mAppSkinIndex)) == mCurrentControl)
        mCurrentControl = nullptr;
}

void XmlSkinStorageBackend::StartFontXLat(const Attributes& attributes)
{
    if (!mFontLocale || *mFontLocale != mLanguage)
        return;
    StringW name, substitute;
    ReadString(attributes, u"Name", name);
    ReadString(attributes, u"XLat", substitute);
    // emplace keeps the first substitute given for a name.
    mFontXLat.emplace(name, substitute);
    // The application skin's font was set in StartSkin, before the FontXLat elements inside it
    // could be read, so it is corrected here. Sub-controls get their substitute in StartSkin.
    if (mCurrentControl && mCurrentControl->mFont && mCurrentControl->mFont->mFamily == name)
        mCurrentControl->mFont->mFamily = substitute;
}

// Makes a child of the current control and keeps it current until EndSubControl. Its layout is
// read at once, while the font's name, size, style and inheritance wait in the mPending fields for
// the child's own Skin element.
void XmlSkinStorageBackend::StartSubControl(const Attributes& attributes)
{
    StringW className, name;
    if (!ReadString(attributes, u"Class", className) || !ReadString(attributes, u"Name", name))
        RaiseBadSubControl();
    // A control is placed in its parent's skin: outside a skin, or before the parent's own
    // Skin element, there is none to place it in.
    if (!mCurrentControl || !mCurrentControl->GetSkinDescriptor())
        RaiseBadSubControl();
    // The stack count here is the number of sub-controls still open around the new one. Both
    // limits are tested before the child is created.
    if (mControlStack.GetCount() >= SkinLimits::kMaxNesting)
        ThrowRuntimeError("sub-controls nested deeper than " + std::to_string(SkinLimits::kMaxNesting) + " levels");
    if (++mControlCount > SkinLimits::kMaxControls)
        ThrowRuntimeError("more than " + std::to_string(SkinLimits::kMaxControls) + " controls");
    RCPtr<LControlDescriptor> child;
    if (LControlDescriptor::Create(className, name, mCurrentControl.Get(), child) < 0 || !child)
        RaiseBadSubControl();
    mCurrentControl->AddSubControl(child.Get());
    // The parent is pushed before mCurrentControl is overwritten, or EndSubControl could not
    // return to it.
    mControlStack.Add(mCurrentControl);
    mCurrentControl = child;

    child->mLayout = ReadLayout(attributes, !child->GetSkinClassName().IsEmpty());

    LFontDescriptor& font = FontOf(*child);
    ReadString(attributes, u"TextDecoration", font.mSecondName);
    ReadOverflow(attributes, u"TextOverflowXType", true, font.mXOverflow);
    ReadOverflow(attributes, u"TextOverflowYType", false, font.mYOverflow);
    // The pending fields are shared by all sub-controls, and a reader leaves them alone when the
    // attribute is absent. Each is therefore given a default, or one control would take over font
    // values of the control before it.
    mPendingFontInherits = false;
    ReadFlag(attributes, u"FontInheritsFromParent", mPendingFontInherits);
    mPendingFontSizeRelative = false;
    ReadFlag(attributes, u"FontSizeIsRelative", mPendingFontSizeRelative);
    mPendingFontName = StringW();
    ReadString(attributes, u"FontName", mPendingFontName);
    // A missing FontSize also cancels FontSizeIsRelative, even when that attribute says True.
    if (!ReadReal(attributes, u"FontSize", mPendingFontSize))
    {
        mPendingFontSize = 0;
        mPendingFontSizeRelative = false;
    }
    mPendingFontStyle = -1;
    ReadInteger(attributes, u"FontStyle", mPendingFontStyle);
}

// Sorts the children of the closing control, whose layouts have all been read by now, and then
// makes its parent current again.
void XmlSkinStorageBackend::EndSubControl()
{
    if (mCurrentControl && mCurrentControl->GetSkinDescriptor())
    {
        ControlDescriptorList& subControls = *mCurrentControl->GetSkinDescriptor()->GetSubControls();
        // The sort is stable, so children that compare equal keep the order of the document.
        if (subControls.GetCount() >= 2)
            std::stable_sort(subControls.GetData(), subControls.GetData() + subControls.GetCount(),
                             [](const RCPtr<LControlDescriptor>& a, const RCPtr<LControlDescriptor>& b) {
                                 return LControlDescriptor::SubControlLess(a.Get(), b.Get());
                             });
    }
    uint32_t count = mControlStack.GetCount();
    // With an empty stack, count - 1 would wrap around, so the current control is simply cleared.
    if (count == 0)
    {
        mCurrentControl = nullptr;
        return;
    }
    mControlStack.RemoveItem(count - 1, mCurrentControl);
}

void XmlSkinStorageBackend::StartCreateParam(const Attributes& attributes)
{
    if (!ReadString(attributes, u"ID", mCurrentId))
        return;
    mCreateParamType = StringW();
    ReadString(attributes, u"Type", mCreateParamType);
    // Drops text gathered earlier, so that the value starts with this element's own.
    mText.clear();
    mInCreateParam = true;
}

void XmlSkinStorageBackend::EndCreateParam()
{
    // The whole text, however many pieces the parser delivered it in; the first parameter of a
    // name stays.
    int32_t typeCode = 0;
    StringW text = TakeText();
    // The tests run left to right: ParseTypeName fills typeCode before AddParam uses it. An
    // unknown type name or an empty text drops the parameter without an error.
    if (mInCreateParam && mCreateParams && !text.IsEmpty() &&
        LCreateParamTable::ParseTypeName(mCreateParamType, typeCode) >= 0 &&
        mCreateParams->GetParams().count(mCurrentId) == 0)
        mCreateParams->AddParam(mCurrentId.GetString(), text, typeCode);
    mInCreateParam = false;
}

// Opens a list under its name, or takes the one already known, and gives it to the current
// control's skin. Outside a control the list is only kept, for a LookList attribute to name later.
void XmlSkinStorageBackend::StartLookList(const Attributes& attributes)
{
    StringW name;
    int32_t count = 0;
    if (!ReadString(attributes, u"Name", name) || !ReadInteger(attributes, u"NumLooks", count))
        return;
    if (count < 0)
        return;
    // Tested before the list is made, because the count comes from the document and sets the
    // list's size. Negative counts have already returned, so the cast keeps the value.
    if (static_cast<uint32_t>(count) > SkinLimits::kMaxLookListEntries)
        ThrowRuntimeError("look list " + std::string(name.ToNarrow().GetString()) + " of " + std::to_string(count) +
                          " looks: more than " + std::to_string(SkinLimits::kMaxLookListEntries));
    // The calls below use the skin descriptor without a test of their own.
    if (mCurrentControl && !mCurrentControl->GetSkinDescriptor())
        RaiseBadSubControl();
    auto known = mLookLists.find(name);
    if (known == mLookLists.end())
    {
        mCurrentLookList = LookDescriptorList::Create(static_cast<uint32_t>(count), static_cast<uint32_t>(count));
        mLookLists.emplace(name, mCurrentLookList);
        if (mCurrentControl)
            mCurrentControl->GetSkinDescriptor()->SetLookDescriptors(mCurrentLookList);
        return;
    }
    if (mCurrentControl)
        mCurrentControl->GetSkinDescriptor()->SetLookDescriptors(known->second);
    // The first list of a name wins: with no current list, StartLookListEntry ignores the entries
    // of the repeat. A list A of 3 looks followed by an A of 5 stays the list of 3.
    mCurrentLookList = nullptr;
}

// Each entry goes to the slot of its Index, so entries may come in any order, and a later one
// replaces an earlier one at the same index.
void XmlSkinStorageBackend::StartLookListEntry(const Attributes& attributes)
{
    StringW name;
    int32_t index = 0;
    if (!mCurrentLookList || !ReadString(attributes, u"Name", name) || !ReadDecimal(attributes, u"Index", index))
        return;
    // In a list of 3, indexes 0 to 2 are taken and 3 is ignored without an error.
    if (index < 0 || static_cast<uint32_t>(index) >= mCurrentLookList->GetCount())
        return;
    // Looks must be read before the lists that use them: a name not known yet leaves the slot as
    // it was.
    auto look = mLooks.find(name);
    if (look != mLooks.end())
        *mCurrentLookList->GetAt(static_cast<uint32_t>(index)) = look->second;
}
}
