#pragma once
// The records of the devices that have been plugged in, below the shared driver key: one key
// per product (vendor and product id), below it "Instances" with one key per device instance
// holding LastPath, the Attached subkey's flag, Initialized, LastAttachTime and LastDetachTime.
// The service owns them; the server and the client library read them, and the server also
// sets Initialized. The keys have the store's own access (root and the access group): none is
// opened wider, since the processes the service starts as root read LastPath from them.
#include "ZIZizuzorir/System/RegistryKey.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <cstdint>

namespace InstanceRecords
{
// Whether an interface path is the product's control filter: it holds the driver's reference
// GUID text, in any letter case.
bool IsControlFilterPath(const VX::StringW& path);

// Now, in UTC, as 100-nanosecond intervals since 1 January 1601.
int64_t GetCurrentFileTime();

struct Arrival
{
    // The chosen instance's DeviceIdString; empty when the path is not a control filter or
    // no instance could be chosen.
    VX::StringW IdString;
    // Empty, or what the service reports (no free instance number left).
    VX::StringW Error;
};

// Records the arrival of a control filter: reuses the instance whose LastPath is the path (any
// letter case), else the first detached one, else the lowest unused number from 1 to 255, and
// marks it attached. Debug output: "Device Attach Error - Initialized is true!\n" when a free
// instance was still marked initialised.
Arrival RecordArrival(const VX::StringW& path);
// Marks detached the first instance whose LastPath is the path; debug output "Device Removal
// Error - DevicePath not Found!!\n" when none is.
void RecordRemoval(const VX::StringW& path);

// Attached false, Initialized false, LastDetachTime now, in this order.
void MarkInstanceDetached(VX::LRegistryKey& instance);
// Every instance of this system's own product; other products stay as they are.
void DetachAllInstances();
// Clears Initialized and Attached where set: 0 when neither was set, else E_FAIL.
HRESULT ResetInstanceFlags(VX::LRegistryKey& instance);
// The instance key of that number below `instances`, created with Attached and Initialized
// false.
VX::RCPtr<VX::LRegistryKey> CreateInstanceKey(VX::LRegistryKey& instances, uint8_t number);

// Copies the installer's settings backup into each product's "Instances" and deletes it once
// every copy succeeded; a failed copy keeps it (the saved settings are not lost) and is E_FAIL.
// 1 when there is no backup.
HRESULT RestoreSettingsBackup();
}
