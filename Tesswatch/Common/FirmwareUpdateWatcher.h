#pragma once
// Waits for a firmware-update request in the registry and starts the firmware updater for it.
// The request is the default value of "FirmwareUpdate\DeviceNeedsFirmwareUpdate" under the
// driver key; each change of that key runs the check on the watcher's own thread, and a flag
// reading true starts the updater that `FirmwareUpdater` names with the update's values as its
// arguments, elevated in the console session (ElevatedLaunch.h). While an updater it started
// still runs, a change starts none; whoever sets the flag also clears it. The service never
// creates a watcher: no updater ships with the system.
#include "Tesswatch/Common/RunningLaunches.h"
#include "ZIZizuzorir/System/Event.h"
#include "ZIZizuzorir/System/EventGatedThreader.h"
#include "ZIZizuzorir/System/Mutex.h"
#include "ZIZizuzorir/System/RegistryKey.h"
#include "ZIZizuzorir/System/ThreadWorker.h"

#include <memory>
#include <string>
#include <vector>

class LFirmwareUpdateRegistryWatcher : public VX::LThreadWorker
{
public:
    LFirmwareUpdateRegistryWatcher();
    ~LFirmwareUpdateRegistryWatcher() override;

    // Opens the watched key (made when missing), arms the first notification and starts the
    // worker; raises a runtime error when the key cannot be opened.
    void Initialize();
    // One change: the check, and the updater's start when the flag reads true. Returns 0.
    DWORD Run(const VX::RCPtr<VX::LRefCountedObject>& parameter) override;
    // Arms the notification again, then reads the flag: false when the key is not open or the
    // flag cannot be read.
    bool CheckTrigger();
    // 0 after a launch attempt; E_FAIL, starting nothing, when a needed value is missing.
    HRESULT LaunchUpdater();
    // The image name and the version as the updater's arguments; E_FAIL when missing.
    HRESULT GetImageNameArgument(std::string& argument);
    HRESULT GetVersionArgument(std::string& argument);
    // The updater's argument list after its own name, or E_FAIL when a value is missing.
    HRESULT UpdaterArguments(std::vector<std::string>& arguments);
    // Ends the worker, then closes the key. Safe to call again; the last release from outside
    // calls it too.
    void Stop();
    HRESULT ReleaseInternalReferences() override;

private:
    VX::Mutex mLock;
    VX::RCPtr<VX::LEvent> mChangeEvent;
    VX::RCPtr<VX::LEventGatedThreader> mThreader;
    VX::RCPtr<VX::LRegistryKey> mKey;
    const bool mIsVistaOrLater;
    // Shared with the reaping thread of a started updater.
    std::shared_ptr<RunningLaunches> mRunning = std::make_shared<RunningLaunches>();
};
