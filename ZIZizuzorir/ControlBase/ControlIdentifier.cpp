/*
 * Gives each named control of a skin one shared identifier object. FindOrCreate interns the class
 * and skin names first, builds a candidate around the result and lets the table decide which
 * object stands for the names. ReleaseInternalReferences leaves that same table, and
 * IdentifierLessOrEqual supplies the order of identifiers.
 */
#include "ZIZizuzorir/ControlBase/ControlIdentifier.h"

#include "ZIZizuzorir/ControlBase/IdentifierTable.h"

namespace VX
{
namespace
{
IdentifierTable<LControlIdentifier>& Table()
{
    // Built on first use, so it is ready however early the first identifier is made.
    static IdentifierTable<LControlIdentifier> table;
    return table;
}
}

LControlIdentifier::LControlIdentifier(const StringW& controlName, const RCPtr<LSkinIdentifier>& skinIdentifier)
    : mControlName(controlName), mSkinIdentifier(skinIdentifier)
{
}

RCPtr<LControlIdentifier> LControlIdentifier::FindOrCreate(const StringW& className, const StringW& skinName,
                                                           const StringW& controlName)
{
    if (controlName.IsEmpty())
        return nullptr;
    // The candidate serves as the search key, and is dropped when the table already holds its
    // equal.
    RCPtr<LControlIdentifier> candidate(
        new LControlIdentifier(controlName, LSkinIdentifier::FindOrCreate(className, skinName)));
    return Table().Intern(candidate);
}

StringW LControlIdentifier::ToString() const
{
    StringW text = mSkinIdentifier->ToString();
    text += StringW(u":");
    text += mControlName;
    return text;
}

HRESULT LControlIdentifier::ReleaseInternalReferences()
{
    return Table().Leave(this);
}

uint32_t LControlIdentifier::GetInternedCount()
{
    return Table().GetCount();
}

bool IdentifierLessOrEqual(const LControlIdentifier* first, const LControlIdentifier* second)
{
    const LSkinIdentifier* firstSkin = first->GetSkinIdentifier().Get();
    const LSkinIdentifier* secondSkin = second->GetSkinIdentifier().Get();
    // Interned: the same skin is the same object.
    if (firstSkin != secondSkin)
        return IdentifierLessOrEqual(firstSkin, secondSkin);
    return first->GetControlName().Compare(second->GetControlName()) <= 0;
}
}
