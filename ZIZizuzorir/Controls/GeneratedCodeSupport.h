#pragma once
// The names the skin editor's generated code is written in ("ControlClassRegistrations.h", the
// skeleton sources and their templates), mapped onto the framework's: text macros, handle
// aliases of every control class with their Downcast, child look-up, result checks, the
// skeletons' notification handler table, and the factory as registrations reach it. Generated
// code lives in the global namespace; it includes this header first.
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/CenteredSlider.h"
#include "ZIZizuzorir/Controls/CheckedComboBox.h"
#include "ZIZizuzorir/Controls/CheckedListBox.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/ComboMenu.h"
#include "ZIZizuzorir/Controls/ComboSlider.h"
#include "ZIZizuzorir/Controls/ComboView.h"
#include "ZIZizuzorir/Controls/Dialog.h"
#include "ZIZizuzorir/Controls/Dropper.h"
#include "ZIZizuzorir/Controls/GeneratedCodeClasses.h"
#include "ZIZizuzorir/Controls/Graph.h"
#include "ZIZizuzorir/Controls/Knob.h"
#include "ZIZizuzorir/Controls/Label.h"
#include "ZIZizuzorir/Controls/LevelMeter.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/ListBoxItem.h"
#include "ZIZizuzorir/Controls/MainMenu.h"
#include "ZIZizuzorir/Controls/MenuListBoxItem.h"
#include "ZIZizuzorir/Controls/MultiColumnListBox.h"
#include "ZIZizuzorir/Controls/MultiStateButton.h"
#include "ZIZizuzorir/Controls/NumericUpDown.h"
#include "ZIZizuzorir/Controls/Panel.h"
#include "ZIZizuzorir/Controls/PopupMenu.h"
#include "ZIZizuzorir/Controls/ProgressBar.h"
#include "ZIZizuzorir/Controls/RadioButtonPanel.h"
#include "ZIZizuzorir/Controls/ScrollBar.h"
#include "ZIZizuzorir/Controls/ScrollView.h"
#include "ZIZizuzorir/Controls/Slider.h"
#include "ZIZizuzorir/Controls/Splitter.h"
#include "ZIZizuzorir/Controls/StatusBar.h"
#include "ZIZizuzorir/Controls/TabControl.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "ZIZizuzorir/Controls/ToolTip.h"
#include "ZIZizuzorir/Controls/TreeView.h"

#include <map>
#include <utility>

// Generated text is narrow UTF-8.
using _TCHAR = char;
#define _T(text) text

using VX::RCPtr;
using VX::StringW;
using NHRESULT = int32_t;
// What a handler returns to leave the notification to the base classes.
#define NH_FORWARD_TO_BASE 0
using NotificationDistributorRCPtr = VX::RCPtr<VX::LNotificationDistributor>;
using ConstNotificationRCPtr = VX::RCPtr<VX::LNotification>;
#define NID_VALUE_CHANGE u"NID_VALUE_CHANGE"

// Each control class by its own name, and its handle as <name without L>RCPtr.
#define VX_GENERATED_CODE_CLASS(name)                                                                                  \
    using VX::L##name;                                                                                                 \
    using name##RCPtr = VX::RCPtr<VX::L##name>;
VX_GENERATED_CODE_CLASSES(VX_GENERATED_CODE_CLASS)
#undef VX_GENERATED_CODE_CLASS

namespace VX::GeneratedCode
{
inline StringW Wide(const _TCHAR* text)
{
    StringW wide;
    wide.AssignNarrow(text);
    return wide;
}

[[noreturn]] inline void RaiseNull(const char* what)
{
    VX_THROW_RUNTIME_ERROR(what);
}
}

// Inside a control's member: its direct child of that name, or null.
#define GetChild(name) GetChildControl(::VX::GeneratedCode::Wide(name))
// A null handle raises a runtime error with the message.
#define THROW_IF_NULL(handle, message)                                                                                 \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(handle))                                                                                                 \
            ::VX::GeneratedCode::RaiseNull(message);                                                                   \
    } while (false)
// A negative result raises "Failed Result".
#define VERIFY_SUCCEEDED(result) VX_THROW_IF_FAILED(result)

// A skeleton's notification handlers: {sender, notification} -> a member of the owner, which
// offers what it receives here first.
template <class T>
class LSkeletonNotificationHandler : public virtual VX::LRefCountedObject
{
public:
    using Handler = NHRESULT (T::*)(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&);

    // `owner` holds the table and outlives it.
    explicit LSkeletonNotificationHandler(T* owner) : mOwner(owner) {}

    // Registers the owner with the sender; the first handler of a key stays. 0; E_INVALIDARG
    // without a sender; E_FAIL when the sender refuses.
    HRESULT RegisterForNotification(Handler handler, const NotificationDistributorRCPtr& sender, const WCHAR* name)
    {
        if (!sender)
            return E_INVALIDARG;
        VX::NotificationID id = mOwner->Register(sender, name, 0);
        if (!id)
            return E_FAIL;
        mHandlers.emplace(Key(sender.Get(), id), handler);
        return S_OK;
    }
    // True when a handler took the notification.
    bool HandleNotification(const NotificationDistributorRCPtr& sender, const ConstNotificationRCPtr& notification)
    {
        if (!notification)
            return false;
        auto found = mHandlers.find(Key(sender.Get(), notification->GetID()));
        return found != mHandlers.end() && (mOwner->*found->second)(sender, notification) != NH_FORWARD_TO_BASE;
    }
    void UnregisterHandler(const VX::LNotificationDistributor* sender, VX::NotificationID id)
    {
        mHandlers.erase(Key(sender, id));
    }

private:
    using Key = std::pair<const VX::LNotificationDistributor*, VX::NotificationID>;
    T* const mOwner;
    std::map<Key, Handler> mHandlers;
};

// The control factory as generated registrations reach it.
class ControlFactoryRCPtr
{
public:
    ControlFactoryRCPtr(const RCPtr<VX::LControlFactory>& factory) : mFactory(factory) {}
    const ControlFactoryRCPtr* operator->() const { return this; }
    // The first registration of a name stays. 0; E_FAIL without a factory.
    HRESULT RegisterControlClass(const _TCHAR* typeName, VX::ControlCreateFunction create) const
    {
        return mFactory ? mFactory->RegisterControlCreateFunction(VX::GeneratedCode::Wide(typeName), create) : E_FAIL;
    }

private:
    RCPtr<VX::LControlFactory> mFactory;
};
