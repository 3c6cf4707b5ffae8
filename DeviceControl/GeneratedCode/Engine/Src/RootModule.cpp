/*
 * Forms the top of the parameter tree and joins the engine callback, the parameter cache and the
 * device communication. A requested value is compared with the cache, stored there and then
 * reported to the engine. Values from the device go to the module that owns them, or straight to
 * the engine when none does. Initialize supplies the cache and the communication, so it has to
 * come before requests and connecting.
 */
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModule.h"

namespace VX
{
RCPtr<LRootModule> LRootModule::Create(bool cachedMode)
{
    RCPtr<LRootModule> root(new LRootModule);
    root->mCachedMode.store(cachedMode, std::memory_order_release);
    return root;
}

LRootModule::LRootModule() : mDevice(LDevice::Create())
{
    // SendParamValue reuses this one entry for each report and fetches it by position, so it must
    // exist from the start.
    mPending.SetCount(1);
}

LRootModule::~LRootModule()
{
    // The receiver is detached before disconnecting, so that the disconnect does not report into
    // an object being destroyed.
    DeactivateCommunication();
    if (mDeviceCommunication)
        mDeviceCommunication->DisconnectDevice();
}

int32_t LRootModule::Initialize(EngineCallback callback, void* userData, const RCPtr<LParamCache>& cache,
                                const RCPtr<LDeviceCommunicationBase>& communication, int32_t firstId)
{
    if (!cache || !communication)
        return E_INVALIDARG;
    mEngineCallback = callback;
    mEngineUserData = userData;
    mParamCache = cache;
    mDeviceCommunication = communication;
    // Ids must be assigned before the loop, since the owner lookup counts from the first id.
    SetFirstParamID(nullptr, firstId, 0);

    for (int32_t offset = 0; offset < kTreeParamCount; ++offset)
    {
        LParameterizedModule* owner = GetOwnerModule(firstId + offset);
        if (!owner)
            continue;
        Variant value;
        owner->GetParamValueDefault(value, firstId + offset);
        ParamCacheKey key;
        key.offset = offset;
        // Saving a default here would overwrite a stored value before LoadParamValues has read it.
        mParamCache->SetParamValue(key, value, /*persist*/ false);
    }

    // The receiver is set before activation so that the first reports have somewhere to go.
    // Loading follows the defaults, letting stored values replace them.
    mDeviceCommunication->SetReceiver(this);
    mParamCache->LoadParamValues(1);
    mDeviceCommunication->SetActive(true);
    mDeviceCommunication->OnConnectionChanged();
    return S_OK;
}

int32_t LRootModule::ConnectDevice(const Variant& device)
{
    if (!mDeviceCommunication)
    {
        mCachedMode.store(true, std::memory_order_release);
        return E_FAIL;
    }
    mDeviceCommunication->DisconnectDevice();
    int32_t result = mDeviceCommunication->ConnectDevice(device);
    if (result < 0)
    {
        // The previous device is already disconnected by now, so a failed connect leaves the root
        // in cached mode without a device.
        mCachedMode.store(true, std::memory_order_release);
        return result;
    }
    mCachedMode.store(false, std::memory_order_release);
    // A single range, starting at the first id and kTreeParamCount long, asks for the whole tree
    // at once.
    ParamRange range{mFirstParamID, kTreeParamCount};
    ParamRanges ranges;
    ranges.SetRanges(&range, 1);
    mDeviceCommunication->RequestParamRanges(ranges);
    ParamDescriptor name;
    name.id = UserDefinedNameParam;
    mDeviceCommunication->RequestParamValuesFor(name);
    return result;
}

int32_t LRootModule::DeactivateCommunication()
{
    if (mDeviceCommunication)
    {
        mDeviceCommunication->SetActive(false);
        // A device side that reports from threads of its own waits here for a report in
        // progress, and makes none after it.
        mDeviceCommunication->SetReceiver(nullptr);
    }
    return S_OK;
}

int32_t LRootModule::CallEngineCallback(const Array<ParamValue>* changes, int32_t notificationType)
{
    return mEngineCallback ? mEngineCallback(mEngineUserData, changes, notificationType) : 0;
}

int32_t LRootModule::SendParamValue(const ParamDescriptor& descriptor, const Variant& value, int32_t notificationType)
{
    // A cached request reports from the caller's thread, outside the tree's own calls.
    CAutoLock lock(&mLock);
    // The lock covers both filling the shared entry and the callback that reads it; otherwise a
    // second thread could overwrite a change during delivery. Engine code in the callback must
    // therefore not wait for another thread that needs this root.
    ParamValue& change = *mPending.GetAt(0);
    change.id = descriptor.id;
    change.index = descriptor.index;
    change.value = value;
    return CallEngineCallback(&mPending, notificationType);
}

int32_t LRootModule::SetParamValue(const ParamDescriptor& descriptor, const Variant& value)
{
    CAutoLock lock(&mLock);
    // The claim goes straight to the device communication and bypasses the cache. S_FALSE means
    // that it was not granted.
    if (descriptor.id == ActiveClientParam)
    {
        if (!mDeviceCommunication)
            return E_FAIL;
        return mDeviceCommunication->ClaimActiveClient(value.GetInt64()) ? S_OK : S_FALSE;
    }
    return IRootModule::SetParamValue(descriptor, value);
}

int32_t LRootModule::GetParamValue(const ParamDescriptor& descriptor, Variant& value)
{
    CAutoLock lock(&mLock);
    if (descriptor.id < 0)
    {
        value.Clear();
        return mDeviceCommunication ? mDeviceCommunication->GetParamValue(descriptor, value) : E_FAIL;
    }
    return IRootModule::GetParamValue(descriptor, value);
}

void LRootModule::GetParamValueChild(Variant& value, const ParamDescriptor& descriptor)
{
    GetCachedParamValue(value, descriptor);
}

bool LRootModule::CacheKey(const ParamDescriptor& descriptor, ParamCacheKey& key) const
{
    // One unsigned test covers both bounds: with a first id of 100, id 99 wraps to 4294967295 and
    // is refused.
    uint32_t offset = static_cast<uint32_t>(descriptor.id) - static_cast<uint32_t>(mFirstParamID);
    if (offset >= static_cast<uint32_t>(kTreeParamCount))
        return false;
    key.offset = static_cast<int32_t>(offset);
    key.index = descriptor.index;
    return true;
}

int32_t LRootModule::RequestParamValue(const ParamDescriptor& descriptor, const Variant& value)
{
    return CommitParamValue(descriptor, value, /*save*/ true);
}

int32_t LRootModule::CommitParamValue(const ParamDescriptor& descriptor, const Variant& value, bool save)
{
    ParamCacheKey key;
    if (!CacheKey(descriptor, key))
        return -1;
    if (!mParamCache)
        return E_FAIL;
    Variant cached;
    // The result can be ignored because LParamCache clears the output first: a missing item reads
    // as empty and so differs from a non-empty value.
    mParamCache->GetParamValue(key, cached);
    // An empty value ends here and never reaches the cache, where it would remove an indexed item.
    // An equal one causes neither a save nor a report.
    if (value.IsEmpty() || value == cached)
        return S_OK;
    // Only what the cache took is reported: not a value it refused, nor one its store could
    // not keep.
    int32_t stored = mParamCache->SetParamValue(key, value, save);
    if (stored < 0)
        return stored;
    SendParamValue(descriptor, value, ParamValueNotificationOrdinary);
    return S_OK;
}

void LRootModule::GetCachedParamValue(Variant& value, const ParamDescriptor& descriptor)
{
    ParamCacheKey key;
    if (!mParamCache || !CacheKey(descriptor, key) || mParamCache->GetParamValue(key, value) < 0)
        value.Clear();
}

void LRootModule::ReceiveParamValues(const ParamValues& values)
{
    // The lock must allow re-entry by the same thread, as SendParamValue takes it again below.
    CAutoLock lock(&mLock);
    ParamValuesReader items(values);
    ParamDescriptor descriptor;
    Variant value;
    for (int32_t result; (result = items.Next(value, descriptor.id, descriptor.index)) != kParamListNoItem;)
    {
        // An item that cannot be read carries nothing to deliver.
        if (result != S_OK)
            continue;
        LParameterizedModule* owner = nullptr;
        // Tree ids are looked up by number and local ids by descriptor. A connection state leaves
        // owner null, so it is still reported to the engine after the modules are notified.
        if (descriptor.id >= 0)
            owner = GetOwnerModule(descriptor.id);
        else if (IsLocalParamId(descriptor.id))
            owner = GetModuleForParam(descriptor);
        else if (descriptor.id == ConnectionStateParam && value.GetBool())
            OnParamRangesChanged(); // the device (re)opened: every module sends its values
        if (owner)
        {
            // The fromDevice flag stops an echo: for a local id, SetChildModuleParamValue returns
            // before sending anything back to the device.
            owner->SetParamValueLocal(descriptor, value, /*fromDevice*/ true);
        }
        else
        {
            ParamDescriptor plain;
            plain.id = descriptor.id;
            SendParamValue(plain, value, ParamValueNotificationOrdinary);
        }
    }
}

void LRootModule::ReceiveExclusively(const std::function<void()>& readAndReport)
{
    // Holding the lock across the whole call keeps a read and its report together, so a set from
    // another thread cannot fall between them.
    CAutoLock lock(&mLock);
    readAndReport();
}

int32_t LRootModule::ConvertStoredParamValues(const Array<ParamValue>&, int32_t, Array<ParamValue>&)
{
    return E_FAIL;
}
}
