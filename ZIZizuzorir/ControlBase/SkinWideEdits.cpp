// Edits that reach every descriptor that exists: renaming a class or a skin, and pushing an
// edited descriptor or skin into every descriptor that shares its identity. The walks go over a
// snapshot of the descriptors, each held for the walk: an edit may let sub-control lists and
// their descriptors go, and may make new ones, without disturbing the walk.
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"

#include <vector>

namespace VX
{
namespace
{
// Every registered descriptor that is not excluded, held.
std::vector<RCPtr<LControlDescriptor>> Walked(const RCPtrArray<LControlDescriptor>& excluded)
{
    std::vector<RCPtr<LControlDescriptor>> walked;
    const RegisteredList<LControlDescriptor>& list = LControlDescriptor::GetRegistered();
    for (uint32_t i = 0; i < list.GetCount(); ++i)
    {
        LControlDescriptor* descriptor = list.GetAt(i);
        bool isExcluded = false;
        // Exclusion goes by object address, not by identity: a different descriptor with the same
        // class or identifier as an excluded one is still walked.
        for (uint32_t e = 0; e < excluded.GetCount() && !isExcluded; ++e)
            isExcluded = excluded.GetAt(e)->Get() == descriptor;
        if (!isExcluded)
            walked.emplace_back(descriptor);
    }
    return walked;
}

// A new look list over the edited list's bases, each new look keeping the overrides of the
// previous list's look at its position.
RCPtr<LookDescriptorList> LooksOverBases(const LookDescriptorList* edited, const LookDescriptorList* previous)
{
    // Without an edited list the result is an empty list, not null, so a caller can set it without
    // a check.
    const uint32_t count = edited ? edited->GetCount() : 0;
    RCPtr<LookDescriptorList> looks = LookDescriptorList::Create(0, count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const LLookDescriptor* base = edited->GetAt(i)->Get();
        // A position without a base look still gets an entry, a null one. Skipping it would shift
        // the later looks and pair them with the wrong overrides on the next edit.
        RCPtr<LLookDescriptor> look = base ? LLookDescriptor::Create(base->mBase) : nullptr;
        // Looks are matched by position alone. With three edited looks and two previous ones,
        // looks 0 and 1 take over the previous parts, and look 2 stays as it was created from its
        // base.
        const LLookDescriptor* before = previous && i < previous->GetCount() ? previous->GetAt(i)->Get() : nullptr;
        if (look && before)
            look->SetParts(before->mClientPart, before->mNonClientList, before->mTextDescriptor);
        looks->Add(look);
    }
    return looks;
}
}

int32_t LControlDescriptor::RenameClass(const StringW& oldClassName, const StringW& newClassName,
                                        const RCPtrArray<LControlDescriptor>& excluded)
{
    int32_t counted = 0;
    // The returned vector lives until the loop ends, so its references keep every visited
    // descriptor alive even when the body drops the last other one.
    for (const RCPtr<LControlDescriptor>& descriptor : Walked(excluded))
    {
        if (descriptor->mClassName == oldClassName)
        {
            // An empty new name turns the call into a pure count: matches are still added up
            // below, but neither branch changes a descriptor. A new name equal to the old one does
            // the same for this branch.
            if (!newClassName.IsEmpty() && !(descriptor->mClassName == newClassName))
            {
                descriptor->mClassName = newClassName;
                // The create function goes with the old class name; kept, it would still stand for
                // the old class under the new name.
                descriptor->mCreateFunction = nullptr;
                // The skin keeps its own name and moves to the new class. If no identifier can be
                // had for that pair, it stays under the old one while the class name has already
                // changed.
                if (LSkinDescriptor* skin = descriptor->mSkinDescriptor.Get())
                    if (RCPtr<LSkinIdentifier> identifier =
                            LSkinIdentifier::FindOrCreate(newClassName, skin->GetSkinIdentifier()->GetSkinName()))
                        skin->SetSkinIdentifier(identifier);
            }
            ++counted;
        }
        else if (descriptor->mIdentifier && !newClassName.IsEmpty() && descriptor->GetSkinClassName() == oldClassName)
        {
            // This descriptor is of another class but sits in a skin of the renamed one. Only the
            // class part of its identifier changes, and it is not counted, since the result tells
            // how many descriptors are of the class itself.
            descriptor->SetIdentifier(LControlIdentifier::FindOrCreate(newClassName, descriptor->GetSkinName(),
                                                                       descriptor->GetControlName()));
        }
    }
    return counted;
}

int32_t LControlDescriptor::RenameSkin(const RCPtr<LSkinIdentifier>& skin, const StringW& newSkinName,
                                       const RCPtrArray<LControlDescriptor>& excluded)
{
    if (!skin)
        return 0;
    // Looked up once, as every match moves to the same identifier. If it comes back null, the
    // matches are still counted but keep their skin identifier.
    const RCPtr<LSkinIdentifier> renamed = LSkinIdentifier::FindOrCreate(skin->GetClassName(), newSkinName);
    int32_t counted = 0;
    for (const RCPtr<LControlDescriptor>& descriptor : Walked(excluded))
    {
        LSkinDescriptor* skinDescriptor = descriptor->mSkinDescriptor.Get();
        if (skinDescriptor && skinDescriptor->GetSkinIdentifier() == skin)
        {
            if (renamed)
                skinDescriptor->SetSkinIdentifier(renamed);
            ++counted;
        }
        // Tested apart from the skin above, because a descriptor can both wear the skin and be
        // addressed as a control within it. Only wearing it adds to the count.
        if (descriptor->mIdentifier && descriptor->mIdentifier->GetSkinIdentifier() == skin)
        {
            if (RCPtr<LControlIdentifier> identifier = LControlIdentifier::FindOrCreate(
                    skin->GetClassName(), newSkinName, descriptor->mIdentifier->GetControlName()))
                descriptor->SetIdentifier(identifier);
        }
    }
    return counted;
}

int32_t LControlDescriptor::PropagateDescriptor(const RCPtr<LControlIdentifier>& identifier,
                                                const LControlDescriptor& edited,
                                                const RCPtrArray<LControlDescriptor>& excluded)
{
    if (!identifier)
        return 0;
    // The copies are made before the walk, so the matches do not hold the edited descriptor's own
    // objects. The string table and the create parameters are then shared by all matches: a change
    // made in place through one of them shows in the others.
    const RCPtr<LStringTable> stringTable =
        edited.mStringTable ? CopyStringTable(*edited.mStringTable, edited.mStringTable->locale) : nullptr;
    const RCPtr<LCreateParamTable> createParams =
        edited.mCreateParams ? new LCreateParamTable(edited.mCreateParams->GetParams()) : nullptr;
    const RCPtr<LLayoutDescriptor> layout = edited.mLayout ? edited.mLayout->Clone() : nullptr;
    const RCPtr<LFontDescriptor> font = edited.mFont ? edited.mFont->Clone() : nullptr;
    const RCPtr<LSkinDescriptor> skin =
        edited.mSkinDescriptor ? edited.mSkinDescriptor->Clone(StringW(), false) : nullptr;
    int32_t counted = 0;
    for (const RCPtr<LControlDescriptor>& descriptor : Walked(excluded))
    {
        if (descriptor->mIdentifier != identifier)
            continue;
        descriptor->mStringTable = stringTable;
        descriptor->mCreateParams = createParams;
        // A missing layout, font or skin leaves the match's own in place, whereas a missing string
        // table or create parameter table has just cleared the match's.
        if (layout)
            descriptor->SetLayoutDescriptor(layout);
        // Unlike the tables, the font is cloned again for each match, so each one has a font of
        // its own.
        if (font)
            descriptor->mFont = font->Clone();
        descriptor->mFontInheritsFromParent = edited.mFontInheritsFromParent;
        if (skin)
            descriptor->SetSkinDescriptor(skin);
        ++counted;
    }
    return counted;
}

int32_t LControlDescriptor::PropagateSkinDescriptor(const RCPtr<LSkinIdentifier>& skin, const LSkinDescriptor& edited,
                                                    const RCPtrArray<LControlDescriptor>& excluded)
{
    if (!skin)
        return 0;
    // The sub-control lists replaced, held until the walk is over.
    std::vector<RCPtr<ControlDescriptorList>> replaced;
    int32_t counted = 0;
    for (const RCPtr<LControlDescriptor>& descriptor : Walked(excluded))
    {
        LSkinDescriptor* target = descriptor->mSkinDescriptor.Get();
        if (!target || target->GetSkinIdentifier() != skin)
            continue;
        // Built anew for each target, since the overrides come from that target's present looks.
        // They must be read before the setter replaces that list.
        target->SetLookDescriptors(
            LooksOverBases(edited.GetLookDescriptors().Get(), target->GetLookDescriptors().Get()));
        // An edited skin without a sub-control list leaves the target's list alone; otherwise
        // every match is handed the same list.
        if (edited.GetSubControls())
        {
            replaced.push_back(target->GetSubControls());
            target->SetSubControlList(edited.GetSubControls());
        }
        ++counted;
    }
    return counted;
}
}
