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
    // The chosen instance's DeviceIdString; empty when the path is not a control filter, no
    // instance could be chosen, or the record could not be written whole.
    VX::StringW IdString;
    // Empty, or what the service reports: no free instance number left, or a record the
    // registry did not take, with the reason in words (a full or damaged store names its file).
    VX::StringW Error;
};

// Records the arrival of a control filter: reuses the instance whose LastPath is the path (any
// letter case), else the first detached one, else the lowest unused number from 1 to 255, and
// marks it attached. Debug output: "Device Attach Error - Initialized is true!\n" when a free
// instance was still marked initialised.
Arrival RecordArrival(const VX::StringW& path);
// Marks detached the first instance whose LastPath is the path; debug output "Device Removal
// Error - DevicePath not Found!!\n" when none is. Empty, or what the service reports when the
// registry did not take the marks, with the reason in words.
VX::StringW RecordRemoval(const VX::StringW& path);

// Marks every instance of this system's own product detached (Attached false, Initialized
// false, LastDetachTime now); other products stay as they are. Empty, or what the service
// reports when the registry did not take every mark, with the reason in words.
VX::StringW DetachAllInstances();
// The instance key of that number below `instances`, created with Attached and Initialized
// false; null when the registry did not take them.
VX::RCPtr<VX::LRegistryKey> CreateInstanceKey(VX::LRegistryKey& instances, uint8_t number);

// Copies the installer's settings backup into each product's "Instances" and deletes it once
// every copy succeeded; a failed copy keeps it (the saved settings are not lost) and is E_FAIL.
// 1 when there is no backup.
HRESULT RestoreSettingsBackup();
}
