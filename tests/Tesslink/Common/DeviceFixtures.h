#pragma once
// What the client library's tests set up: device instances in the registry as the device
// monitor service records them, the installation's server path, and a callback that collects
// what the library delivers.
#include "Tesslink/Common/DeviceIdentifier.h"
#include "ZIZizuzorir/Utilities/Storage/ParamLists.h"
#include "tests/support/Eventually.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport
{
// The identifier of the product's instance with the instance key 15 zero bytes and `number`.
VX::DeviceIdentifier LocalIdentifier(uint8_t number = 1);

struct InstanceRecord
{
    InstanceRecord(std::u16string key, std::optional<bool> isAttached, int64_t attachTime, int64_t detachTime,
                   const char* name = nullptr)
        : keyName(std::move(key)), attached(isAttached), lastAttachTime(attachTime), lastDetachTime(detachTime),
          userDefinedName(name)
    {
    }

    std::u16string keyName; // the instance key's name (32 hexadecimal digits as written)
    std::optional<bool> attached;
    int64_t lastAttachTime;
    int64_t lastDetachTime;
    const char* userDefinedName; // UTF-8; null: no record
    std::u16string lastPath;     // the control filter's interface path; empty: none written
};
void WriteInstance(const InstanceRecord& record);
// Removes the instance's key, as an uninstallation does.
void DeleteInstance(const std::u16string& keyName);
// The instance key name of LocalIdentifier(number).
std::u16string InstanceKeyName(uint8_t number);
// The installation's SoftwarePath and DriverInterface (nothing written for a null one).
void SetServerProgram(const char16_t* softwarePath, const char16_t* driverInterface);

// The items of a VX::ParamValues list as {id, value}.
struct Item
{
    int32_t id;
    VX::Variant value;
};
std::vector<Item> Items(const VX::Variant& list);

// A ZVDK_ParamCallback target: keeps every delivery, and lets a test act inside the callback.
class CallbackLog
{
public:
    static void Callback(void* context, const VX::Variant* device, const VX::Variant* paramValues);

    // Runs inside every callback, after the delivery has been kept.
    std::function<void(const std::vector<Item>&)> onDelivery;

    // The deliveries so far, after waiting until there are at least `count` (or the limit).
    std::vector<std::vector<Item>> WaitFor(size_t count, uint32_t limitMs = 15000);
    std::vector<VX::Variant> Devices();

private:
    std::mutex mLock;
    std::condition_variable mArrived;
    std::vector<std::vector<Item>> mDeliveries;
    std::vector<VX::Variant> mDevices;
};
}
