/*
 * Layers three optional overrides over a base look and resolves the two into what is drawn. The
 * drawn getters ask the override first and the base last, and GetDrawnBase takes those results
 * back to LLookDescriptorBase to get one registered look for them. The pending-look functions
 * share a single static slot: BeginPendingLook fills it, CommitPendingLook or ClearPendingLook
 * empties it. Until then Create, and Clone through it, hand out the shared empty look.
 */
#include "ZIZizuzorir/ControlBase/LookDescriptor.h"

namespace VX
{
namespace
{
RCPtr<LLookDescriptor>& PendingLook()
{
    static RCPtr<LLookDescriptor> pending;
    return pending;
}
}

RCPtr<LLookDescriptor> LLookDescriptor::Create(const RCPtr<LLookDescriptorBase>& base)
{
    // The base is checked first, so a null base gives null even while a definition is pending.
    if (!base)
        return nullptr;
    if (PendingLook())
        return GetEmptyLook();
    RCPtr<LLookDescriptor> look(new LLookDescriptor);
    look->mBase = base;
    return look;
}

RCPtr<LLookDescriptor> LLookDescriptor::BeginPendingLook(const RCPtr<LLookDescriptorBase>& base)
{
    // Built directly, since Create would give the empty look if the slot were still filled.
    RCPtr<LLookDescriptor> look(new LLookDescriptor);
    look->mBase = base;
    PendingLook() = look;
    return look;
}

const RCPtr<LLookDescriptor>& LLookDescriptor::GetPendingLook()
{
    return PendingLook();
}

HRESULT LLookDescriptor::CommitPendingLook()
{
    RCPtr<LLookDescriptor> look = PendingLook();
    if (!look)
        return E_FAIL;
    // A pending look without a base has nothing to register, yet the slot is emptied and the
    // result is 0.
    if (look->mBase)
        LLookDescriptorBase::InsertIntoRegistry(look->mBase);
    PendingLook() = nullptr;
    return 0;
}

void LLookDescriptor::ClearPendingLook()
{
    PendingLook() = nullptr;
}

const RCPtr<LLookDescriptor>& LLookDescriptor::GetEmptyLook()
{
    static const RCPtr<LLookDescriptor> empty(new LLookDescriptor);
    return empty;
}

RCPtr<LLookDescriptor> LLookDescriptor::Clone(bool basesOnly) const
{
    RCPtr<LLookDescriptor> copy = Create(mBase);
    // The empty look is one object shared by all callers, so setting parts on it would change it
    // for every one of them.
    if (copy && copy != GetEmptyLook() && !basesOnly)
        copy->SetParts(mClientPart, mNonClientList, mTextDescriptor);
    return copy;
}

void LLookDescriptor::GetBaseParts(RCPtr<LDockedPart>& clientPart, RCPtr<LNonClientList>& nonClientList,
                                   RCPtr<LLookTextDescriptor>& textDescriptor) const
{
    clientPart = mBase ? mBase->GetClientPart() : nullptr;
    nonClientList = mBase ? mBase->GetNonClientList() : nullptr;
    textDescriptor = mBase ? mBase->GetTextDescriptor() : nullptr;
}

HRESULT LLookDescriptor::SetParts(const RCPtr<LDockedPart>& clientPart, const RCPtr<LNonClientList>& nonClientList,
                                  const RCPtr<LLookTextDescriptor>& textDescriptor)
{
    mClientPart = clientPart;
    mNonClientList = nonClientList;
    mTextDescriptor = textDescriptor;
    return 0;
}

RCPtr<LDockedPart> LLookDescriptor::GetDrawnClientPart() const
{
    if (mClientPart)
        return mClientPart;
    return mBase ? mBase->GetClientPart() : nullptr;
}

RCPtr<LNonClientList> LLookDescriptor::GetDrawnNonClientList() const
{
    // "None" is recognised by object identity: any other list, even one without parts, is returned
    // as it is and hides the base's.
    if (mNonClientList)
        return mNonClientList == LNonClientList::GetEmpty() ? nullptr : mNonClientList;
    return mBase ? mBase->GetNonClientList() : nullptr;
}

RCPtr<LLookTextDescriptor> LLookDescriptor::GetDrawnTextDescriptor() const
{
    if (mTextDescriptor)
        return mTextDescriptor == LLookTextDescriptor::GetNoText() ? nullptr : mTextDescriptor;
    return mBase ? mBase->GetTextDescriptor() : nullptr;
}

RCPtr<LLookDescriptorBase> LLookDescriptor::GetDrawnBase() const
{
    if (!HasOverrides())
        return mBase;
    // An override of "none" has become null here, so it matches a base that lacks the same part.
    const RCPtr<LDockedPart> clientPart = GetDrawnClientPart();
    const RCPtr<LNonClientList> nonClientList = GetDrawnNonClientList();
    const RCPtr<LLookTextDescriptor> text = LLookDescriptorBase::WithoutFont(GetDrawnTextDescriptor());
    // Overrides that draw as the base keep its name: the registry may hold other looks of the
    // same values, under other names.
    if (mBase && mBase->DrawsAs(clientPart, nonClientList, text))
        return mBase;
    return LLookDescriptorBase::FindOrCreate(clientPart, nonClientList, text);
}

StringW LLookDescriptor::ToString() const
{
    return mBase ? mBase->ToString() : StringW();
}
}
