/*
 * Builds, identifies, compares and edits control descriptors, and keeps each one in a process-wide
 * list from its constructor on. Two skins matter to a descriptor: its identifier names the skin it
 * sits in, while its skin descriptor is the skin it uses and owns the list of its sub-controls.
 * New children take their identity from the parent's class and the skin the parent uses, so a
 * parent needs its skin descriptor first. Identity edits go through SetIdentifier, which keeps the
 * identifier and the skin descriptor in step. The sub-control list has to stay in SubControlLess
 * order, because insertion searches it by halves.
 */
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"

#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/AppSkin.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"

#include <algorithm>

namespace VX
{
namespace
{
RegisteredList<LControlDescriptor>& Registered()
{
    // Built on first use, so a descriptor constructed during static initialization elsewhere still
    // finds the list ready.
    static RegisteredList<LControlDescriptor> list;
    return list;
}

// Makes a new font object on each call, so freshly constructed descriptors do not share one; Clone
// later replaces its copy's font with the source's.
RCPtr<LFontDescriptor> DefaultFont()
{
    RCPtr<LFontDescriptor> font = LFontDescriptor::Create();
    font->mXOverflow = kTextOverflowClip;
    font->mYOverflow = kTextOverflowClip;
    return font;
}

// An empty skin name means the control is not placed in a skin, hence the null identifier. The
// application skin constructor does not pass through here.
RCPtr<LControlIdentifier> IdentifierIn(const StringW& skinClassName, const StringW& skinName,
                                       const StringW& controlName)
{
    return skinName.IsEmpty() ? nullptr : LControlIdentifier::FindOrCreate(skinClassName, skinName, controlName);
}

// The name of the skin a control uses; false when it uses none.
bool UsedSkinName(const LControlDescriptor& control, StringW& skinName)
{
    // Reads the skin descriptor, not the identifier: the identifier would give the skin that holds
    // the control. On false, skinName keeps its former value.
    const RCPtr<LSkinDescriptor>& skin = control.GetSkinDescriptor();
    if (!skin)
        return false;
    skinName = skin->GetSkinIdentifier()->GetSkinName();
    return true;
}

template <class T>
bool BothNullOr(const T* a, const T* b, bool (*equal)(const T&, const T&))
{
    // With at least one side null, the pointers are equal only when both are null, so equal is not
    // called with a null object.
    if (!a || !b)
        return a == b;
    return equal(*a, *b);
}

bool SameCreateParams(const LCreateParamTable& a, const LCreateParamTable& b)
{
    return a.GetParams() == b.GetParams();
}

bool SameStringTables(const LStringTable& a, const LStringTable& b)
{
    return a.Compare(&b) == 0;
}

bool SameLayouts(const LLayoutDescriptor& a, const LLayoutDescriptor& b)
{
    return a == b;
}

bool SameFonts(const LFontDescriptor& a, const LFontDescriptor& b)
{
    return a == &b;
}

// The same length and at each position both null or both over the same base look.
bool SameLooks(const LookDescriptorList* a, const LookDescriptorList* b)
{
    // A null list counts as an empty one, so null and a list of length 0 match.
    uint32_t count = a ? a->GetCount() : 0;
    if (count != (b ? b->GetCount() : 0))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const LLookDescriptor* first = a->GetAt(i)->Get();
        const LLookDescriptor* second = b->GetAt(i)->Get();
        // If either entry is null, they differ unless both are. Otherwise only the bases are
        // compared, by object, so differing overrides on the same base still count as the same
        // look.
        if (!first || !second ? first != second : first->mBase.Get() != second->mBase.Get())
            return false;
    }
    return true;
}

// The same objects in the same order.
bool SameSubControls(const ControlDescriptorList* a, const ControlDescriptorList* b)
{
    uint32_t count = a ? a->GetCount() : 0;
    if (count != (b ? b->GetCount() : 0))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (a->GetAt(i)->Get() != b->GetAt(i)->Get())
            return false;
    return true;
}

bool SameSkins(const LSkinDescriptor* a, const LSkinDescriptor* b)
{
    if (!a || !b)
        return a == b;
    // Interned: the same skin is the same identifier object.
    return a->GetSkinIdentifier() == b->GetSkinIdentifier() &&
           SameLooks(a->GetLookDescriptors().Get(), b->GetLookDescriptors().Get()) &&
           SameSubControls(a->GetSubControls().Get(), b->GetSubControls().Get());
}
}

// The other constructors delegate here, so a descriptor is registered exactly once, after its
// members are initialized.
LControlDescriptor::LControlDescriptor(const StringW& className, const RCPtr<LControlIdentifier>& identifier)
    : mFont(DefaultFont()), mIdentifier(identifier), mClassName(className)
{
    Registered().Append(this);
}

LControlDescriptor::LControlDescriptor(const StringW& className, const StringW& controlName,
                                       const StringW& skinClassName, const StringW& skinName)
    : LControlDescriptor(className, IdentifierIn(skinClassName, skinName, controlName))
{
}

LControlDescriptor::LControlDescriptor(const StringW& className, const StringW& controlName, const LAppSkin& appSkin)
    : LControlDescriptor(className,
                         LControlIdentifier::FindOrCreate(StringW(), appSkin.GetName().GetFullName(), controlName))
{
}

LControlDescriptor::~LControlDescriptor() = default;

HRESULT LControlDescriptor::Create(const StringW& className, const StringW& controlName,
                                   const LControlDescriptor* parent, RCPtr<LControlDescriptor>& out)
{
    // Cleared first, so the early return leaves null in out.
    out = nullptr;
    StringW skinClassName, skinName;
    if (parent)
    {
        if (!UsedSkinName(*parent, skinName))
            return E_INVALIDARG;
        // For a parent of class "List" using skin "Dark", control name "thumb" gives the identity
        // ("List", "Dark", "thumb"). Without a parent both strings stay empty and the descriptor
        // gets no identifier.
        skinClassName = parent->mClassName;
    }
    out = new LControlDescriptor(className, controlName, skinClassName, skinName);
    return 0;
}

RCPtr<LControlDescriptor> LControlDescriptor::CreateInAppSkin(const StringW& className, const StringW& controlName,
                                                              const LAppSkin& appSkin)
{
    return RCPtr<LControlDescriptor>(new LControlDescriptor(className, controlName, appSkin));
}

// The constructor gives the clone its own registration and identifier, then the members are filled
// in directly. A source without an identifier has an empty skin name, so its clone has none
// either, whatever new name is passed. The create function is not carried over and starts as null.
RCPtr<LControlDescriptor> LControlDescriptor::Clone(const StringW& newControlName) const
{
    // A control of an application skin is named by the skin's display name, which is the
    // identifier's skin name, so one constructor serves both kinds.
    RCPtr<LControlDescriptor> clone(new LControlDescriptor(
        mClassName, newControlName.IsEmpty() ? GetControlName() : newControlName, GetSkinClassName(), GetSkinName()));
    if (mSkinDescriptor)
    {
        clone->mSkinDescriptor = mSkinDescriptor->Clone(StringW(), false);
        // Without an identifier to pass on, the cloned skin descriptor is left as its own Clone
        // made it.
        if (clone->mIdentifier)
            clone->mSkinDescriptor->SetIdentifier(clone->mIdentifier);
    }
    clone->mLayout = mLayout;
    clone->mCreateParams = mCreateParams;
    clone->mStringTable = mStringTable;
    clone->mSpare = mSpare;
    clone->mFont = mFont;
    clone->mFontInheritsFromParent = mFontInheritsFromParent;
    return clone;
}

HRESULT LControlDescriptor::SetLayoutDescriptor(const RCPtr<LLayoutDescriptor>& layout)
{
    if (!layout)
        return E_INVALIDARG;
    // Compares contents, not objects: for an equal layout the present object stays, along with any
    // sharing of it between clones.
    if (mLayout && *mLayout == *layout)
        return 1;
    mLayout = layout;
    return 0;
}

bool LControlDescriptor::operator==(const LControlDescriptor& other) const
{
    // Interned: the same identity is the same identifier object.
    return mIdentifier == other.mIdentifier && SameSkins(mSkinDescriptor.Get(), other.mSkinDescriptor.Get()) &&
           BothNullOr<LLayoutDescriptor>(mLayout.Get(), other.mLayout.Get(), SameLayouts) &&
           BothNullOr<LCreateParamTable>(mCreateParams.Get(), other.mCreateParams.Get(), SameCreateParams) &&
           BothNullOr<LStringTable>(mStringTable.Get(), other.mStringTable.Get(), SameStringTables) &&
           BothNullOr<LFontDescriptor>(mFont.Get(), other.mFont.Get(), SameFonts) &&
           mFontInheritsFromParent == other.mFontInheritsFromParent;
}

// Must remain a strict ordering, since both lower_bound and stable_sort rely on it. Two controls
// without a layout are equivalent, neither being less. Layout order 2 precedes 5 whatever the
// names; at equal orders "a" precedes "b".
bool LControlDescriptor::SubControlLess(const LControlDescriptor* a, const LControlDescriptor* b)
{
    if (!a->mLayout || !b->mLayout)
        return a->mLayout && !b->mLayout;
    if (a->mLayout->mLayoutOrder != b->mLayout->mLayoutOrder)
        return a->mLayout->mLayoutOrder < b->mLayout->mLayoutOrder;
    return a->GetControlName() < b->GetControlName();
}

// The pointer is borrowed from the skin descriptor, so it must not be kept across a change of skin
// or of its list.
LRCPtrArray<LControlDescriptor>* LControlDescriptor::SubControls() const
{
    return mSkinDescriptor ? mSkinDescriptor->GetSubControls().Get() : nullptr;
}

// Expects the list to be sorted already. The result is an index, or a negative error code such as
// E_FAIL.
int32_t LControlDescriptor::InsertSubControl(LControlDescriptor* child)
{
    ControlDescriptorList* list = SubControls();
    if (!list)
        return E_FAIL;
    uint32_t index = list->GetCount();
    if (child->mLayout)
    {
        const RCPtr<LControlDescriptor>* first = list->GetData();
        auto less = [](const RCPtr<LControlDescriptor>& entry, const LControlDescriptor* value) {
            return SubControlLess(entry.Get(), value);
        };
        // Finds the first entry not less than the child. With entries (10, "x"), (20, "a"), (20,
        // "c"), a child (20, "b") goes to index 2. A child equal in order and name goes before the
        // existing one.
        index = static_cast<uint32_t>(std::lower_bound(first, first + list->GetCount(), child, less) - first);
    }
    return list->InsertAt(index, RCPtr<LControlDescriptor>(child));
}

// Inserts the object itself and leaves its identifier as it is; AddSubControlCopy is the one that
// re-identifies.
int32_t LControlDescriptor::AddSubControl(LControlDescriptor* child)
{
    return child ? InsertSubControl(child) : E_INVALIDARG;
}

int32_t LControlDescriptor::AddSubControlCopy(const LControlDescriptor* child)
{
    if (!child)
        return E_INVALIDARG;
    StringW skinName;
    if (!UsedSkinName(*this, skinName))
        return E_FAIL;
    RCPtr<LControlDescriptor> copy = child->Clone(StringW());
    // Identified before insertion, because the sort reads the control name from the identifier.
    copy->SetIdentifier(LControlIdentifier::FindOrCreate(mClassName, skinName, child->GetControlName()));
    return InsertSubControl(copy.Get());
}

int32_t LControlDescriptor::RemoveSubControl(uint32_t index, RCPtr<LControlDescriptor>& out)
{
    ControlDescriptorList* list = SubControls();
    return list ? list->RemoveItem(index, out) : E_FAIL;
}

HRESULT LControlDescriptor::SetSubControlOrder(const StringW& name, int32_t layoutOrder, int32_t tabOrder,
                                               int32_t zOrder)
{
    int32_t index = mSkinDescriptor ? mSkinDescriptor->FindSubControlIndex(name) : -1;
    if (index < 0)
        return E_FAIL;
    ControlDescriptorList* list = SubControls();
    LLayoutDescriptor* layout = list->GetAt(static_cast<uint32_t>(index))->Get()->mLayout.Get();
    if (!layout)
        return E_FAIL;
    // The layout object may be shared with clones of this sub-control, which then see the new
    // orders too, while only the list here is sorted again.
    layout->mLayoutOrder = layoutOrder;
    layout->mTabStop = tabOrder;
    layout->mZOrder = zOrder;
    RCPtr<LControlDescriptor>* first = list->GetData();
    // Only the layout order and name decide the place; the tab and z orders do not. Layout orders
    // 1, 2, 3 with the first set to 5 become 2, 3, 5. The stable sort keeps entries without a
    // layout in their present sequence.
    std::stable_sort(first, first + list->GetCount(),
                     [](const RCPtr<LControlDescriptor>& a, const RCPtr<LControlDescriptor>& b) {
                         return SubControlLess(a.Get(), b.Get());
                     });
    return 0;
}

// A sub-control list holding this descriptor is not sorted again here, though its order depends on
// the control name.
HRESULT LControlDescriptor::SetIdentifier(const RCPtr<LControlIdentifier>& identifier)
{
    if (!identifier)
        return E_INVALIDARG;
    mIdentifier = identifier;
    if (mSkinDescriptor)
        mSkinDescriptor->SetIdentifier(identifier);
    return 0;
}

// Changes only the identity: the parent's sub-control list is not touched, and adding the control
// to it is a separate step. The empty name is tested first, so it gives 1 even for a parent that
// uses no skin.
HRESULT LControlDescriptor::AttachToParent(const StringW& controlName, const LControlDescriptor& parent)
{
    if (controlName.IsEmpty())
        return 1;
    StringW skinName;
    if (!UsedSkinName(parent, skinName))
        return E_INVALIDARG;
    return SetIdentifier(LControlIdentifier::FindOrCreate(parent.mClassName, skinName, controlName));
}

HRESULT LControlDescriptor::AttachToSkin(const LAppSkin& appSkin)
{
    // The control name comes from the present identifier, so it is read before that identifier is
    // replaced.
    return SetIdentifier(
        LControlIdentifier::FindOrCreate(StringW(), appSkin.GetName().GetFullName(), GetControlName()));
}

HRESULT LControlDescriptor::SetSkinDescriptor(const RCPtr<LSkinDescriptor>& skin)
{
    if (!skin)
        return E_INVALIDARG;
    const StringW& skinClassName = skin->GetSkinIdentifier()->GetClassName();
    if (!(mClassName == skinClassName.GetString()))
        mClassName = skinClassName;

    const ControlDescriptorList& subControls = *skin->GetSubControls();
    // The first sub-control stands for the whole list: its identifier tells which skin the list
    // was made for.
    const LControlIdentifier* firstIdentifier =
        subControls.GetCount() > 0 ? subControls.GetAt(0)->Get()->mIdentifier.Get() : nullptr;
    // Without a current skin, or with an empty list, this is false and the list is not rebuilt. A
    // first sub-control without an identifier counts as foreign.
    bool otherSubControls =
        mSkinDescriptor && subControls.GetCount() > 0 &&
        (!firstIdentifier || firstIdentifier->GetSkinIdentifier() != mSkinDescriptor->GetSkinIdentifier());
    if (otherSubControls)
    {
        // Re-skinning: the sub-controls are copied and identified under this control's class and
        // skin; the given skin keeps its own list.
        RCPtr<LSkinDescriptor> copy = skin->Clone(StringW(), false);
        // A new list receives the copies, so the given skin's entries are neither carried over nor
        // mixed with them.
        copy->SetSubControlList(ControlDescriptorList::Create(0, 0));
        if (mIdentifier)
            copy->SetIdentifier(mIdentifier);
        // Must come before the loop, since AddSubControlCopy reads the skin name and the list from
        // mSkinDescriptor.
        mSkinDescriptor = copy;
        for (uint32_t i = 0; i < subControls.GetCount(); ++i)
            AddSubControlCopy(subControls.GetAt(i)->Get());
    }
    else if (mIdentifier && mIdentifier != skin->GetControlIdentifier())
    {
        // Re-identifying the given object itself would change it for its other holders, so a clone
        // takes this control's identifier.
        RCPtr<LSkinDescriptor> copy = skin->Clone(StringW(), false);
        copy->SetIdentifier(mIdentifier);
        mSkinDescriptor = copy;
    }
    else
    {
        // No copy is needed here, so the control shares the given skin object with its other
        // holders.
        mSkinDescriptor = skin;
    }
    return 0;
}

HRESULT LControlDescriptor::SetStringTableLocale(int32_t languageId)
{
    if (mStringTable)
        mStringTable->locale = languageId;
    // Goes one level down only; deeper sub-controls keep their language. A table shared with
    // clones changes for them as well.
    if (const ControlDescriptorList* list = SubControls())
        for (uint32_t i = 0; i < list->GetCount(); ++i)
            if (const RCPtr<LStringTable>& table = list->GetAt(i)->Get()->mStringTable)
                table->locale = languageId;
    return 0;
}

HRESULT LControlDescriptor::SetClassName(const StringW& className)
{
    if (className.IsEmpty())
        return E_INVALIDARG;
    if (mClassName == className.GetString())
        return 1;
    mClassName = className;
    // The cached function creates controls of the former class, so it must be looked up again.
    mCreateFunction = nullptr;
    if (mSkinDescriptor)
    {
        // The skin name is kept and only the class changes: ("Button", "Dark") becomes ("Toggle",
        // "Dark") for the new class "Toggle".
        RCPtr<LSkinIdentifier> skinIdentifier =
            LSkinIdentifier::FindOrCreate(className, mSkinDescriptor->GetSkinIdentifier()->GetSkinName());
        mClassName = skinIdentifier->GetClassName();
        mSkinDescriptor->SetSkinIdentifier(skinIdentifier);
    }
    return 0;
}

HRESULT LControlDescriptor::SetName(const StringW& controlName)
{
    if (controlName.IsEmpty())
        return E_INVALIDARG;
    // Without an identifier there is no skin to rename the control in.
    if (!mIdentifier)
        return E_FAIL;
    if (mIdentifier->GetControlName() == controlName.GetString())
        return 1;
    const RCPtr<LSkinIdentifier>& skin = mIdentifier->GetSkinIdentifier();
    // The skin parts come from the identifier, so the control stays in the skin that holds it,
    // whichever skin it uses.
    return SetIdentifier(LControlIdentifier::FindOrCreate(skin->GetClassName(), skin->GetSkinName(), controlName));
}

// Returned by value, as the empty string for a missing identifier is a temporary.
StringW LControlDescriptor::GetSkinClassName() const
{
    return mIdentifier ? mIdentifier->GetSkinIdentifier()->GetClassName() : StringW();
}

StringW LControlDescriptor::GetSkinName() const
{
    return mIdentifier ? mIdentifier->GetSkinIdentifier()->GetSkinName() : StringW();
}

StringW LControlDescriptor::GetControlName() const
{
    return mIdentifier ? mIdentifier->GetControlName() : StringW();
}

// Takes the descriptor out of the process-wide list that the constructor put it in.
HRESULT LControlDescriptor::ReleaseInternalReferences()
{
    return Registered().Leave(this);
}

const RegisteredList<LControlDescriptor>& LControlDescriptor::GetRegistered()
{
    return Registered();
}
}
