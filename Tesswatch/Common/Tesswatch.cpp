#include "Tesswatch/Common/Tesswatch.h"

#include "Platform/Base/KsTopology.h"
#include "Tesslink/Common/DriverKey.h"
#include "Tesslink/Common/HexText.h"
#include "Tesswatch/Common/InstanceRecords.h"
#include "Tesswatch/Common/InterfaceScan.h"
#include "Tesswatch/Common/ServerLaunch.h"
#include "ZIZizuzorir/System/RegistryKey.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"
#include "ZIZizuzorir/Utilities/Storage/VariantEx.h"

Tesswatch::Tesswatch()
    : mServiceName(u"Tolvar X Tesswatch"), mDisplayName(u"Tolvar X Audio Device Monitor"),
      mDescription(u"Manages device settings and hot plugging for Varneth Tolvar X devices.")
{
}

void Tesswatch::OnStart()
{
    InstanceRecords::RestoreSettingsBackup();
    VX::LRegistryKey driverKey(VX::LRegistryKey::LocalMachine, VX::StringW(Tesslink::kDriverKeyPath), 0);
    VX::Variant name;
    name.SetString("Tolvar X");
    driverKey.SetValue(VX::StringW(u"DriverName"), name);
    TidyInstances();
    ScanControlFilters(false);
}

void Tesswatch::ScanControlFilters(bool asRemoved)
{
    for (const VX::StringW& path : PresentInterfaces(KSCATEGORY_TOPOLOGY))
    {
        if (asRemoved)
            OnDeviceRemoval(path);
        else
            OnDeviceArrival(path);
    }
}

DWORD Tesswatch::HandlerEx(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context)
{
    constexpr DWORD kSuspend = 4, kResumeCritical = 6, kResumeSuspend = 7, kDetachAll = 128;
    switch (control)
    {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
    case SERVICE_CONTROL_INTERROGATE:
    case SERVICE_CONTROL_DEVICEEVENT:
    case SERVICE_CONTROL_SESSIONCHANGE:
        break;
    case SERVICE_CONTROL_SHUTDOWN:
        ScanControlFilters(true);
        break;
    case SERVICE_CONTROL_POWEREVENT:
        if (eventType == kSuspend)
            ScanControlFilters(true);
        else if (eventType == kResumeCritical)
        {
            InstanceRecords::DetachAllInstances();
            ScanControlFilters(false);
        }
        else if (eventType == kResumeSuspend)
            ScanControlFilters(false);
        break;
    case kDetachAll:
        InstanceRecords::DetachAllInstances();
        break;
    default:
        LogEvent(EVENTLOG_ERROR_TYPE, u"Bad service request");
        break;
    }
    return Service::HandlerEx(control, eventType, eventData, context);
}

void Tesswatch::OnStop()
{
    InstanceRecords::DetachAllInstances();
}

void Tesswatch::TidyInstances()
{
    GUID product = Tesslink::ProductKey(Tesslink::kProductVendorId, Tesslink::kProductProductId);
    VX::LRegistryKey driverKey(VX::LRegistryKey::LocalMachine, VX::StringW(Tesslink::kDriverKeyPath), 0);
    VX::RCPtr<VX::LRegistryKey> productKey = driverKey.SubKey(VX::StringW(VX::BytesToHex32(&product).GetString()));
    VX::RCPtr<VX::LRegistryKey> instances =
        productKey ? productKey->SubKey(VX::StringW(Tesslink::kInstancesKey)) : nullptr;
    VX::StringArrayT names;
    // Listed, so created when missing.
    if (!instances || instances->Open(false) < 0 || instances->GetSubKeyNames(names) < 0)
        return;
    if (names.GetCount() == 0)
    {
        InstanceRecords::CreateInstanceKey(*instances, 1);
        return;
    }
    for (uint32_t i = 0; i < names.GetCount(); ++i)
    {
        VX::RCPtr<VX::LRegistryKey> instance = instances->GetSubKey(*names.GetAt(i));
        VX::RCPtr<VX::LRegistryKey> attached = instance ? instance->GetSubKey(VX::StringW(u"Attached")) : nullptr;
        VX::VariantEx flag;
        if (attached && attached->GetValue(VX::StringW(), flag) == S_OK && flag.GetBool())
        {
            flag.SetBool(false);
            attached->SetValue(VX::StringW(), flag);
        }
    }
}

void Tesswatch::OnDeviceArrival(const VX::StringW& path)
{
    InstanceRecords::Arrival arrival = InstanceRecords::RecordArrival(path);
    if (!arrival.Error.IsEmpty())
        LogEvent(EVENTLOG_ERROR_TYPE, u"%s", arrival.Error.GetString());
    if (arrival.IdString.IsEmpty())
        return;
    VX::StringW error = ServerLaunch::LaunchServer(arrival.IdString);
    if (!error.IsEmpty())
        LogEvent(EVENTLOG_ERROR_TYPE, u"%s", error.GetString());
}

void Tesswatch::OnDeviceRemoval(const VX::StringW& path)
{
    InstanceRecords::RecordRemoval(path);
}
