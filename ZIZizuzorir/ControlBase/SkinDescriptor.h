#pragma once
// VX::LSkinDescriptor: one skin of a control class: its identity (the interned skin identifier
// of {class name, skin name}), the control that owns it (may be null), its looks by look index
// and its sub-controls in the order of LControlDescriptor::SubControlLess. Several control
// descriptors may share one skin descriptor, and copies share their sub-control list, so an
// edit of either shows in every sharer.
//
// Every skin descriptor is registered in one process-wide list from its construction until its
// last holder outside the list lets go. GUI thread only.
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/ControlBase/LookDescriptor.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

#include <string>

namespace VX
{
using LookDescriptorList = LRCPtrArray<LLookDescriptor>;
using ControlDescriptorList = LRCPtrArray<LControlDescriptor>;

class LSkinDescriptor : public virtual LRefCountedObject
{
public:
    // The skin (class name, skin name) owned by the control (may be null), without looks and
    // with an empty sub-control list.
    LSkinDescriptor(const StringW& skinName, const StringW& className,
                    const RCPtr<LControlIdentifier>& controlIdentifier);
    // Owned by the control (owner's class, owner's skin, owner's name) when the owner's skin
    // name is not empty; else owned by none.
    static RCPtr<LSkinDescriptor> Create(const StringW& skinName, const StringW& className,
                                         const StringW& ownerClassName, const StringW& ownerSkinName,
                                         const StringW& ownerControlName);

    // A copy named `skinName` (this one's when empty) of the same class and owner, with a copy
    // of each look (without overrides when `basesOnly`) and this sub-control list, shared.
    RCPtr<LSkinDescriptor> Clone(const StringW& skinName, bool basesOnly) const;
    // A copy (looks without overrides) of the registered skin of the class and name; null when
    // none is registered.
    static RCPtr<LSkinDescriptor> FindAndClone(const StringW& className, const StringW& skinName);
    // The first registered skin descriptor of that identifier object; null when none.
    static RCPtr<LSkinDescriptor> FindByIdentifier(const LSkinIdentifier* identifier);
    // The names of the registered skins of the class (exact match), sorted by code units, each
    // once, in place of what `names` held; their count.
    static int32_t GetSkinNamesOfClass(const StringW& className, StringArrayT& names);

    const RCPtr<LSkinIdentifier>& GetSkinIdentifier() const { return mSkinIdentifier; }
    // Used when the class of a skin is renamed. E_INVALIDARG for null.
    HRESULT SetSkinIdentifier(const RCPtr<LSkinIdentifier>& identifier);
    const RCPtr<LControlIdentifier>& GetControlIdentifier() const { return mControlIdentifier; }
    // The owning control's identifier. E_INVALIDARG for null; 0.
    HRESULT SetIdentifier(const RCPtr<LControlIdentifier>& identifier);

    // The looks by look index (entries may be null); null before any are set.
    const RCPtr<LookDescriptorList>& GetLookDescriptors() const { return mLooks; }
    // Shares the list (it is not copied).
    void SetLookDescriptors(const RCPtr<LookDescriptorList>& looks);
    // Every look of this skin takes the overrides of the look at the same position of `looks`;
    // those past its end, or facing an empty entry, lose theirs. 0; E_INVALIDARG for null.
    HRESULT CopyLooksFrom(const RCPtr<LookDescriptorList>& looks);

    const RCPtr<ControlDescriptorList>& GetSubControls() const { return mSubControls; }
    // Shares the list (it is not copied). E_INVALIDARG for null.
    HRESULT SetSubControlList(const RCPtr<ControlDescriptorList>& subControls);
    // Empties this sub-control list (and so every sharer's) and appends the items of `other`.
    void SetSubControls(const ControlDescriptorList& other);
    // The index of the last sub-control of exactly that control name; -1 when none.
    int32_t FindSubControlIndex(const StringW& controlName) const;
    // The largest layout, tab and z orders over the sub-controls' layouts; 0 for none, and the
    // tab order also 0 when the largest is negative. 0.
    HRESULT GetMaxOrders(int32_t& layoutOrder, int32_t& tabOrder, int32_t& zOrder) const;

    HRESULT ReleaseInternalReferences() override;

    static const RegisteredList<LSkinDescriptor>& GetRegistered();

    // Kept in a control skin file of its own rather than in the document that uses it.
    bool mStoredExternally = false;
    // The name of the control skin file it was read from ("Knob--Large.skn"), empty when none:
    // a save writes it back to that file, which would otherwise shadow the saved one.
    StringW mFileName;
    // Why the control skin file found for it could not be read ("<path>: <cause>"), when the
    // description's own record stands in for it: a save does not write the stand-in over it.
    std::string mUnreadFile;

private:
    friend class RegisteredList<LSkinDescriptor>;

    ~LSkinDescriptor() override = default;

    RCPtr<LSkinIdentifier> mSkinIdentifier;
    RCPtr<LControlIdentifier> mControlIdentifier;
    RCPtr<LookDescriptorList> mLooks;
    RCPtr<ControlDescriptorList> mSubControls;
};

namespace SkinUtils
{
// The names of the registered skins of the class, as LSkinDescriptor::GetSkinNamesOfClass;
// their count.
int32_t GetSkinNames(const StringW& className, StringArrayT& names);
}
}
