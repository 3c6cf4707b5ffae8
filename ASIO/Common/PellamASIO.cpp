// The driver object as a whole: its COM identity, creation and release, the identification
// calls and the control panel.
#include "ASIO/Common/PellamASIO.h"

#include "ASIO/Common/DriverIdentity.h"
#include "ASIO/Common/DriverKeyValues.h"
#include "Platform/Core/DebugOutput.h"
#include "Platform/Core/Events.h"
#include "Platform/Processes/Modules.h"
#include "Platform/Processes/Processes.h"
#include "Platform/Core/Threads.h"
#include "Platform/Core/Waits.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <cstring>
#include <mutex>
#include <new>

namespace
{
constexpr char kNoHardware[] = "No hardware was found.";

// Filled once per process, from the first call that could read the registry; the next call
// tries again while they are empty.
std::mutex gCachesLock;
std::string gDriverName;
std::string gControlPanelCommand;

// At most `capacity` bytes, the terminator included.
// The client library's process-wide objects live in its image: once loaded it stays mapped
// to the end of the process, held by one load of its own.
void KeepLoaded(const std::string& path)
{
    static std::once_flag pinned;
    std::call_once(pinned, [&] { LoadLibraryW(VX::StringW(path.c_str()).GetString()); });
}

void CopyText(char* target, const char* text, size_t capacity)
{
    size_t length = strnlen(text, capacity - 1);
    std::memcpy(target, text, length);
    target[length] = 0;
}
}

PellamASIO::Services PellamASIO::KernelServices()
{
    return {&KernelControlFilterPort(), [](const std::string& path) {
                // The host may talk to the device through the library itself: the driver ends
                // the connections it made, never the host's.
                auto binding = std::make_unique<VX::TesslinkInterface>(VX::StringW(path.c_str()),
                                                                       VX::TesslinkInterface::Connections::OwnOnly);
                if (binding->IsLoaded())
                    KeepLoaded(path);
                return binding;
            }};
}

CUnknown* PellamASIO::Create(IUnknown* outer, HRESULT* result)
{
    auto* object = new (std::nothrow) PellamASIO(outer, KernelServices());
    if (!object && result)
        *result = E_OUTOFMEMORY;
    return object;
}

PellamASIO::PellamASIO(IUnknown* outer, const Services& services) : CUnknown(outer), mServices(services)
{
    std::string libraryPath = ClientLibraryPath();
    for (DeviceSlot& slot : mSlots)
        slot.Bind(mServices.port, mServices.bind(libraryPath));
    {
        VX::CAutoLock hold(&mLock);
        for (int i = 0; i < kMaxChannels; ++i)
            mInputSelection[i] = mOutputSelection[i] = i;
    }

    mOpened = OpenDevices() != 0;
    if (!mOpened)
        return;

    auto notifications = std::make_shared<Notifications>();
    notifications->object = this;
    notifications->host = mHostCalls;
    bool made = true;
    for (HANDLE& event : notifications->events)
        made = made && (event = CreateEventW(nullptr, FALSE, FALSE, nullptr)) != nullptr;
    if (made)
    {
        // The thread's own hold on what it shares with the object.
        auto* held = new std::shared_ptr<Notifications>(notifications);
        mNotifyThread = CreateThread(nullptr, 0, &PellamASIO::NotificationThread, held, 0, &mNotifyThreadId);
        if (!mNotifyThread)
            delete held;
    }
    if (!mNotifyThread)
    {
        mOpened = false;
        CloseDevices();
        return;
    }
    mNotifications = std::move(notifications);
    {
        VX::CAutoLock hold(&mLock);
        for (int i = 0; i < mMatched; ++i)
            RegisterNotifications(i);
    }

    VersionInfoData version{};
    DeviceSlot* first = nullptr;
    for (DeviceSlot& slot : mSlots)
        if (slot.present && !first)
            first = &slot;
    if (!first || !first->Get(DevicePropertySet::Guid, DevicePropertySet::VersionInfo, version) ||
        version.DriverVersion[0] == 0)
    {
        mOpened = false;
        CloseDevices();
    }
}

PellamASIO::~PellamASIO()
{
    // No call of the driver's own threads reaches the host from now on; one under way on
    // another thread is waited for. The host may be releasing from inside such a call, or
    // from inside a buffer switch: those threads end without coming back to the object.
    mHostCalls->MarkReleased();
    mHostCalls->Withdraw();
    if (mOpened)
    {
        VX::CAutoLock hold(&mLock);
        if (mMonitorActive)
            SetInputMonitorActive(false);
        if (mMonitorEnabled)
            SetInputMonitorEnabled(false);
    }
    // No lock is held while the threads that call in are ended: the notification thread may
    // stop the stream, the client library's reader may reopen a device, the streaming thread
    // may be in a callback that calls the driver.
    EndNotificationThread();
    // The client library must not call back into an object that is going.
    for (DeviceSlot& slot : mSlots)
        if (slot.connected && slot.Binding())
            slot.Binding()->DisconnectDevice(&slot.identifier);
    {
        VX::CAutoLock control(&mStreamControl);
        DisposeBuffers();
    }
    CloseDevices();
}

HRESULT PellamASIO::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // Hosts ask for the driver's class id as the interface id of IASIO.
    if (riid == CLSID_PellamASIO)
        return GetInterface(static_cast<IASIO*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

ASIOBool PellamASIO::init(void*)
{
    CopyText(mErrorMessage, kNoHardware, sizeof mErrorMessage);
    // A device that went since the object was made (and has not come back) is no device.
    if (!mOpened || !Current().HasHandle())
        return ASIOFalse;
    mErrorMessage[0] = 0;
    // Once made ready, a host's init again changes nothing: its stream goes on and its buffers
    // keep their size.
    if (mInitialized)
        return ASIOTrue;
    {
        VX::CAutoLock hold(&mLock);
        mBufferSize = static_cast<int32_t>(mPreferredBufferSize);
        mTimeInfoMode = false;
    }
    mStarted = false;
    mInitialized = true;
    return ASIOTrue;
}

void PellamASIO::getDriverName(char* name)
{
    std::lock_guard<std::mutex> hold(gCachesLock);
    if (gDriverName.empty())
        gDriverName = MakeDriverName(32);
    if (name)
        CopyText(name, gDriverName.c_str(), 32);
}

int32_t PellamASIO::getDriverVersion()
{
    VersionInfoData version{};
    if (!Current().Get(DevicePropertySet::Guid, DevicePropertySet::VersionInfo, version))
        return 0;
    return static_cast<int32_t>(version.DriverVersion[3]);
}

void PellamASIO::getErrorMessage(char* string)
{
    if (string)
        CopyText(string, mErrorMessage, sizeof mErrorMessage);
}

// The control panel is a single-instance program: a second start hands over to the running
// one, which comes to the front. So starting it serves both cases.
ASIOError PellamASIO::controlPanel()
{
    std::string command;
    {
        std::lock_guard<std::mutex> hold(gCachesLock);
        if (gControlPanelCommand.empty())
            ReadInstalledFilePath(u"ControlPanelApp", gControlPanelCommand);
        command = gControlPanelCommand;
    }
    if (command.empty())
        return ASE_OK;
    VX::StringW program(command.c_str());
    VX::StringW line(u"\"");
    line += program;
    line += u"\"";
    std::u16string commandLine(line.GetString());
    PROCESS_INFORMATION process{};
    // Only a panel of root's (or the host's own account's) is started, whoever wrote the value.
    std::string refusal;
    if (!Platform::CreatePlacedProcess(program.GetString(), commandLine.data(), &process, &refusal) && !refusal.empty())
        OutputDebugStringA(("the control panel is not started: " + refusal + "\n").c_str());
    else if (process.dwProcessId)
    {
        if (process.hProcess)
            CloseHandle(process.hProcess);
        if (process.hThread)
            CloseHandle(process.hThread);
    }
    return ASE_OK;
}
