#include "Panel/Panel/UI/Common/MainControl.h"

#include "Panel/Panel/UI/Common/Application.h"
#include "Panel/Panel/UI/Common/ScreenParts.h"
#include "Panel/Panel/UI/DeviceView.h"
#include "Platform/Gui/MessageBox.h"
#include "Platform/Core/WinError.h"
#include "Platform/Registry/Registry.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/Controls/Panel.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"
#include "ZIZizuzorir/System/DebugStream.h"

namespace VX
{
namespace
{
const WCHAR kStateChange[] = u"NID_PARAM_MODULE_STATE_CHANGE";
const WCHAR kChangeRequest[] = u"NID_PARAM_MODULE_CHANGE_REQ";

// Built-in ids of the device's connection, its active-client claim and its user-defined name.
constexpr int32_t kConnectionId = -2;
constexpr int32_t kActiveClientId = -4;
constexpr int32_t kUserDefinedNameId = -8;

// Why the machine's registry store cannot be read, in words that name its file; empty when it
// can (its Software key is always there).
StringW MachineStoreFailure()
{
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &key);
    StringW failure;
    if (status == ERROR_SUCCESS)
        RegCloseKey(key);
    else
        failure.AssignNarrow(Platform::RegistryErrorText(status).c_str());
    return failure;
}
}

LMainControl::LMainControl(const RCPtr<LControl>& parent, const StringW& name) : LHandlingControl(parent, name) {}

LMainControl::~LMainControl() = default;

HRESULT LMainControl::Initialize()
{
    HRESULT result = LControl::Initialize();
    RCPtr<LRootModuleEngine> engine = LApplication::GetRunningEngine();
    if (result >= 0)
    {
        mNotificationHandler = new LNotificationHandler<LMainControl>(this);
        try
        {
            mDeviceView = GetPart<LDeviceView>(u"viewDevice");
            if (!mDeviceView)
                RaiseMissingPart("LMainControl", "viewDevice");
            mStatusView = GetPart<LPanel>(u"viewStatus");
            mDeviceSelector = GetPart<LPanel>(u"panelDeviceSelector");
            VX_THROW_IF_FAILED(mNotificationHandler->RegisterHandler(
                &LMainControl::OnParamModuleStateChange, 0, GetApplicationNotificationCenter(), kStateChange, 0));
        }
        catch (const std::runtime_error& error)
        {
            // Without the device view no value reaches the screens; the engine still runs.
            DebugOutput::Stream() << error.what() << std::endl;
        }
        SetFirstParamID(nullptr, engine ? engine->GetFirstParamID() : 0, 0);
    }
    if (engine)
        engine->SetRemoteSearch(true);
    return result;
}

int32_t LMainControl::AdjustWindowRect(RectT<double>&)
{
    if (RCPtr<LRootModuleEngine> engine = LApplication::GetRunningEngine())
        engine->SetRemoteSearch(true);
    return 0;
}

int32_t LMainControl::SendParamValue(const ParamDescriptor& descriptor, const Variant& value, int32_t)
{
    if (descriptor.id == mApplied.id && descriptor.index == mApplied.index)
        return 1;
    // Delivered at once: the engine writes the value before the user's next pick is taken.
    return GetApplicationNotificationCenter()->Distribute(
        LNotification::Create(kChangeRequest, ParamChangePair::Create(descriptor, value)));
}

int32_t LMainControl::RequestParamValue(const ParamDescriptor& descriptor, const Variant& value)
{
    return SendParamValue(descriptor, value, 0);
}

RCPtr<IDevice> LMainControl::GetDevice() const
{
    return RCPtr<IDevice>(mDeviceView.Get());
}

bool LMainControl::CanClose() const
{
    return true;
}

int32_t LMainControl::OnParamModuleStateChange(const RCPtr<LNotificationDistributor>&,
                                               const RCPtr<LNotification>& notification, int32_t)
{
    LRefCountedObject* payload = notification->GetParameter().Get();
    if (auto* pair = dynamic_cast<ParamChangePair*>(payload))
    {
        ApplyParamValue(pair->first, pair->second);
    }
    else if (auto* list = dynamic_cast<LWrapper<ParamValues>*>(payload))
    {
        ParamValuesReader items(*list);
        ParamDescriptor descriptor;
        Variant value;
        for (int32_t read; (read = items.Next(value, descriptor.id, descriptor.index)) != kParamListNoItem;)
            if (read == 0)
                ApplyParamValue(descriptor, value);
    }
    return 1;
}

void LMainControl::ApplyParamValue(const ParamDescriptor& descriptor, const Variant& value)
{
    mApplied = descriptor;
    // A module that fails must not leave the descriptor set (the user's later changes of the
    // parameter would be taken for echoes) nor stop the values after it.
    try
    {
        switch (descriptor.id)
        {
        case kActiveClientId:
        {
            Variant accepted;
            value.GetArrayElement(1, accepted);
            if (mDeviceView)
                mDeviceView->SetAttachedState(accepted.GetBool());
            break;
        }
        case kConnectionId:
            ApplyConnection(value);
            break;
        case kUserDefinedNameId:
            if (value.GetType() == VariantType::String && mDeviceView)
            {
                StringW name;
                name.AssignNarrow(value.GetStringPtr());
                mDeviceView->SetDeviceName(name);
            }
            break;
        default:
            if (value.IsEmpty())
                break;
            if (LParameterizedModule* owner = GetOwnerModule(descriptor.id))
                owner->SetParamValueLocal(mApplied, value, /*fromDevice*/ true);
        }
    }
    catch (const std::exception& error)
    {
        DebugOutput::Stream() << "LMainControl: the value of parameter " << descriptor.id
                              << " was not applied: " << error.what() << std::endl;
    }
    mApplied = ParamDescriptor();
}

void LMainControl::ApplyConnection(const Variant& value)
{
    if (mDeviceView)
        mDeviceView->SetAttachedState(value.GetBool());
    if (!value.IsEmpty())
        return;
    // The connection cannot be read: without a device list the device server is out of reach.
    RCPtr<LRootModuleEngine> engine = LApplication::GetRunningEngine();
    Array<Variant> devices;
    if ((engine ? engine->GetDeviceList(devices) : E_FAIL) < 0)
        ReportUnreachableServer();
}

void LMainControl::ReportUnreachableServer()
{
    StringW title, message;
    if (mStringTable)
    {
        mStringTable->GetString(u"HARDWARE_CONFIG_ERROR_TITLE", title);
        mStringTable->GetString(u"HARDWARE_CONFIG_ERROR_MESSAGE", message);
        // A store that cannot be read is why nothing could be reached: the box says so, rather
        // than suggest reinstalling.
        StringW failure = MachineStoreFailure();
        StringW lead;
        if (!failure.IsEmpty() && mStringTable->GetString(u"REGISTRY_STORE_ERROR_MESSAGE", lead))
            message = lead + StringW(u" ") + failure + StringW(u".");
    }
    GetControlEnvironment().MessageBox(message, title, MB_ICONERROR);
    GetApplicationNotificationCenter()->Post(LNotification::Create(u"NID_APP_EXIT_REQ", nullptr));
}
}
