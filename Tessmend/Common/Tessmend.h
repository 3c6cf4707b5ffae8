#pragma once
// Job 1 of the driver replacer: on the first present audio interface whose device carries the
// given USB vendor and product ids, select the best driver of one driver manifest and install
// it through newdev, which the job loads from the system folder.
#include "Platform/Processes/Modules.h"
#include "Platform/Setup/NewDev.h"
#include "Platform/Setup/SetupApi.h"
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <cstdint>

// The job object: the ids and manifest it looks for, and newdev once loaded (unloaded with the
// object). Each install entry point is looked up once and kept.
class LTessmend : public VX::LRefCountedObject
{
public:
    LTessmend(int32_t vendorId, int32_t productId, const VX::StringW& infPath);
    ~LTessmend() override;

    // Walks the set's interfaces in order and acts on the first whose device's first hardware
    // id carries the job's ids, whatever the result: that result, or -1 when none matches.
    int ReplaceOnMatchingDevice(HDEVINFO set);
    // Opens the device in a list of its own (left open until the program ends), selects it,
    // builds its driver list from the job's manifest alone, selects the best driver and
    // installs it: 0, or -1 with the failed step and the last error logged.
    int ExecuteDriverReplacement(HDEVINFO set, PSP_DEVINFO_DATA device);
    // Installs the list's selected driver on the device with DiInstallDevice (Windows 6.0 and
    // later) or InstallSelectedDriver: 0 with an information entry, or -1 with an error logged.
    int InstallDriver(HDEVINFO set, PSP_DEVINFO_DATA device, PSP_DRVINFO_DATA_W driver);

private:
    bool LoadNewdev();

    decltype(&DiInstallDevice) mDiInstallDevice = nullptr;
    decltype(&InstallSelectedDriver) mInstallSelectedDriver = nullptr;
    const GUID mInterfaceClass;
    const int32_t mVendorId;
    const int32_t mProductId;
    const VX::StringW mInfPath;
    HMODULE mNewdev = nullptr;
};

// Job 1: -1 with an error entry when an id is -1 or the path empty; -1 without one when the
// interfaces cannot be listed or none matches; else the replacement's result.
int ReplaceDriver(int32_t vendorId, int32_t productId, const VX::StringW& infPath);
