/*
 * Compares looks part by part and hands the registry operations to one process-wide SkinRegistry.
 * IsEquivalent judges the parts alone, IsLess sorts by the parts and then the name, and
 * IsLessOrSame joins the two into the ordering test offered to the registry. They have to agree:
 * parts that IsEquivalent calls alike must tie in IsLess, or equivalent looks would no longer sit
 * side by side. FindOrCreate and RegisterNamed build a candidate look first and leave it to the
 * registry which look to answer with.
 */
#include "ZIZizuzorir/ControlBase/LookDescriptorBase.h"

#include "ZIZizuzorir/ControlBase/SkinRegistry.h"

namespace VX
{
namespace
{
SkinRegistry<LLookDescriptorBase>& Registry()
{
    // Built on the first call, so other static objects can use it during their own start-up.
    static SkinRegistry<LLookDescriptorBase> registry;
    return registry;
}

// -1 when a sorts before b, 0 when they are the same, 1 otherwise; none sorts first.
template <class T, class Less, class Same>
int Order(const T* a, const T* b, Less less, Same same)
{
    // With a null on either side the pointers settle it: both null give 0, only a set gives 1,
    // only b set gives -1. The two callbacks therefore get real objects.
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    if (less(a, b))
        return -1;
    return same(a, b) ? 0 : 1;
}
}

LLookDescriptorBase::LLookDescriptorBase(const StringW& name, const RCPtr<LDockedPart>& clientPart,
                                         const RCPtr<LNonClientList>& nonClientList,
                                         const RCPtr<LLookTextDescriptor>& textDescriptor)
    : mName(name), mClientPart(clientPart), mNonClientList(nonClientList), mTextDescriptor(textDescriptor)
{
}

LLookDescriptorBase::~LLookDescriptorBase() = default;

RCPtr<LLookDescriptorBase> LLookDescriptorBase::FindByName(const StringW& name, bool askStorage)
{
    return Registry().FindByName(name, askStorage, &ISkinStorage::GetLookDescriptor);
}

RCPtr<LLookDescriptorBase> LLookDescriptorBase::FindOrCreate(const RCPtr<LDockedPart>& clientPart,
                                                             const RCPtr<LNonClientList>& nonClientList,
                                                             const RCPtr<LLookTextDescriptor>& textDescriptor)
{
    if (!clientPart)
        return nullptr;
    // The new look serves as the search key; its empty name plays no part in equivalence.
    return Registry().FindOrCreate(new LLookDescriptorBase(StringW(), clientPart, nonClientList, textDescriptor));
}

RCPtr<LLookDescriptorBase> LLookDescriptorBase::RegisterNamed(const StringW& name, const RCPtr<LDockedPart>& clientPart,
                                                              const RCPtr<LNonClientList>& nonClientList,
                                                              const RCPtr<LLookTextDescriptor>& textDescriptor)
{
    // Refused before a look is built, so no named look enters here without a client part or with a
    // name that reads as anonymous.
    if (name.IsEmpty() || IsAnonymousSkinName(name) || !clientPart)
        return nullptr;
    return Registry().RegisterNamed(new LLookDescriptorBase(name, clientPart, nonClientList, textDescriptor));
}

void LLookDescriptorBase::InsertIntoRegistry(const RCPtr<LLookDescriptorBase>& look)
{
    Registry().Insert(look);
}

int32_t LLookDescriptorBase::GetNames(StringArrayT& names, bool includeAnonymous)
{
    return Registry().GetNames(names, includeAnonymous, &ISkinStorage::GetLookNames);
}

HRESULT LLookDescriptorBase::Rename(const StringW& oldName, const StringW& newName)
{
    return Registry().Rename(oldName, newName, &ISkinStorage::GetLookNames);
}

void LLookDescriptorBase::SortRegistry()
{
    Registry().Sort();
}

bool LLookDescriptorBase::IsEquivalent(const LLookDescriptorBase* other) const
{
    if (!other)
        return false;
    // Two objects are compared by value; when either is null, they are alike only if both are.
    auto alike = [](const auto* a, const auto* b, auto same) { return a && b ? same(a, b) : a == b; };
    return alike(mClientPart.Get(), other->mClientPart.Get(), [](auto a, auto b) { return a->HasSameValues(b); }) &&
           alike(mNonClientList.Get(), other->mNonClientList.Get(), [](auto a, auto b) { return a->IsSame(b); }) &&
           alike(mTextDescriptor.Get(), other->mTextDescriptor.Get(), [](auto a, auto b) { return *a == b; });
}

bool LLookDescriptorBase::DrawsAs(const RCPtr<LDockedPart>& clientPart, const RCPtr<LNonClientList>& nonClientList,
                                  const RCPtr<LLookTextDescriptor>& textDescriptor) const
{
    // The fonts aside on both sides: a base the editor built may hold one too.
    const RCPtr<LLookDescriptorBase> drawn(
        new LLookDescriptorBase(StringW(), clientPart, nonClientList, WithoutFont(textDescriptor)));
    // Both looks are scratch objects that stay unregistered, made so that IsEquivalent can do the
    // comparing. A font in either text makes no difference, while another placement or foreground
    // part does.
    const RCPtr<LLookDescriptorBase> self(
        new LLookDescriptorBase(StringW(), mClientPart, mNonClientList, WithoutFont(mTextDescriptor)));
    return self->IsEquivalent(drawn.Get());
}

RCPtr<LLookTextDescriptor> LLookDescriptorBase::WithoutFont(const RCPtr<LLookTextDescriptor>& textDescriptor)
{
    // With nothing to strip the same object comes back. Otherwise a new descriptor is made,
    // because other looks may hold the given one.
    if (!textDescriptor || !textDescriptor->mFont || textDescriptor->mFont->IsDefault())
        return textDescriptor;
    return new LLookTextDescriptor(textDescriptor->mPlacement, textDescriptor->mForegroundPart, nullptr);
}

bool LLookDescriptorBase::IsLess(const LLookDescriptorBase* other) const
{
    if (!other)
        return false;
    int order = Order(
        mClientPart.Get(), other->mClientPart.Get(), [](auto a, auto b) { return a->IsLess(b); },
        [](auto a, auto b) { return a->HasSameValues(b); });
    // A later key counts only when the earlier ones tie. Of two looks with the same client part,
    // the one without a non-client list sorts first, whatever their names are.
    if (order == 0)
        order = Order(
            mNonClientList.Get(), other->mNonClientList.Get(), [](auto a, auto b) { return a->IsLess(b); },
            [](auto a, auto b) { return a->IsSame(b); });
    if (order == 0)
        order = Order(
            mTextDescriptor.Get(), other->mTextDescriptor.Get(), [](auto a, auto b) { return *a < b; },
            [](auto a, auto b) { return *a == b; });
    // Looks with the same parts and name are not less in either direction, as a strict ordering
    // requires.
    return order != 0 ? order < 0 : mName < other->mName;
}

bool LLookDescriptorBase::IsLessOrSame(const LLookDescriptorBase* other) const
{
    if (!other)
        return false;
    // Sameness is tested separately because IsLess is false between two equal looks.
    return (IsEquivalent(other) && mName == other->mName) || IsLess(other);
}

StringW LLookDescriptorBase::ToString() const
{
    // Missing parts leave no empty field: keys K, L and T give "K:L:T", and without the list
    // "K:T".
    StringW text = mClientPart ? mClientPart->ToString() : StringW();
    if (mNonClientList)
        text += StringW(u":") + mNonClientList->GetName();
    if (mTextDescriptor)
        text += StringW(u":") + mTextDescriptor->ToString();
    return text;
}

HRESULT LLookDescriptorBase::ReleaseInternalReferences()
{
    return Registry().Leave(*this);
}
}
