// Where skins and controls are defined: look-ups over a descriptor's tree, over an application
// descriptor's skins and over every descriptor that exists.
#include "ZIZizuzorir/ControlBase/AppSkin.h"
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"

#include <set>

namespace VX
{
// Searches depth first, a control before its sub-controls and these in list order, so the first
// match in that order wins. Both names must match on the same control: its own class and the name
// of the skin it wears.
RCPtr<LControlDescriptor> LControlDescriptor::FindInTree(const StringW& className, const StringW& skinName) const
{
    // Without a skin descriptor there is neither a skin name to compare nor a sub-control to
    // descend into.
    if (!mSkinDescriptor)
        return nullptr;
    if (mClassName == className && mSkinDescriptor->GetSkinIdentifier()->GetSkinName() == skinName)
        return const_cast<LControlDescriptor*>(this);
    const ControlDescriptorList& subControls = *mSkinDescriptor->GetSubControls();
    for (uint32_t i = 0; i < subControls.GetCount(); ++i)
    {
        const LControlDescriptor* child = subControls.GetAt(i)->Get();
        if (RCPtr<LControlDescriptor> found = child ? child->FindInTree(className, skinName) : nullptr)
            return found;
    }
    return nullptr;
}

// Applies only to a control whose identifier has an empty skin class; its skin name is then the
// full name of an application skin. Among skins of equal name the first is taken here, while
// FindSkinByFullName takes the last.
RCPtr<LAppSkin> LControlDescriptor::FindAppSkin(const LApplicationDescriptor& application) const
{
    if (!mIdentifier || !GetSkinClassName().IsEmpty())
        return nullptr;
    const StringW skinName = GetSkinName();
    const RCPtrArray<LAppSkin>& skins = application.GetSkins();
    for (uint32_t i = 0; i < skins.GetCount(); ++i)
    {
        const RCPtr<LAppSkin>& skin = *skins.GetAt(i);
        if (skin && skin->GetName().GetFullName() == skinName)
            return skin;
    }
    return nullptr;
}

// The counterpart of FindAppSkin for a non-empty skin class. It returns the control that wears the
// skin of that class and name, not this control's own definition inside it; FindDefinition takes
// that further step. The application's skins are searched in order, and the first match ends the
// search.
RCPtr<LControlDescriptor> LControlDescriptor::FindSkinDefinition(const LApplicationDescriptor& application) const
{
    const StringW skinClass = GetSkinClassName();
    if (skinClass.IsEmpty())
        return nullptr;
    const StringW skinName = GetSkinName();
    const RCPtrArray<LAppSkin>& skins = application.GetSkins();
    for (uint32_t i = 0; i < skins.GetCount(); ++i)
    {
        const RCPtr<LAppSkin>& skin = *skins.GetAt(i);
        if (!skin)
            continue;
        const RCPtrArray<LControlDescriptor>& controls = skin->GetControlDescriptors();
        for (uint32_t j = 0; j < controls.GetCount(); ++j)
        {
            const RCPtr<LControlDescriptor>& control = *controls.GetAt(j);
            if (RCPtr<LControlDescriptor> found = control ? control->FindInTree(skinClass, skinName) : nullptr)
                return found;
        }
    }
    return nullptr;
}

// The skin class decides the route. An identifier of class "Knob", skin "Large" and name "Cap"
// leads to the first control that wears the Knob skin "Large", then to its sub-control "Cap". With
// an empty class, "Large" is an application skin and "Cap" is looked for among its top controls
// only.
RCPtr<LControlDescriptor> LControlDescriptor::FindDefinition(const LApplicationDescriptor& application) const
{
    if (!mIdentifier)
        return nullptr;
    const StringW name = GetControlName();
    if (!GetSkinClassName().IsEmpty())
    {
        RCPtr<LControlDescriptor> definition = FindSkinDefinition(application);
        if (!definition || !definition->mSkinDescriptor)
            return nullptr;
        // Among sub-controls of equal name this picks the last, whereas the loop over a skin's top
        // controls below picks the first.
        int32_t index = definition->mSkinDescriptor->FindSubControlIndex(name);
        return index < 0
                   ? nullptr
                   : RCPtr<LControlDescriptor>(
                         definition->mSkinDescriptor->GetSubControls()->GetAt(static_cast<uint32_t>(index))->Get());
    }
    RCPtr<LAppSkin> skin = FindAppSkin(application);
    if (!skin)
        return nullptr;
    const RCPtrArray<LControlDescriptor>& controls = skin->GetControlDescriptors();
    for (uint32_t i = 0; i < controls.GetCount(); ++i)
    {
        const RCPtr<LControlDescriptor>& control = *controls.GetAt(i);
        if (control && control->GetControlName() == name)
            return control;
    }
    return nullptr;
}

int32_t LControlDescriptor::GetAllClassNames(StringArrayT& names)
{
    names.Clear();
    // The set both sorts the names and drops repeats, as many registered descriptors may share one
    // class.
    std::set<StringW> sorted;
    const RegisteredList<LControlDescriptor>& list = GetRegistered();
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        if (!list.GetAt(i)->mClassName.IsEmpty())
            sorted.insert(list.GetAt(i)->mClassName);
    for (const StringW& name : sorted)
        names.AddString(name);
    return static_cast<int32_t>(names.GetCount());
}

RCPtr<LAppSkin> LApplicationDescriptor::FindSkinByFullName(const StringW& fullName) const
{
    // The test comes before the decrement, so three skins are visited as 2, 1, 0 and an empty list
    // is not entered, though the index is unsigned.
    for (uint32_t i = mSkins.GetCount(); i-- > 0;)
    {
        const RCPtr<LAppSkin>& candidate = *mSkins.GetAt(i);
        if (candidate && candidate->GetName().GetFullName() == fullName)
            return candidate;
    }
    return nullptr;
}

// The first name is a skin's full name, the second one of its top controls, and each further name
// a sub-control of the control before. `out` receives the controls but not the skin: four names
// give three entries. When a later name is not found, the controls found up to there stay in `out`
// beside E_FAIL, so a caller must look at the result first.
HRESULT LApplicationDescriptor::ResolveControlPath(const StringArrayT& names, RCPtrArray<LControlDescriptor>& out) const
{
    out.Clear();
    if (names.GetCount() < 2)
        return E_INVALIDARG;
    const RCPtr<LAppSkin> skin = FindSkinByFullName(*names.GetAt(0));
    if (!skin)
        return E_FAIL;
    RCPtr<LControlDescriptor> current;
    const RCPtrArray<LControlDescriptor>& controls = skin->GetControlDescriptors();
    for (uint32_t i = 0; i < controls.GetCount() && !current; ++i)
    {
        const RCPtr<LControlDescriptor>& control = *controls.GetAt(i);
        if (control && control->GetControlName() == *names.GetAt(1))
            current = control;
    }
    if (!current)
        return E_FAIL;
    out.Add(current);
    for (uint32_t n = 2; n < names.GetCount(); ++n)
    {
        const RCPtr<LSkinDescriptor>& skinDescriptor = current->GetSkinDescriptor();
        int32_t index = skinDescriptor ? skinDescriptor->FindSubControlIndex(*names.GetAt(n)) : -1;
        if (index < 0)
            return E_FAIL;
        current = skinDescriptor->GetSubControls()->GetAt(static_cast<uint32_t>(index))->Get();
        out.Add(current);
    }
    return 0;
}
}
