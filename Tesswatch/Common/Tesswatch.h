#pragma once
// Tesswatch: the device monitor service. At start it restores the installer's settings
// backup, reads the driver replacement's candidate lists, subscribes to the arrivals and
// removals of the control filters (and of audio and USB devices when there are candidates for
// them), names the product, tidies the records of the product's instances (none: instance 1
// is made; else stale Attached flags are cleared) and treats every control filter present as
// just arrived, then the USB devices (with not-bound candidates) and, while a console session
// is active, the audio interfaces. An arrival of a control filter records the instance and
// starts the device's server, a removal marks it detached; at stop every instance of the
// product is marked detached. All device handling runs on one queue (DeviceQueue.h).
#include "Platform/Service/Dbt.h"
#include "Tesswatch/Common/DeviceQueue.h"
#include "Tesswatch/Common/RunningLaunches.h"
#include "Tesswatch/Common/Service.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class Tesswatch : public Service
{
public:
    Tesswatch();
    // Finishes the device handling handed over before the object goes.
    ~Tesswatch() override = default;

    VX::StringW GetServiceName() const override { return mServiceName; }
    VX::StringW GetDisplayName() const override { return mDisplayName; }
    VX::StringW GetDescription() const override { return mDescription; }

    // The start's steps, on the device queue; returns once they are done.
    void OnStart() override;
    // Ends the subscriptions, then detaches every instance on the device queue and waits for
    // it (and for what was queued before).
    void OnStop() override;
    // Shutdown and suspend treat the present control filters as removed, resume as arrived
    // (after detaching all on a critical resume); device events go to OnDeviceEvent, session
    // changes to OnSessionChange; 128 detaches all; all of these are queued. Any other code is
    // reported as a bad request. The base's handling follows in every case.
    DWORD HandlerEx(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context) override;

    // A device event's record: arrivals and removals to OnInterfaceArrival and
    // OnInterfaceRemoval; other event types and records are ignored.
    void OnDeviceEvent(DWORD eventType, const void* eventData);
    // By class: control filters to OnDeviceArrival, audio interfaces to
    // OnAudioInterfaceArrival, USB devices to OnUsbDeviceArrival; removals of control filters
    // only to OnDeviceRemoval.
    void OnInterfaceArrival(const GUID& interfaceClass, const VX::StringW& path);
    void OnInterfaceRemoval(const GUID& interfaceClass, const VX::StringW& path);
    // Every present interface of the class, as arrived or as removed.
    void ScanInterfaces(const GUID& interfaceClass, bool asRemoved);
    // A logon scans the audio interfaces; the other known types do nothing; an unknown type is
    // reported as an error.
    void OnSessionChange(DWORD eventType);
    // Whether a console session is active (not none and, from Windows 6.0 on, not 0); its id
    // goes to `sessionId` when given.
    bool HasActiveConsoleSession(DWORD* sessionId = nullptr) const;

    // A control filter's interface came or went (other paths are ignored). A record the
    // registry does not take is reported as an error with the reason, and starts no server.
    void OnDeviceArrival(const VX::StringW& path);
    void OnDeviceRemoval(const VX::StringW& path);
    // The driver replacement's triggers. An audio interface of the first replacer candidate
    // its path contains (only that one), a "\global" one on the generic audio class driver,
    // starts the replacer with the device's ids and the candidate's INF path; a USB device
    // that is the parent (on the generic composite driver) of any not-bound candidate starts
    // it with that candidate. A device on our own driver starts nothing.
    void OnAudioInterfaceArrival(const VX::StringW& path);
    void OnUsbDeviceArrival(const VX::StringW& path);
    // How often each trigger was reached.
    int AudioInterfaceArrivals() const { return mAudioArrivals; }
    int UsbDeviceArrivals() const { return mUsbArrivals; }
    // Starts the replacer for a function that has no driver; always 0.
    HRESULT LaunchNotBoundReplacement(const VX::StringW& candidate, const VX::StringW& infPath);
    // The service bound to the present interface `path` of the class: 0, or E_FAIL when it
    // is not present or has none.
    HRESULT GetDeviceService(const GUID& interfaceClass, const VX::StringW& path, VX::StringW& service) const;
    // Whether this 32-bit program runs on a 64-bit system (the installation's values are then
    // read in the other view).
    bool IsRunningUnderWow64();
    // Starts a trusted program with `arguments` (its own name first) while a console session
    // is active: as the service's account, in a process session of its own, without a
    // display. At most one program runs per `key`: while it runs, a start for the same key
    // starts nothing.
    void LaunchAppInActiveConsoleSessionElevated(const VX::StringW& program, const std::vector<std::string>& arguments,
                                                 const std::u16string& key);

    // The candidate lists as the start read them: device ids and the INF path of each.
    const std::vector<VX::StringW>& ReplacerCandidates() const { return mReplacerCandidates; }
    const std::vector<VX::StringW>& ReplacerInfPaths() const { return mReplacerInfPaths; }
    const std::vector<VX::StringW>& NotBoundCandidates() const { return mNotBoundCandidates; }
    const std::vector<VX::StringW>& NotBoundInfPaths() const { return mNotBoundInfPaths; }
    // Which subscriptions the start made.
    bool WatchesTopology() const { return mTopologyNotification != nullptr; }
    bool WatchesAudio() const { return mKsAudioNotification != nullptr; }
    bool WatchesUsbDevices() const { return mUsbNotification != nullptr; }

    // Returns once the device handling handed over so far is done.
    void WaitForDeviceQueue() { mQueue.Wait(); }

private:
    void Start();
    // The replacer's path, or empty (reported) when it cannot be found.
    VX::StringW ReplacerPath();
    HDEVNOTIFY Watch(const GUID& interfaceClass);
    void TidyInstances();
    // Marks every instance detached; marks the registry does not take are reported.
    void DetachAllInstances();
    // Reports a record's failure text as an error, when there is one.
    void ReportRecordFailure(const VX::StringW& failure);

    VX::StringW mServiceName;
    VX::StringW mDisplayName;
    VX::StringW mDescription;
    HDEVNOTIFY mTopologyNotification = nullptr;
    HDEVNOTIFY mKsAudioNotification = nullptr;
    HDEVNOTIFY mUsbNotification = nullptr;
    std::vector<VX::StringW> mReplacerCandidates;
    std::vector<VX::StringW> mReplacerInfPaths;
    std::vector<VX::StringW> mNotBoundCandidates;
    std::vector<VX::StringW> mNotBoundInfPaths;
    bool mIsVistaOrLater;
    std::atomic<int> mAudioArrivals{0};
    std::atomic<int> mUsbArrivals{0};
    // Shared with the reaping threads, which may outlive the service object.
    std::shared_ptr<RunningLaunches> mRunning = std::make_shared<RunningLaunches>();
    // Last, so that it ends (finishing its jobs) before anything its jobs use.
    DeviceQueue mQueue;
};
