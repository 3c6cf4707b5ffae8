// How a control comes into being from its descriptor: the steps of every create function, the
// initialisation with the create parameters, tool tip and hot keys, and the children made
// through the control factory.
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/ControlCreator.h"
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"
#include "ZIZizuzorir/System/DebugStream.h"

#include <cwchar>
#include <string>

namespace VX
{
namespace
{
const WCHAR kSiblingKey[] = u"NID_SIBLING_KEY";

// A boolean create parameter: true exactly when its text, lower-cased and trimmed of blanks,
// tabs, CR and LF, is "true". `present` tells whether the table holds it.
bool BooleanParam(const LCreateParamTable* table, const WCHAR* name, bool& present)
{
    StringW text;
    present = table && table->Lookup(name, text);
    return present && text.ToLower().Trim() == StringW(u"true");
}

// The C library's reading of a number: the longest numeric prefix after leading blanks; 0.0
// for a text without one.
double NumberParam(const StringW& text)
{
    std::wstring wide;
    for (int32_t i = 0; i < text.GetLength(); ++i)
        wide.push_back(static_cast<wchar_t>(text.GetString()[i]));
    return std::wcstod(wide.c_str(), nullptr);
}
}

StringW LControl::DescriptorControlName(const RCPtr<LControlDescriptor>& descriptor)
{
    return descriptor ? descriptor->GetControlName() : StringW();
}

RCPtr<LControl> LControl::CompleteCreation(RCPtr<LControl> control, const RCPtr<LControl>& parent,
                                           const RCPtr<LControlDescriptor>& descriptor, bool dropUninitialized)
{
    // A parent that refused the new control (one of that name is there) leaves it detached: a
    // control nobody can reach is no success.
    if (parent && control->mParent != parent)
        return nullptr;
    try
    {
        if (descriptor)
            control->InitStringTable(*descriptor);
        control->ApplyDescriptor(descriptor);
        control->CreateChildControls(descriptor);
        HRESULT initialized = control->Initialize();
        if (initialized < 0)
        {
            DebugOutput::Stream() << "Control \"" << control->mName.ToNarrow().GetString()
                                  << "\": Initialize failed with 0x" << std::hex << uint32_t(initialized) << std::dec
                                  << (dropUninitialized ? "; left out" : "") << std::endl;
            if (dropUninitialized)
            {
                Discard(*control);
                return nullptr;
            }
        }
        control->PostInitialize();
        control->SetCreated();
    }
    catch (...)
    {
        Discard(*control);
        throw;
    }
    return control;
}

void LControl::Discard(LControl& control)
{
    control.SetParent(nullptr);
    control.ReleaseInternalReferences();
}

HRESULT LControl::Initialize()
{
    RCPtr<LNotificationCenter> center = GetApplicationNotificationCenter();
    if (mNotificationCenter != center)
        mNotificationCenter = center;
    // Registrations made before now are dropped with the old table.
    mHandlers = new LNotificationHandler<LControl>(this);
    ApplyCreateParams();
    if (!mStringTable)
        return S_OK;
    mStringTable->GetString(u"TOOLTIP", mToolTipText);
    mHotKeys.LoadFromStringTable(mStringTable, StringW(u"LHK"));
    if (mParent && !mHotKeys.IsEmpty())
    {
        // Keys the siblings pass on, and the key event sent straight to the control.
        mHandlers->RegisterHandler(&LControl::OnSiblingKey, 0, RCPtr<LNotificationDistributor>(mParent.Get()),
                                   kSiblingKey, 0);
        mHandlers->RegisterGlobalHandler(&LControl::OnSiblingKey, 0, kSiblingKey);
    }
    return S_OK;
}

HRESULT LControl::ApplyCreateParams()
{
    const LCreateParamTable* table = mDescriptor ? mDescriptor->mCreateParams.Get() : nullptr;
    if (!table)
    {
        ApplyNotFocusableParam();
        return S_OK;
    }
    StringW text;
    if (table->Lookup(u"INITIAL_VALUE", text))
        SetValue(NumberParam(text));
    ApplyNotFocusableParam();
    bool present = false;
    bool useParentToolTip = BooleanParam(table, u"USE_PARENT_TOOLTIP", present);
    if (present)
        mUseParentToolTip = useParentToolTip;
    bool wantsTab = BooleanParam(table, u"WANTS_TAB", present);
    if (present)
        mWantsTab = wantsTab;
    return S_OK;
}

void LControl::ApplyNotFocusableParam()
{
    bool present = false;
    bool notFocusable =
        BooleanParam(mDescriptor ? mDescriptor->mCreateParams.Get() : nullptr, u"NOT_FOCUSABLE", present);
    if (!present)
        notFocusable = mLayout && mLayout->mTabStop < 0;
    SetNotFocusable(notFocusable);
}

bool LControl::IsCreationDeferred(const RCPtr<LControlDescriptor>& descriptor)
{
    bool present = false;
    return descriptor && BooleanParam(descriptor->mCreateParams.Get(), u"DEFER_CREATE", present);
}

HRESULT LControl::CreateChildControls(const RCPtr<LControlDescriptor>& descriptor)
{
    mChildren.RemoveAll();
    const RCPtr<LSkinDescriptor>& skin = descriptor ? descriptor->GetSkinDescriptor() : RCPtr<LSkinDescriptor>();
    IControlCreator* factory = GetControlEnvironment().GetControlCreator();
    if (skin && skin->GetSubControls() && factory)
    {
        const ControlDescriptorList& subControls = *skin->GetSubControls();
        for (uint32_t i = 0; i < subControls.GetCount(); ++i)
        {
            const RCPtr<LControlDescriptor>& subControl = *subControls.GetAt(i);
            if (subControl && !IsCreationDeferred(subControl))
                factory->CreateChildControl(subControl, RCPtr<LControl>(this));
        }
    }
    UpdateLayoutRect();
    return S_OK;
}

RCPtr<LControl> LControl::GetOrCreateChildControl(const StringW& name)
{
    if (RCPtr<LControl> child = GetChildControl(name))
        return child;
    const RCPtr<LSkinDescriptor>& skin = mDescriptor ? mDescriptor->GetSkinDescriptor() : RCPtr<LSkinDescriptor>();
    IControlCreator* factory = GetControlEnvironment().GetControlCreator();
    if (!skin || !skin->GetSubControls() || !factory)
        return nullptr;
    const ControlDescriptorList& subControls = *skin->GetSubControls();
    for (uint32_t i = 0; i < subControls.GetCount(); ++i)
    {
        const RCPtr<LControlDescriptor>& subControl = *subControls.GetAt(i);
        if (subControl && subControl->GetControlName() == name)
            factory->CreateChildControl(subControl, RCPtr<LControl>(this));
    }
    return GetChildControl(name);
}
}
