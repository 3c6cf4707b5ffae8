/*
 * Builds skin identifiers and sends their creation, release and count through one function-local
 * table, made on first use. FindOrCreate always makes a candidate and returns what the table's
 * Intern answers, so callers must use the returned object.
 */
#include "ZIZizuzorir/ControlBase/SkinIdentifier.h"

#include "ZIZizuzorir/ControlBase/IdentifierTable.h"

namespace VX
{
namespace
{
IdentifierTable<LSkinIdentifier>& Table()
{
    static IdentifierTable<LSkinIdentifier> table;
    return table;
}
}

LSkinIdentifier::LSkinIdentifier(const StringW& className, const StringW& skinName)
    : mClassName(className), mSkinName(skinName)
{
}

RCPtr<LSkinIdentifier> LSkinIdentifier::FindOrCreate(const StringW& className, const StringW& skinName)
{
    RCPtr<LSkinIdentifier> candidate(new LSkinIdentifier(className, skinName));
    return Table().Intern(candidate);
}

bool LSkinIdentifier::IsEqual(const LSkinIdentifier* other) const
{
    return other != nullptr && mClassName == other->mClassName && mSkinName == other->mSkinName;
}

StringW LSkinIdentifier::ToString() const
{
    StringW text(mClassName);
    text += StringW(u":");
    text += mSkinName;
    return text;
}

HRESULT LSkinIdentifier::ReleaseInternalReferences()
{
    return Table().Leave(this);
}

uint32_t LSkinIdentifier::GetInternedCount()
{
    return Table().GetCount();
}

bool IdentifierLessOrEqual(const LSkinIdentifier* first, const LSkinIdentifier* second)
{
    // The class name decides unless equal: {"a", "z"} comes before {"b", "a"}. Equal pairs answer
    // true both ways round, so this is not a strict order such as std::sort needs.
    int byClass = first->GetClassName().Compare(second->GetClassName());
    if (byClass != 0)
        return byClass < 0;
    return first->GetSkinName().Compare(second->GetSkinName()) <= 0;
}
}
