#pragma once
// VX::LControlIdentifier: the one shared object per named control inside one skin of one
// control class, the components {class name, skin name, control name}. Interned like skin
// identifiers (one table ordered component by component, left with the last outside holder),
// so the same components give the same object and nothing else does.
#include "ZIZizuzorir/ControlBase/SkinIdentifier.h"

namespace VX
{
class LControlIdentifier : public virtual LRefCountedObject
{
public:
    // The interned identifier of the three names; null for an empty control name. Empty class
    // or skin names intern.
    static RCPtr<LControlIdentifier> FindOrCreate(const StringW& className, const StringW& skinName,
                                                  const StringW& controlName);

    const RCPtr<LSkinIdentifier>& GetSkinIdentifier() const { return mSkinIdentifier; }
    const StringW& GetControlName() const { return mControlName; }

    // The skin identifier's text, ":" and the control name: for display and logs only.
    StringW ToString() const override;
    HRESULT ReleaseInternalReferences() override;

    static uint32_t GetInternedCount();

private:
    friend class IdentifierTable<LControlIdentifier>;

    LControlIdentifier(const StringW& controlName, const RCPtr<LSkinIdentifier>& skinIdentifier);

    StringW mControlName;
    RCPtr<LSkinIdentifier> mSkinIdentifier;
};

// Compares the skin identifiers' components, then the control names, each by UTF-16 code
// units: true when the first is not greater. Both non-null.
bool IdentifierLessOrEqual(const LControlIdentifier* first, const LControlIdentifier* second);
}
