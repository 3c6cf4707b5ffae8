#pragma once
// VX::LSkinIdentifier: the one shared object per skin, the pair {control class name, skin
// name}. Identifiers are interned in one process-wide table ordered component by component,
// so two identifiers mean the same skin exactly when they are the same object; an identifier
// leaves the table when its last holder outside it lets go. The identity is the pair, never
// its joined text: "a:b" with "c" and "a" with "b:c" are two skins. Used from one thread.
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
template <class T>
class IdentifierTable;

class LSkinIdentifier : public virtual LRefCountedObject
{
public:
    // The interned identifier of the pair; empty names intern too.
    static RCPtr<LSkinIdentifier> FindOrCreate(const StringW& className, const StringW& skinName);

    const StringW& GetClassName() const { return mClassName; }
    const StringW& GetSkinName() const { return mSkinName; }
    // Same class and skin names; false for null.
    bool IsEqual(const LSkinIdentifier* other) const;

    // Class name, ":" and skin name: for display and logs only, not an identity.
    StringW ToString() const override;
    HRESULT ReleaseInternalReferences() override;

    // How many identifiers are interned now.
    static uint32_t GetInternedCount();

private:
    friend class IdentifierTable<LSkinIdentifier>;

    LSkinIdentifier(const StringW& className, const StringW& skinName);

    StringW mClassName;
    StringW mSkinName;
};

// Compares class names, then skin names, each by UTF-16 code units (case-sensitive, a prefix
// first): true when the first is not greater. Both non-null.
bool IdentifierLessOrEqual(const LSkinIdentifier* first, const LSkinIdentifier* second);
}
