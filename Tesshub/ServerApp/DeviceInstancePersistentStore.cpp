/*
 * Keeps one device instance's records in the registry and holds its driver open while the instance
 * is attached. A change of the Attached key fires an event, whose thread re-arms the watch, reads
 * the flag and opens or drops the driver. The driver calls back with values, which are translated
 * to device parameter ids and handed to the receiver; client reads and writes take the opposite
 * way through the same table. The watch is first armed in OnConnectionChanged, so the constructor
 * alone opens no device.
 */
#include "Tesshub/ServerApp/DeviceInstancePersistentStore.h"

#include "Platform/Core/DebugOutput.h"
#include "Platform/Core/WinError.h"
#include "Platform/Core/Waits.h"
#include "Platform/Registry/Registry.h"
#include "Tesslink/Common/DeviceIdString.h"
#include "ZIZizuzorir/System/ThreadWorker.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

#include <algorithm>
#include <string>
#include <vector>

using VX::Variant;

namespace
{
constexpr char16_t kDriversKey[] = u"Software\\Kestrin\\Audio\\Drivers\\{ba5441a1-713d-47bd-9ac1-0dcec9af1000}";
constexpr char16_t kAttachedKey[] = u"Attached";
constexpr char16_t kUserDefinedNameKey[] = u"UserDefinedName";
constexpr char16_t kVersionValue[] = u"Version";
constexpr char16_t kLastPathValue[] = u"LastPath";
constexpr char16_t kInitializedValue[] = u"Initialized";
constexpr char16_t kParamPrefix[] = u"Param";
// The fixed width is shared by SaveParamValue and ParamOffset and makes the order of the names the
// order of the offsets.
constexpr int32_t kParamDigits = 5;
// How often the probe asks again, and how long it waits between tries.
constexpr int kProbeRetries = 50;
// Fifty pauses of this length add up to about 5 s, besides the time the tries themselves take.
constexpr DWORD kProbeRetryMs = 100;

// The offset of a "Param" value: the name must be "Param" and exactly five decimal digits;
// -1 for any other name.
int32_t ParamOffset(const VX::StringW& name)
{
    const VX::StringW prefix(kParamPrefix);
    if (!name.StartsWith(prefix) || name.GetLength() != prefix.GetLength() + kParamDigits)
        return -1;
    int32_t offset = 0;
    // Five digits give at most 99999, so the sum cannot overflow. For "Param00012" it runs 0, 0,
    // 0, 1, 12.
    for (int32_t i = prefix.GetLength(); i < name.GetLength(); ++i)
    {
        char16_t digit = name.GetString()[i];
        if (digit < u'0' || digit > u'9')
            return -1;
        offset = offset * 10 + (digit - u'0');
    }
    return offset;
}

// Looser than ParamOffset: "ParamX" passes too, so clearing a key without a version also removes
// names that would not load.
bool IsParamName(const VX::StringW& name)
{
    return name.StartsWith(VX::StringW(kParamPrefix));
}

// The unnamed value of a key.
const VX::StringW kDefaultValue;

// Why the instance's keys could not be reached, from the registry's result: a process without
// write access to the machine's registry is refused; a store that fails in itself (damaged,
// full, unreadable) says so, naming its file.
std::string UnreachableKeyText(DWORD error)
{
    // ERROR_SUCCESS means that no reason was recorded; it is told as a refusal, not as a failure
    // with a success text.
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SUCCESS)
        return "Access Denied when opening device attached registry key.";
    return "Cannot open device attached registry key: " + Platform::RegistryErrorText(static_cast<LSTATUS>(error)) +
           ".";
}
}

// The watch thread's body: one run per change of the Attached key.
class LDeviceInstancePersistentStore::AttachedStateMonitor : public VX::LThreadWorker
{
public:
    explicit AttachedStateMonitor(LDeviceInstancePersistentStore* store) : mStore(store) {}
    DWORD Run(const VX::RCPtr<VX::LRefCountedObject>&) override
    {
        mStore->OnAttachedChanged();
        return 0;
    }

private:
    LDeviceInstancePersistentStore* const mStore; // outlives the thread, which it stops first
};

// Both hex parts are taken from the one id string, so the path cannot disagree with the id made
// from the same two GUIDs.
VX::StringW LDeviceInstancePersistentStore::InstanceKeyPath(const VX::DeviceIdentifier& identifier)
{
    GUID productKey, instanceKey;
    identifier.GetProductGUID(productKey);
    identifier.GetInstanceGUID(instanceKey);
    VX::StringW idString = VX::MakeDeviceIdString(productKey, instanceKey);
    VX::StringW path(kDriversKey);
    path += u"\\";
    path += VX::ProductKeyHex(idString);
    path += u"\\Instances\\";
    path += VX::InstanceKeyHex(idString);
    return path;
}

LDeviceInstancePersistentStore::LDeviceInstancePersistentStore(const Variant& identifier)
    : LParamCache(kParamCount), mIdentifier(identifier),
      mInstanceKey(new VX::LRegistryKey(VX::LRegistryKey::LocalMachine, InstanceKeyPath(mIdentifier), 0))
{
    // Writing scope: the instance key is made when missing.
    mAttachedKey = mInstanceKey->SubKey(kAttachedKey);
    // The error code is read at once, before another call can replace it.
    if (!mAttachedKey)
        VX_THROW_RUNTIME_ERROR(UnreachableKeyText(GetLastError()));
    // The thread only waits on the event for now; nothing arms the registry watch before
    // OnConnectionChanged does.
    mWatchEvent = new VX::LEvent;
    mWatchThread =
        VX::LEventGatedThreader::Create(mWatchEvent, new AttachedStateMonitor(this), nullptr, THREAD_PRIORITY_NORMAL);
}

// The watch stops before the attached lock is taken: a run of OnAttachedChanged needs that lock,
// so waiting for the run while holding it would never end.
LDeviceInstancePersistentStore::~LDeviceInstancePersistentStore()
{
    StopWatch();
    VX::CAutoLock guard(&mAttachedLock);
    HoldDriver(nullptr);
}

HRESULT LDeviceInstancePersistentStore::ReleaseInternalReferences()
{
    StopWatch();
    return LRefCountedObject::ReleaseInternalReferences();
}

// May run twice, from ReleaseInternalReferences and then from the destructor. The thread is
// stopped before the key is closed, so that no run works on a closed key.
void LDeviceInstancePersistentStore::StopWatch()
{
    if (mWatchThread)
        mWatchThread->Stop();
    VX::CAutoLock guard(&mAttachedLock);
    mAttachedKey->Close();
}

int32_t LDeviceInstancePersistentStore::DeviceParamToDriverParam(int32_t deviceParam)
{
    const DeviceParamRow* row = FindDeviceParam(deviceParam);
    return row ? row->driverParam : 0;
}

int32_t LDeviceInstancePersistentStore::DriverParamToDeviceParam(int32_t driverParam)
{
    const DeviceParamRow* row = FindDriverParam(driverParam);
    return row ? row->deviceParam : 0;
}

// OnDriverNotification and ReadExclusively hold the same lock for their whole call, which is what
// makes the change wait for them.
void LDeviceInstancePersistentStore::SetReceiver(DeviceCommunicationReceiver* receiver)
{
    VX::CAutoLock guard(&mNotificationLock);
    LDeviceCommunicationInterfaceT<2>::SetReceiver(receiver);
}

// Reads the flag without a lock. It is already true while ProbeDevice still waits for an answer,
// and turns false again if none comes.
bool LDeviceInstancePersistentStore::IsDeviceAttached()
{
    return mDeviceOpen.load(std::memory_order_acquire);
}

// The watch is armed before the first read, so a change between the two still fires; the watch
// thread then waits at the attached lock until this opening is done.
void LDeviceInstancePersistentStore::OnConnectionChanged()
{
    VX::CAutoLock guard(&mAttachedLock);
    mAttachedKey->Open(false);
    mAttachedKey->WatchChanges(mWatchEvent, /*watchSubtree*/ false);
    SetAttached(ReadAttached());
}

void LDeviceInstancePersistentStore::OnAttachedChanged()
{
    VX::CAutoLock guard(&mAttachedLock);
    // Re-armed before reading, so that a change after the read fires again.
    if (FAILED(mAttachedKey->WatchChanges(mWatchEvent, /*watchSubtree*/ false)))
        return;
    SetAttached(ReadAttached());
}

bool LDeviceInstancePersistentStore::ReadAttached()
{
    Variant attached;
    mAttachedKey->GetValue(kDefaultValue, attached);
    return attached.GetBool();
}

// A value that is missing or not narrow text gives an empty path. Opening the device calls this
// under the attached lock, so the notification lock comes second, as the lock order wants.
VX::StringW LDeviceInstancePersistentStore::GetLastPath()
{
    VX::CAutoLock guard(&mNotificationLock);
    Variant path;
    mInstanceKey->GetValue(kLastPathValue, path);
    VX::StringW text;
    if (path.GetType() == VX::VariantType::String)
        text.AssignNarrow(path.GetStringPtr());
    return text;
}

// The returned reference keeps the driver alive for its caller even if HoldDriver replaces it
// meanwhile.
VX::RCPtr<LDriver> LDeviceInstancePersistentStore::CurrentDriver()
{
    VX::CAutoLock guard(&mDriverLock);
    return mDriver;
}

// Only the pointer is swapped under the driver lock. Stopping the old driver's threads may take as
// long as a report in progress, and holding the lock that long would block the callers of
// CurrentDriver.
void LDeviceInstancePersistentStore::HoldDriver(const VX::RCPtr<LDriver>& driver)
{
    VX::RCPtr<LDriver> previous;
    {
        VX::CAutoLock guard(&mDriverLock);
        previous = std::exchange(mDriver, driver);
    }
    // Its threads stop here, on the attach path, so that a client thread that still holds
    // it (under the root lock) never has to wait for them.
    if (previous)
        previous->ReleaseInternalReferences();
}

// Makes up to 51 tries, attempts 0 to 50, with a pause after each but the last. Attached is read
// again after each pause, so a removal ends the wait early, and the path is read afresh for each
// reopening. The attached lock stays held throughout, so a watch run that fires meanwhile waits.
int32_t LDeviceInstancePersistentStore::ProbeDevice()
{
    for (int attempt = 0;; ++attempt)
    {
        char version[64];
        uint32_t size = sizeof version;
        VX::RCPtr<LDriver> driver = CurrentDriver();
        if (driver && driver->GetDeviceParam(DriverFirmwareVersionText, nullptr, 0, version, size) == S_OK)
            return S_OK;
        if (attempt == kProbeRetries)
            return E_FAIL;
        Sleep(kProbeRetryMs);
        if (!ReadAttached())
            return E_FAIL;
        HoldDriver(nullptr);
        HoldDriver(new LDriver(GetLastPath(), this));
    }
}

void LDeviceInstancePersistentStore::SetAttached(bool attached)
{
    if (!attached)
    {
        // The order shows in what the receiver sees: the zeroed status goes out while the driver
        // is still held, then the driver is dropped, and the connection state turns false last.
        mDeviceOpen.store(false, std::memory_order_release);
        if (VX::RCPtr<LDriver> driver = CurrentDriver())
            driver->PostZeroStatus();
        HoldDriver(nullptr);
        OnDriverNotification(-3, nullptr, 0);
        return;
    }
    mDeviceOpen.store(true, std::memory_order_release);
    HoldDriver(new LDriver(GetLastPath(), this));
    // Without a receiver the report returns E_FAIL, and the device is let go just as if it had not
    // answered.
    if (ProbeDevice() == S_OK && OnDriverNotification(-4, nullptr, 0) == S_OK)
    {
        // Outside the notification lock: the driver's lock comes before it.
        if (IsActive())
            CurrentDriver()->EnableNotifications();
        Variant initialized;
        initialized.SetBool(true);
        mInstanceKey->SetValue(kInitializedValue, initialized);
        return;
    }
    // A device that does not answer is not kept open; the next change of Attached tries again.
    mDeviceOpen.store(false, std::memory_order_release);
    HoldDriver(nullptr);
    OnDriverNotification(-3, nullptr, 0);
}

// A poll's reports arrive here on a thread that already holds this lock through ReadExclusively,
// so the lock has to be re-entrant.
int32_t LDeviceInstancePersistentStore::OnDriverNotification(int32_t driverParamId, const void* data, uint32_t size)
{
    VX::CAutoLock guard(&mNotificationLock);
    DeviceCommunicationReceiver* receiver = GetReceiver();
    if (!receiver)
        return E_FAIL;
    Variant value;
    if (data)
        value.SetBorrowedData(data, size);
    // For -4 and -3 the lookup's result is replaced: they become ConnectionStateParam with true
    // and false.
    int32_t id = DriverParamToDeviceParam(driverParamId);
    if (driverParamId == -4 || driverParamId == -3)
    {
        id = ConnectionStateParam;
        value.SetBool(driverParamId == -4);
    }
    else if (id == 0)
        return E_FAIL;
    // While inactive, a known id is accepted but not delivered. S_OK therefore does not prove that
    // the receiver saw the value, and SetAttached can keep a device open in that state.
    if (IsActive())
    {
        VX::ParamValues values;
        values.SetParamValue({id, Variant()}, value);
        receiver->ReceiveParamValues(values);
    }
    return S_OK;
}

// Without an active receiver the reads still run, so the driver's caches keep up with the device
// although the reports reach nobody.
void LDeviceInstancePersistentStore::ReadExclusively(const std::function<void()>& readAndReport)
{
    VX::CAutoLock guard(&mNotificationLock);
    DeviceCommunicationReceiver* receiver = GetReceiver();
    if (receiver && IsActive())
        receiver->ReceiveExclusively(readAndReport);
    else
        readAndReport();
}

int32_t LDeviceInstancePersistentStore::GetParamValue(const VX::ParamDescriptor& descriptor, Variant& value)
{
    int32_t driverParam = DeviceParamToDriverParam(descriptor.id);
    if (driverParam == 0)
        return LDeviceCommunicationInterfaceT<2>::GetParamValue(descriptor, value);
    VX::RCPtr<LDriver> driver = CurrentDriver();
    if (!driver)
        return E_FAIL;
    // One buffer serves all device reads, so only the size the driver gives back says how much of
    // it belongs to this answer. An answer of no bytes leaves `value` as it was passed in.
    uint32_t size = sizeof mTransfer;
    int32_t result = driver->GetDeviceParam(driverParam, nullptr, 0, mTransfer, size);
    if (result < 0)
        return result;
    if (size != 0)
        value.SetBytes(mTransfer, size);
    return result;
}

int32_t LDeviceInstancePersistentStore::SetParamValue(const VX::ParamDescriptor& descriptor, const Variant& value)
{
    int32_t driverParam = DeviceParamToDriverParam(descriptor.id);
    if (driverParam == 0)
        return LDeviceCommunicationInterfaceT<2>::SetParamValue(descriptor, value);
    VX::RCPtr<LDriver> driver = CurrentDriver();
    if (!driver)
        return E_FAIL;
    // The bytes go down unconverted. The driver's Write refuses a count that does not fit the
    // encoding, so a rate must already be an eight-byte double here.
    uint32_t size = 0;
    const void* data = value.GetData(size);
    return driver->SetDeviceParam(driverParam, nullptr, 0, data, size);
}

void LDeviceInstancePersistentStore::LoadParamValues(int32_t formatVersion)
{
    Variant version;
    // Starts equal to `formatVersion`, so a key that had no version, and is cleared and marked
    // below, skips the conversion.
    int32_t storedVersion = formatVersion;
    VX::StringArrayT names;
    if (FAILED(mInstanceKey->GetValue(kVersionValue, version)))
    {
        // No format yet: whatever values lie here cannot be read as ours.
        mInstanceKey->GetValueNames(names);
        for (uint32_t i = names.GetCount(); i-- > 0;)
            if (IsParamName(*names.GetAt(i)))
                mInstanceKey->DeleteValue(*names.GetAt(i));
        Variant written;
        written.SetInt32(formatVersion);
        mInstanceKey->SetValue(kVersionValue, written);
    }
    else
        storedVersion = version.GetInt32();

    // Listed afresh, since the clearing above may have removed names.
    names = VX::StringArrayT();
    mInstanceKey->GetValueNames(names);
    std::vector<VX::StringW> sorted;
    for (uint32_t i = 0; i < names.GetCount(); ++i)
        sorted.push_back(*names.GetAt(i));
    // Leaving out equal names turns less-or-equal into the strict order that std::sort requires.
    // "Param00002" comes before "Param00010".
    std::sort(sorted.begin(), sorted.end(),
              [](const VX::StringW& a, const VX::StringW& b) { return a != b && VX::StringLessOrEqual(a, b); });

    std::vector<VX::ParamValue> loaded;
    for (const VX::StringW& name : sorted)
    {
        int32_t offset = ParamOffset(name);
        Variant value;
        if (offset < 0 || FAILED(mInstanceKey->GetValue(name, value)))
            continue;
        loaded.push_back({offset, Variant(), value});
        // The value is already in `loaded`, so the conversion can still read it after it has gone
        // from the key.
        if (storedVersion != formatVersion)
            mInstanceKey->DeleteValue(name);
    }
    if (storedVersion != formatVersion)
    {
        VX::Array<VX::ParamValue> old, converted;
        for (const VX::ParamValue& item : loaded)
            old.InsertAt(old.GetCount(), item);
        // Unless a receiver converts the values and returns S_OK, the list stays empty: values of
        // the old format must not reach the cache unconverted.
        loaded.clear();
        if (DeviceCommunicationReceiver* receiver = GetReceiver();
            receiver && receiver->ConvertStoredParamValues(old, storedVersion, converted) == S_OK)
            for (uint32_t i = 0; i < converted.GetCount(); ++i)
                loaded.push_back(*converted.GetAt(i));
        Variant written;
        written.SetInt32(formatVersion);
        mInstanceKey->SetValue(kVersionValue, written);
    }
    for (const VX::ParamValue& item : loaded)
        LParamCache::SetParamValue({item.id, item.index}, item.value, /*persist*/ false);
}

int32_t LDeviceInstancePersistentStore::SaveParamValue(int32_t offset, const Variant& value)
{
    // Four zeros suffice because a number brings at least one digit: 12 gives "000012", whose last
    // five characters are "00012". The offset must fit in five digits.
    std::u16string digits = u"0000";
    for (char c : std::to_string(offset))
        digits += static_cast<char16_t>(c);
    VX::StringW name(kParamPrefix);
    name += VX::StringW(digits.substr(digits.size() - kParamDigits).c_str());
    if (SUCCEEDED(mInstanceKey->SetValue(name, value)))
        return S_OK;
    // Fetched before the debug text is built, as that work could replace the code.
    DWORD error = GetLastError();
    OutputDebugStringA(("Tesshub: the value of parameter " + std::to_string(offset) +
                        " is not kept: " + Platform::RegistryErrorText(static_cast<LSTATUS>(error)) + "\n")
                           .c_str());
    // HRESULT_FROM_WIN32(0) is S_OK, so a failure without a code has to become E_FAIL or it would
    // pass for success.
    return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

int32_t LDeviceInstancePersistentStore::GetDeviceIdentifier(Variant& identifier)
{
    identifier.Assign(mIdentifier);
    return S_OK;
}

int32_t LDeviceInstancePersistentStore::GetUserDefinedName(Variant& name)
{
    VX::RCPtr<VX::LRegistryKey> key = mInstanceKey->GetSubKey(kUserDefinedNameKey);
    Variant stored;
    // A missing sub-key, a missing value and a value that is not text all lead to the product
    // name, which is made narrow to match the type of a stored name.
    if (key && SUCCEEDED(key->GetValue(kDefaultValue, stored)) && stored.GetType() == VX::VariantType::String)
    {
        name.Assign(stored);
        return S_OK;
    }
    name.SetString(mIdentifier.GetProductName().ToNarrow().GetString());
    return S_FALSE;
}

int32_t LDeviceInstancePersistentStore::SetUserDefinedName(const Variant& name)
{
    VX::RCPtr<VX::LRegistryKey> key = mInstanceKey->SubKey(kUserDefinedNameKey);
    return key ? key->SetValue(kDefaultValue, name) : E_FAIL;
}
