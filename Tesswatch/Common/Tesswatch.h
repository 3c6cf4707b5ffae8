#pragma once
// Tesswatch: the device monitor service. At start it restores the installer's settings
// backup, names the product, tidies the records of the product's instances (none: instance 1
// is made; else stale Attached flags are cleared) and treats every control filter present as
// just arrived; an arrival records the instance and starts the device's server, a removal
// marks it detached; at stop every instance of the product is marked detached.
#include "Tesswatch/Common/Service.h"

class Tesswatch : public Service
{
public:
    Tesswatch();

    VX::StringW GetServiceName() const override { return mServiceName; }
    VX::StringW GetDisplayName() const override { return mDisplayName; }
    VX::StringW GetDescription() const override { return mDescription; }

    void OnStart() override;
    void OnStop() override;
    // Shutdown and suspend treat the present control filters as removed, resume as arrived
    // (after detaching all on a critical resume); 128 detaches all; device events and session
    // changes are not handled yet; any other code is reported as a bad request. The base's
    // handling follows in every case.
    DWORD HandlerEx(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context) override;

    // A control filter's interface came or went (other paths are ignored).
    void OnDeviceArrival(const VX::StringW& path);
    void OnDeviceRemoval(const VX::StringW& path);

private:
    void TidyInstances();
    // Every present control filter, as arrived or as removed.
    void ScanControlFilters(bool asRemoved);

    VX::StringW mServiceName;
    VX::StringW mDisplayName;
    VX::StringW mDescription;
};
