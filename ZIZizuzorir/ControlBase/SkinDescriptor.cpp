/*
 * Creates, copies and looks up the skins of control classes. The constructor enters each
 * descriptor in one process-wide list, which the look-ups walk from the front, and
 * ReleaseInternalReferences takes it out again. Look-ups by identifier compare addresses, so they
 * depend on LSkinIdentifier::FindOrCreate returning one object for equal names. Nothing here
 * locks, so the list and the shared sub-control lists need a single thread.
 */
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"

#include <algorithm>
#include <climits>

namespace VX
{
namespace
{
RegisteredList<LSkinDescriptor>& Registered()
{
    // Built on the first call, so a descriptor made during the start-up of another source file
    // still finds the list ready.
    static RegisteredList<LSkinDescriptor> list;
    return list;
}
}

// The sub-control list is never null: it is created here, and SetSubControlList refuses null. The
// other methods dereference it unchecked on that ground. The looks, in contrast, stay null until
// they are set. Mind the order of the names: the skin comes first here, the class first in
// FindOrCreate.
LSkinDescriptor::LSkinDescriptor(const StringW& skinName, const StringW& className,
                                 const RCPtr<LControlIdentifier>& controlIdentifier)
    : mSkinIdentifier(LSkinIdentifier::FindOrCreate(className, skinName)), mControlIdentifier(controlIdentifier),
      mSubControls(ControlDescriptorList::Create(0, 0))
{
    Registered().Append(this);
}

RCPtr<LSkinDescriptor> LSkinDescriptor::Create(const StringW& skinName, const StringW& className,
                                               const StringW& ownerClassName, const StringW& ownerSkinName,
                                               const StringW& ownerControlName)
{
    RCPtr<LControlIdentifier> owner;
    // The skin name alone decides whether there is an owner. The owner's class may be empty, as it
    // is for a control placed directly in an application skin.
    if (!ownerSkinName.IsEmpty())
        owner = LControlIdentifier::FindOrCreate(ownerClassName, ownerSkinName, ownerControlName);
    return RCPtr<LSkinDescriptor>(new LSkinDescriptor(skinName, className, owner));
}

RCPtr<LSkinDescriptor> LSkinDescriptor::Clone(const StringW& skinName, bool basesOnly) const
{
    RCPtr<LSkinDescriptor> copy(new LSkinDescriptor(skinName.IsEmpty() ? mSkinIdentifier->GetSkinName() : skinName,
                                                    mSkinIdentifier->GetClassName(), mControlIdentifier));
    if (mLooks)
    {
        RCPtr<LookDescriptorList> looks = LookDescriptorList::Create(0, mLooks->GetCount());
        for (uint32_t i = 0; i < mLooks->GetCount(); ++i)
        {
            const RCPtr<LLookDescriptor>& look = *mLooks->GetAt(i);
            // An empty entry is copied as an empty entry, because a look is known by its position
            // and skipping one would shift all that follow.
            looks->Add(look ? look->Clone(basesOnly) : nullptr);
        }
        copy->mLooks = looks;
    }
    // Replaces the empty list from the constructor with the very list of this skin. A later
    // SetSubControls on the copy therefore changes the original too, while SetSubControlList parts
    // the two.
    copy->mSubControls = mSubControls;
    copy->mStoredExternally = mStoredExternally;
    copy->mFileName = mFileName;
    copy->mUnreadFile = mUnreadFile;
    return copy;
}

RCPtr<LSkinDescriptor> LSkinDescriptor::FindAndClone(const StringW& className, const StringW& skinName)
{
    // The temporary identifier lives until the end of this statement, so the bare pointer stays
    // valid throughout the search.
    RCPtr<LSkinDescriptor> registered = FindByIdentifier(LSkinIdentifier::FindOrCreate(className, skinName).Get());
    return registered ? registered->Clone(StringW(), true) : nullptr;
}

RCPtr<LSkinDescriptor> LSkinDescriptor::FindByIdentifier(const LSkinIdentifier* identifier)
{
    const RegisteredList<LSkinDescriptor>& list = Registered();
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        if (list.GetAt(i)->mSkinIdentifier.Get() == identifier)
            return RCPtr<LSkinDescriptor>(list.GetAt(i));
    return nullptr;
}

int32_t LSkinDescriptor::GetSkinNamesOfClass(const StringW& className, StringArrayT& names)
{
    names.Clear();
    const RegisteredList<LSkinDescriptor>& list = Registered();
    for (uint32_t i = 0; i < list.GetCount(); ++i)
    {
        const LSkinIdentifier& identifier = *list.GetAt(i)->mSkinIdentifier;
        if (!(identifier.GetClassName() == className.GetString()))
            continue;
        int32_t index = names.FindInsertIndex(identifier.GetSkinName());
        // The list stays sorted, so a repeat can only stand just before the insert position. With
        // "Large" held, another "Large" gets index 1, meets its equal at 0 and is dropped;
        // "Medium" also gets 1 and is inserted; "Big" gets 0 and needs no comparison.
        if (index == 0 || !(*names.GetAt(static_cast<uint32_t>(index - 1)) == identifier.GetSkinName().GetString()))
            names.InsertAt(static_cast<uint32_t>(index), identifier.GetSkinName());
    }
    return static_cast<int32_t>(names.GetCount());
}

HRESULT LSkinDescriptor::SetSkinIdentifier(const RCPtr<LSkinIdentifier>& identifier)
{
    // Refused because the look-ups and Clone dereference the identifier of every registered skin
    // without a check.
    if (!identifier)
        return E_INVALIDARG;
    mSkinIdentifier = identifier;
    return 0;
}

HRESULT LSkinDescriptor::SetIdentifier(const RCPtr<LControlIdentifier>& identifier)
{
    // A skin may start without an owner, but once it has one, this cannot take it away again.
    if (!identifier)
        return E_INVALIDARG;
    mControlIdentifier = identifier;
    return 0;
}

void LSkinDescriptor::SetLookDescriptors(const RCPtr<LookDescriptorList>& looks)
{
    mLooks = looks;
}

HRESULT LSkinDescriptor::CopyLooksFrom(const RCPtr<LookDescriptorList>& looks)
{
    if (!looks)
        return E_INVALIDARG;
    const uint32_t count = mLooks ? mLooks->GetCount() : 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        LLookDescriptor* look = mLooks->GetAt(i)->Get();
        if (!look)
            continue;
        // With three looks here and two in `looks`, looks 0 and 1 take the parts of their
        // counterparts and look 2 is emptied. The number of looks here never changes, so further
        // entries of `looks` are ignored.
        const LLookDescriptor* source = i < looks->GetCount() ? looks->GetAt(i)->Get() : nullptr;
        if (source)
            look->SetParts(source->mClientPart, source->mNonClientList, source->mTextDescriptor);
        else
            look->SetParts(nullptr, nullptr, nullptr);
    }
    return 0;
}

HRESULT LSkinDescriptor::SetSubControlList(const RCPtr<ControlDescriptorList>& subControls)
{
    if (!subControls)
        return E_INVALIDARG;
    mSubControls = subControls;
    return 0;
}

void LSkinDescriptor::SetSubControls(const ControlDescriptorList& other)
{
    // `other` may be this very list or hold its only holders: take its items first.
    RCPtrArray<LControlDescriptor> items(other);
    mSubControls->Clear();
    mSubControls->Append(items);
}

int32_t LSkinDescriptor::FindSubControlIndex(const StringW& controlName) const
{
    // Runs from the end so that the last of equal names wins. Entries are dereferenced unchecked,
    // so the list must hold no null control.
    for (uint32_t i = mSubControls->GetCount(); i-- > 0;)
        if (mSubControls->GetAt(i)->Get()->GetControlName() == controlName.GetString())
            return static_cast<int32_t>(i);
    return -1;
}

HRESULT LSkinDescriptor::GetMaxOrders(int32_t& layoutOrder, int32_t& tabOrder, int32_t& zOrder) const
{
    bool any = false;
    // Starting at INT_MIN lets negative orders count: layout orders -5 and -2 give -2, where a
    // start at 0 would hide them.
    layoutOrder = tabOrder = zOrder = INT_MIN;
    for (uint32_t i = 0; i < mSubControls->GetCount(); ++i)
    {
        const LLayoutDescriptor* layout = mSubControls->GetAt(i)->Get()->mLayout.Get();
        if (!layout)
            continue;
        any = true;
        layoutOrder = std::max(layoutOrder, layout->mLayoutOrder);
        tabOrder = std::max(tabOrder, layout->mTabStop);
        zOrder = std::max(zOrder, layout->mZOrder);
    }
    if (!any)
        layoutOrder = zOrder = 0;
    // Also turns the INT_MIN left when no sub-control has a layout into 0, which is why the branch
    // above sets only the other two. Tab stops that are all -1 give 0 as well.
    tabOrder = std::max(tabOrder, 0);
    return 0;
}

HRESULT LSkinDescriptor::ReleaseInternalReferences()
{
    return Registered().Leave(this);
}

const RegisteredList<LSkinDescriptor>& LSkinDescriptor::GetRegistered()
{
    return Registered();
}

namespace SkinUtils
{
int32_t GetSkinNames(const StringW& className, StringArrayT& names)
{
    return LSkinDescriptor::GetSkinNamesOfClass(className, names);
}
}
}
