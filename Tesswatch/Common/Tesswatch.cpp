/*
 * Keeps the registry's instance records in step with the control filters present and starts the
 * programs that arriving devices call for. HandlerEx turns control requests into jobs on mQueue,
 * so registry work and launches stay off the dispatcher thread. Live events and scans of present
 * interfaces meet in OnInterfaceArrival and OnInterfaceRemoval, which branch by class: topology
 * leads to InstanceRecords and the device's server, audio and USB lead to the driver replacer.
 * Start fills the candidate lists before it subscribes to anything. OnStart and OnStop wait for
 * the queue, so their work is complete when they return.
 */
#include "Tesswatch/Common/Tesswatch.h"

#include "Platform/Base/KsAudioFormats.h"
#include "Platform/Base/KsTopology.h"
#include "Platform/Base/UsbIoDef.h"
#include "Platform/Core/WinError.h"
#include "Platform/Files/FilePaths.h"
#include "Platform/Processes/ProgramBitness.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Service/WtsApi32.h"
#include "Platform/Setup/SetupApi.h"
#include "Platform/Setup/VersionInfo.h"
#include "Tesslink/Common/DriverKey.h"
#include "Tesslink/Common/HexText.h"
#include "Tesslink/Common/VidPid.h"
#include "Tesswatch/Common/InstanceRecords.h"
#include "Tesswatch/Common/ElevatedLaunch.h"
#include "Tesswatch/Common/InterfaceScan.h"
#include "Tesswatch/Common/ReplacerArguments.h"
#include "Tesswatch/Common/ServerLaunch.h"
#include "ZIZizuzorir/System/RegistryKey.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"
#include "ZIZizuzorir/Utilities/Storage/VariantEx.h"

#include <algorithm>
#include <cstring>

namespace
{
// The candidates of one subkey of the driver key, which is only read: each value's name (not
// empty, its value readable) as `name` makes it, and the value as text. A key that cannot be
// read leaves both lists empty.
void ReadCandidates(const char16_t* subkey, VX::StringW (*name)(const VX::StringW&), std::vector<VX::StringW>& ids,
                    std::vector<VX::StringW>& infPaths)
{
    VX::StringW path(Tesslink::kDriverKeyPath);
    path += u"\\";
    path += subkey;
    VX::LRegistryKey key(VX::LRegistryKey::LocalMachine, path, 0);
    VX::StringArrayT names;
    if (key.GetValueNames(names) < 0)
        return;
    for (uint32_t i = 0; i < names.GetCount(); ++i)
    {
        const VX::StringW& valueName = *names.GetAt(i);
        VX::VariantEx value;
        if (valueName.IsEmpty() || key.GetValue(valueName, value) != S_OK)
            continue;
        // The two lists grow together, so the same index in both belongs to the same registry
        // value; a skipped value adds to neither.
        ids.push_back(name(valueName));
        infPaths.push_back(value.GetType() == VX::VariantType::String ? VX::StringW(value.GetStringPtr())
                                                                      : value.ToString());
    }
}

// Replacer candidates are matched against interface paths, whose separators are "#".
VX::StringW ReplacerName(const VX::StringW& name)
{
    // "USB\VID_1234&PID_0001" becomes "usb#vid_1234&pid_0001", the form in which an interface path
    // holds it.
    VX::StringW lower = name.ToLower();
    lower.ReplaceChars(u"\\", u'#');
    return lower;
}

VX::StringW NotBoundName(const VX::StringW& name)
{
    // The backslashes stay, because these names are not looked for in a path directly:
    // OnUsbDeviceArrival first passes them through ReplacerArguments::ParentPattern.
    return name.ToLower();
}

bool SameClass(const GUID& a, const GUID& b)
{
    // A GUID has no padding (4 + 2 + 2 + 8 = 16 bytes), so equal bytes mean equal fields.
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
}

// The system's generation is found out once here, because the session check and every launch pass
// it on to ElevatedLaunch.
Tesswatch::Tesswatch()
    : mServiceName(u"Tolvar X Tesswatch"), mDisplayName(u"Tolvar X Audio Device Monitor"),
      mDescription(u"Manages device settings and hot plugging for Varneth Tolvar X devices."),
      mIsVistaOrLater(ElevatedLaunch::IsVistaOrLater())
{
}

void Tesswatch::OnStart()
{
    // Events that arrive while Start runs are queued behind it, so their handlers find the
    // candidate lists complete and the old records tidied.
    mQueue.Post([this] { Start(); });
    mQueue.Wait();
}

void Tesswatch::Start()
{
    // Comes before the steps that read and write the driver key. A failure is logged and the start
    // goes on.
    if (FAILED(InstanceRecords::RestoreSettingsBackup()))
        LogEvent(EVENTLOG_ERROR_TYPE,
                 u"RestoreSettingsBackup(): the settings backup could not be restored and is kept");
    ReadCandidates(u"TessmendCandidates", ReplacerName, mReplacerCandidates, mReplacerInfPaths);
    ReadCandidates(u"DriverNotBoundCandidates", NotBoundName, mNotBoundCandidates, mNotBoundInfPaths);
    // Subscriptions come before the scans below. A device that appears in between is then
    // announced by an event even if the scan ran too early for it; the price is that one device
    // may be handled twice.
    mTopologyNotification = Watch(KSCATEGORY_TOPOLOGY);
    // Without candidates an audio or USB arrival could start nothing, so those classes are not
    // watched at all.
    if (!mReplacerCandidates.empty())
        mKsAudioNotification = Watch(KSCATEGORY_AUDIO);
    if (!mNotBoundCandidates.empty())
        mUsbNotification = Watch(GUID_DEVINTERFACE_USB_DEVICE);
    VX::LRegistryKey driverKey(VX::LRegistryKey::LocalMachine, VX::StringW(Tesslink::kDriverKeyPath), 0);
    VX::Variant name;
    name.SetString("Tolvar X");
    // The first write of a start: a store that takes nothing (full, damaged) is said here.
    if (FAILED(driverKey.SetValue(VX::StringW(u"DriverName"), name)))
    {
        VX::StringW reason;
        reason.AssignNarrow(Platform::RegistryErrorText(static_cast<LSTATUS>(GetLastError())).c_str());
        LogEvent(EVENTLOG_ERROR_TYPE, u"OnStart(): cannot write DriverName: %s", reason.GetString());
    }
    // Must stay ahead of the topology scan: run after it, this would clear the Attached flags of
    // the devices just found present.
    TidyInstances();
    ScanInterfaces(KSCATEGORY_TOPOLOGY, false);
    if (!mNotBoundCandidates.empty())
        ScanInterfaces(GUID_DEVINTERFACE_USB_DEVICE, false);
    // The replacer can only be launched into an active console session. Without one the scan is
    // left out here and made up for at the next logon, in OnSessionChange.
    if (HasActiveConsoleSession())
        ScanInterfaces(KSCATEGORY_AUDIO, false);
}

HDEVNOTIFY Tesswatch::Watch(const GUID& interfaceClass)
{
    // With DEVICE_NOTIFY_SERVICE_HANDLE the recipient is the service's status handle, so
    // mStatusHandle must be set before this is called, and the events reach HandlerEx as
    // SERVICE_CONTROL_DEVICEEVENT. A refused registration gives null, which OnStop and the
    // Watches... queries take as no subscription.
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = interfaceClass;
    return RegisterDeviceNotificationW(reinterpret_cast<HANDLE>(mStatusHandle), &filter, DEVICE_NOTIFY_SERVICE_HANDLE);
}

void Tesswatch::OnStop()
{
    // The subscriptions end first, so that no further arrival is queued behind the detaching job
    // and marks an instance attached again. Clearing each handle keeps a second call from ending
    // the same subscription twice.
    for (HDEVNOTIFY* notification : {&mTopologyNotification, &mKsAudioNotification, &mUsbNotification})
    {
        if (*notification)
            UnregisterDeviceNotification(*notification);
        *notification = nullptr;
    }
    mQueue.Post([this] { DetachAllInstances(); });
    mQueue.Wait();
}

DWORD Tesswatch::HandlerEx(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context)
{
    constexpr DWORD kSuspend = 4, kResumeCritical = 6, kResumeSuspend = 7, kDetachAll = 128;
    switch (control)
    {
    // These need nothing from this class; they are listed so that they do not fall into the
    // bad-request case, and go on to the base below.
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
    case SERVICE_CONTROL_INTERROGATE:
        break;
    case SERVICE_CONTROL_SHUTDOWN:
        mQueue.Post([this] { ScanInterfaces(KSCATEGORY_TOPOLOGY, true); });
        break;
    case SERVICE_CONTROL_DEVICEEVENT:
    {
        // The record lives only as long as this call: the queue gets a copy of it.
        GUID interfaceClass;
        std::u16string path;
        // A broadcast that is not about a device interface is dropped here, but still gets the
        // base's answer after the switch.
        if (!Platform::ReadDeviceBroadcast(eventData, &interfaceClass, &path))
            break;
        DWORD size = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(eventData)->dbcc_size;
        std::vector<uint8_t> record(static_cast<const uint8_t*>(eventData),
                                    static_cast<const uint8_t*>(eventData) + size);
        // A record shorter than the declared structure is filled up with zeros, so the queued job
        // can read its copy as a whole structure.
        record.resize(std::max<size_t>(size, sizeof(DEV_BROADCAST_DEVICEINTERFACE_W)), 0);
        mQueue.Post([this, eventType, record] { OnDeviceEvent(eventType, record.data()); });
        break;
    }
    case SERVICE_CONTROL_POWEREVENT:
        if (eventType == kSuspend)
            mQueue.Post([this] { ScanInterfaces(KSCATEGORY_TOPOLOGY, true); });
        else if (eventType == kResumeCritical)
            mQueue.Post([this] {
                // A critical resume follows a suspend that may not have been announced, so the
                // removal scan may never have run and the records may still show devices as
                // attached. Detaching and scanning are one job, so no other queued event can come
                // between them.
                DetachAllInstances();
                ScanInterfaces(KSCATEGORY_TOPOLOGY, false);
            });
        else if (eventType == kResumeSuspend)
            mQueue.Post([this] { ScanInterfaces(KSCATEGORY_TOPOLOGY, false); });
        break;
    case SERVICE_CONTROL_SESSIONCHANGE:
        mQueue.Post([this, eventType] { OnSessionChange(eventType); });
        break;
    // Codes 128 to 255 are the ones Windows leaves for a service to define; this one can be sent
    // by any program allowed to control the service.
    case kDetachAll:
        mQueue.Post([this] { DetachAllInstances(); });
        break;
    default:
        LogEvent(EVENTLOG_ERROR_TYPE, u"Bad service request");
        break;
    }
    // The base comes last, so on a stop the jobs posted by earlier requests are already in the
    // queue when OnStop waits for it. Its return value is the answer to the manager, also for a
    // code logged as bad.
    return Service::HandlerEx(control, eventType, eventData, context);
}

void Tesswatch::OnDeviceEvent(DWORD eventType, const void* eventData)
{
    GUID interfaceClass;
    std::u16string path;
    if (!Platform::ReadDeviceBroadcast(eventData, &interfaceClass, &path))
        return;
    if (eventType == DBT_DEVICEARRIVAL)
        OnInterfaceArrival(interfaceClass, VX::StringW(path.c_str()));
    else if (eventType == DBT_DEVICEREMOVECOMPLETE)
        OnInterfaceRemoval(interfaceClass, VX::StringW(path.c_str()));
}

void Tesswatch::OnInterfaceArrival(const GUID& interfaceClass, const VX::StringW& path)
{
    if (SameClass(interfaceClass, KSCATEGORY_TOPOLOGY))
        OnDeviceArrival(path);
    else if (SameClass(interfaceClass, KSCATEGORY_AUDIO))
        OnAudioInterfaceArrival(path);
    else if (SameClass(interfaceClass, GUID_DEVINTERFACE_USB_DEVICE))
        OnUsbDeviceArrival(path);
}

void Tesswatch::OnInterfaceRemoval(const GUID& interfaceClass, const VX::StringW& path)
{
    // Only control filters have instance records to mark; an audio or USB arrival leaves nothing
    // here that its removal would have to undo.
    if (SameClass(interfaceClass, KSCATEGORY_TOPOLOGY))
        OnDeviceRemoval(path);
}

void Tesswatch::ScanInterfaces(const GUID& interfaceClass, bool asRemoved)
{
    // Feeds the same two entry points as live events, so a device found by a scan is treated
    // exactly like one that has just come or gone.
    for (const VX::StringW& path : PresentInterfaces(interfaceClass))
    {
        if (asRemoved)
            OnInterfaceRemoval(interfaceClass, path);
        else
            OnInterfaceArrival(interfaceClass, path);
    }
}

void Tesswatch::OnSessionChange(DWORD eventType)
{
    // The known types form the range 1 to 9. A logon (5) scans, a lock (7) passes silently, and 0
    // or 12 is logged.
    if (eventType == WTS_SESSION_LOGON)
        ScanInterfaces(KSCATEGORY_AUDIO, false);
    else if (eventType < WTS_CONSOLE_CONNECT || eventType > WTS_SESSION_REMOTE_CONTROL)
        LogEvent(EVENTLOG_ERROR_TYPE, u"OnSessionChange: ERROR unrecognized session change event");
}

bool Tesswatch::HasActiveConsoleSession(DWORD* sessionId) const
{
    return ElevatedLaunch::HasActiveConsoleSession(mIsVistaOrLater, sessionId);
}

void Tesswatch::OnAudioInterfaceArrival(const VX::StringW& path)
{
    // Counted before any test, so paths without a candidate count too. The counter is atomic
    // because it is raised on the queue's thread and may be read from another.
    ++mAudioArrivals;
    int candidate = ReplacerArguments::FirstContainedCandidate(path, mReplacerCandidates);
    if (candidate < 0)
        return;
    VX::StringW service;
    // The tests run from left to right, so the walk over the present devices is made only for a
    // "\global" path. usbaudio is the class driver that Windows supplies: once another driver is
    // bound to the device, this test fails and its arrival starts no further replacement.
    if (path.ToLower().Find(VX::StringW(u"\\global")) < 0 ||
        GetDeviceService(KSCATEGORY_AUDIO, path, service) != S_OK || service != VX::StringW(u"usbaudio"))
        return;
    uint32_t vendorId = 0, productId = 0;
    Tesslink::ParseVidPid(path, vendorId, productId);
    // The candidate's index also picks its INF path, as ReadCandidates filled both lists in step.
    const VX::StringW& infPath = mReplacerInfPaths[candidate];
    LogEvent(EVENTLOG_INFORMATION_TYPE, u"Replacing class driver for Vid: 0x%08X Pid: 0x%08X using INF %s\n", vendorId,
             productId, infPath.GetString());
    VX::StringW replacer = ReplacerPath();
    if (!replacer.IsEmpty())
        LaunchAppInActiveConsoleSessionElevated(replacer,
                                                ReplacerArguments::ClassDriver(replacer, vendorId, productId, infPath),
                                                mReplacerCandidates[candidate].GetString());
}

void Tesswatch::OnUsbDeviceArrival(const VX::StringW& path)
{
    ++mUsbArrivals;
    VX::StringW lower = path.ToLower();
    // Unlike the audio trigger, the loop goes on after a match: a composite device that is the
    // parent of two candidates gets a launch for each. They do not block each other, since the
    // candidate is the launch key.
    for (size_t i = 0; i < mNotBoundCandidates.size(); ++i)
    {
        VX::StringW service;
        if (lower.Find(ReplacerArguments::ParentPattern(mNotBoundCandidates[i])) >= 0 &&
            GetDeviceService(GUID_DEVINTERFACE_USB_DEVICE, path, service) == S_OK && service == VX::StringW(u"usbccgp"))
            LaunchNotBoundReplacement(mNotBoundCandidates[i], mNotBoundInfPaths[i]);
    }
}

HRESULT Tesswatch::LaunchNotBoundReplacement(const VX::StringW& candidate, const VX::StringW& infPath)
{
    VX::StringW replacer = ReplacerPath();
    // An empty path was already reported by ReplacerPath, so nothing is added here and the result
    // stays S_OK.
    if (!replacer.IsEmpty())
        LaunchAppInActiveConsoleSessionElevated(replacer, ReplacerArguments::NotBound(replacer, candidate, infPath),
                                                candidate.GetString());
    return S_OK;
}

VX::StringW Tesswatch::ReplacerPath()
{
    VX::StringW replacer;
    // Looked up anew for each trigger, so a replacer that is installed or moved while the service
    // runs is found without a restart.
    if (ServerLaunch::GetAppPath(VX::StringW(u"TessmendApp"), replacer, IsRunningUnderWow64()) != S_OK)
    {
        LogEvent(EVENTLOG_ERROR_TYPE, u"Error: couldn't find driver replacer app registry key");
        return VX::StringW();
    }
    DWORD attributes = GetFileAttributesW(replacer.GetString());
    // A folder of that name counts as missing, like a path that cannot be queried. The empty
    // result tells the callers to start nothing.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
    {
        LogEvent(EVENTLOG_INFORMATION_TYPE, u"Tessmend does not exist (%s)", replacer.GetString());
        return VX::StringW();
    }
    return replacer;
}

HRESULT Tesswatch::GetDeviceService(const GUID& interfaceClass, const VX::StringW& path, VX::StringW& service) const
{
    // Stays E_FAIL until a service name has really been read, so an absent device and one without
    // a driver give the same answer. `service` is written only on success.
    HRESULT result = E_FAIL;
    VX::StringW wanted = path.ToLower();
    // The first interface of that path whose service can be read; the walk goes on past one
    // without.
    VisitPresentInterfaces(interfaceClass, [&](HDEVINFO set, SP_DEVINFO_DATA& device, const VX::StringW& present) {
        // Returning true continues the walk, false ends it.
        if (present.ToLower() != wanted)
            return true;
        DWORD size = 0;
        // Called without a buffer only to learn the size in bytes; its failure is expected. When
        // the device has no service the size stays 0 and the next test passes it over.
        SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_SERVICE, nullptr, nullptr, 0, &size);
        if (size < sizeof(WCHAR))
            return true;
        // One element more than the data needs keeps the text terminated even if the stored value
        // is not: "usbccgp" with its terminator is 16 bytes, which gives 9 elements, the last left
        // at 0.
        std::vector<WCHAR> name(size / sizeof(WCHAR) + 1, 0);
        if (!SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_SERVICE, nullptr,
                                               reinterpret_cast<BYTE*>(name.data()), size, nullptr) ||
            name[0] == 0)
            return true;
        service = VX::StringW(name.data());
        result = S_OK;
        return false;
    });
    return result;
}

bool Tesswatch::IsRunningUnderWow64()
{
    BOOL wow64 = FALSE;
    // If the question itself fails, the answer is "no", and ReplacerPath then passes false to the
    // registry lookup.
    if (!IsWow64Process(GetCurrentProcess(), &wow64))
    {
        LogLastError(u"IsWow64Process() failed");
        return false;
    }
    return wow64 != FALSE;
}

void Tesswatch::LaunchAppInActiveConsoleSessionElevated(const VX::StringW& program,
                                                        const std::vector<std::string>& arguments,
                                                        const std::u16string& key)
{
    // The service starts no other program this way than the driver replacer.
    ElevatedLaunch::Outcome outcome =
        ElevatedLaunch::Launch(mIsVistaOrLater, program, "Tessmend", arguments, key, mRunning);
    switch (outcome.What)
    {
    case ElevatedLaunch::Result::NoSession:
        LogEvent(EVENTLOG_INFORMATION_TYPE, u"LaunchAppInActiveConsoleSessionElevated(): no active session (0x%08lX)",
                 outcome.Session);
        break;
    case ElevatedLaunch::Result::Untrusted:
        // The reason names the file at fault (the program, its signature or a folder).
        LogEvent(EVENTLOG_INFORMATION_TYPE,
                 u"LaunchAppInActiveConsoleSessionElevated(): signature verification failed for file %s: %s",
                 program.GetString(), outcome.Detail.GetString());
        break;
    case ElevatedLaunch::Result::Failed:
        LogEvent(EVENTLOG_INFORMATION_TYPE, u"CreateProcessAsUser failed: %s", outcome.Detail.GetString());
        break;
    case ElevatedLaunch::Result::Repeating:
        // Breaks a circle: a run that leaves the device on its old driver lets the same trigger
        // fire again, which would start the next run without end.
        LogEvent(EVENTLOG_ERROR_TYPE,
                 u"Tessmend is not started again for %s: its last %d runs each brought back what starts it",
                 key.c_str(), RunningLaunches::kMostRepeats);
        break;
    case ElevatedLaunch::Result::Started:
    case ElevatedLaunch::Result::AlreadyRunning:
        break;
    }
}

void Tesswatch::TidyInstances()
{
    GUID product = Tesslink::ProductKey(Tesslink::kProductVendorId, Tesslink::kProductProductId);
    VX::LRegistryKey driverKey(VX::LRegistryKey::LocalMachine, VX::StringW(Tesslink::kDriverKeyPath), 0);
    // The product's key is named by the hexadecimal text of its GUID's bytes, and the instance
    // keys lie below it. A null at either step leads to the early return.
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
        // Only a flag that is set is written back, so records already detached stay untouched. An
        // instance without the key or with an unreadable flag is passed over.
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
    // Reported before the id is tested, because a failed record comes back without an id as well
    // and its reason would be lost at the return below.
    ReportRecordFailure(arrival.Error);
    if (arrival.IdString.IsEmpty())
        return;
    VX::StringW error = ServerLaunch::LaunchServer(arrival.IdString);
    if (!error.IsEmpty())
        LogEvent(EVENTLOG_ERROR_TYPE, u"%s", error.GetString());
}

void Tesswatch::OnDeviceRemoval(const VX::StringW& path)
{
    ReportRecordFailure(InstanceRecords::RecordRemoval(path));
}

void Tesswatch::DetachAllInstances()
{
    ReportRecordFailure(InstanceRecords::DetachAllInstances());
}

void Tesswatch::ReportRecordFailure(const VX::StringW& failure)
{
    // An empty text means success, which lets the callers pass a record's result on untested.
    if (!failure.IsEmpty())
        LogEvent(EVENTLOG_ERROR_TYPE, u"%s", failure.GetString());
}
