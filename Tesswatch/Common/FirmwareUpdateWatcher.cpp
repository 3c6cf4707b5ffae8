#include "Tesswatch/Common/FirmwareUpdateWatcher.h"

#include "Platform/Core/DebugOutput.h"
#include "Platform/Core/Threads.h"
#include "Platform/Files/FilePaths.h"
#include "Tesslink/Common/DriverKey.h"
#include "Tesswatch/Common/ElevatedLaunch.h"
#include "Tesswatch/Common/ServerLaunch.h"
#include "ZIZizuzorir/ObjectBase/Exception.h"
#include "ZIZizuzorir/Utilities/Storage/VariantEx.h"

namespace
{
VX::StringW UpdateKeyPath(const char16_t* below)
{
    VX::StringW path(Tesslink::kDriverKeyPath);
    path += u"\\FirmwareUpdate";
    path += below;
    return path;
}

// A value as text: a string as it is, a whole number in decimal (a DWORD estimate of 120 is
// "120"), any other type as the variant writes it.
bool ReadText(VX::LRegistryKey& key, const char16_t* name, VX::StringW& text)
{
    VX::VariantEx value;
    if (key.GetValue(VX::StringW(name), value) != S_OK)
        return false;
    uint32_t type = value.GetType();
    if (type == VX::VariantType::String)
        text = VX::StringW(value.GetStringPtr());
    else if (type == VX::VariantType::UInt64)
        text = VX::StringW(std::to_string(value.GetUInt64()).c_str());
    else if (type >= VX::VariantType::Int8 && type <= VX::VariantType::Int64 && type != VX::VariantType::Float &&
             type != VX::VariantType::Double)
        text = VX::StringW(std::to_string(value.GetInt64()).c_str());
    else
        text = value.ToString();
    return true;
}

std::string Argument(const char16_t* option, const VX::StringW& value)
{
    VX::StringW argument(option);
    argument += value;
    return argument.ToNarrow().GetString();
}

// An option and a value read from the update key, as one argument; E_FAIL when it is missing.
HRESULT UpdateArgument(const char16_t* name, const char16_t* option, std::string& argument)
{
    VX::LRegistryKey update(VX::LRegistryKey::LocalMachine, UpdateKeyPath(u""), 0);
    VX::StringW value;
    if (!ReadText(update, name, value))
        return E_FAIL;
    argument = Argument(option, value);
    return S_OK;
}
}

LFirmwareUpdateRegistryWatcher::LFirmwareUpdateRegistryWatcher()
    : mChangeEvent(new VX::LEvent), mIsVistaOrLater(ElevatedLaunch::IsVistaOrLater())
{
}

LFirmwareUpdateRegistryWatcher::~LFirmwareUpdateRegistryWatcher()
{
    Stop();
}

void LFirmwareUpdateRegistryWatcher::Initialize()
{
    {
        VX::CAutoLock guard(&mLock);
        mKey = new VX::LRegistryKey(VX::LRegistryKey::LocalMachine, UpdateKeyPath(u"\\DeviceNeedsFirmwareUpdate"), 0);
        if (mKey->Open(false) < 0 || mKey->WatchChanges(mChangeEvent, false) != S_OK)
        {
            mKey = nullptr;
            VX_THROW_RUNTIME_ERROR("Access Denied when opening registry triggered firmware update key.");
        }
    }
    // The threader holds the watcher: an internal reference, which Stop takes back, so that the
    // last release from outside stops the thread and frees both.
    mThreader = VX::LEventGatedThreader::Create(mChangeEvent, VX::RCPtr<VX::LThreadWorker>(this), nullptr,
                                                THREAD_PRIORITY_NORMAL);
    AddInternalReference();
}

DWORD LFirmwareUpdateRegistryWatcher::Run(const VX::RCPtr<VX::LRefCountedObject>&)
{
    VX::CAutoLock guard(&mLock);
    if (CheckTrigger())
        LaunchUpdater();
    return 0;
}

bool LFirmwareUpdateRegistryWatcher::CheckTrigger()
{
    VX::CAutoLock guard(&mLock);
    if (!mKey)
        return false;
    // Armed before the read, and whatever the read gives: a change after it, or a flag that
    // could not be read now, still runs the check again.
    mKey->WatchChanges(mChangeEvent, false);
    VX::VariantEx flag;
    return mKey->GetValue(VX::StringW(), flag) == S_OK && flag.GetBool();
}

HRESULT LFirmwareUpdateRegistryWatcher::GetImageNameArgument(std::string& argument)
{
    return UpdateArgument(u"ImagePath", u"-FIRMWARE_IMAGE_NAME=", argument);
}

HRESULT LFirmwareUpdateRegistryWatcher::GetVersionArgument(std::string& argument)
{
    return UpdateArgument(u"FirmwareUpdateVersion", u"-FIRMWARE_UPDATE_VERSION=", argument);
}

HRESULT LFirmwareUpdateRegistryWatcher::UpdaterArguments(std::vector<std::string>& arguments)
{
    VX::CAutoLock guard(&mLock);
    VX::LRegistryKey update(VX::LRegistryKey::LocalMachine, UpdateKeyPath(u""), 0);
    VX::StringW devicePath, estimate;
    std::string image, version;
    if (!mKey || !ReadText(*mKey, u"FirmwareUpdateDevicePath", devicePath) ||
        !ReadText(update, u"DFUTimeEstimate", estimate) || GetImageNameArgument(image) != S_OK ||
        GetVersionArgument(version) != S_OK)
        return E_FAIL;
    arguments = {Argument(u"-DEVICE_PATH=", devicePath), Argument(u"-UPDATE_TIME_ESTIMATE=", estimate), image, version};
    VX::VariantEx automatically;
    if (update.GetValue(VX::StringW(u"DFUStartUpdateAutomatically"), automatically) == S_OK &&
        automatically.GetType() != VX::VariantType::String && automatically.GetInt32() > 0)
        arguments.push_back("-START_UPDATE_AUTOMATICALLY");
    return S_OK;
}

HRESULT LFirmwareUpdateRegistryWatcher::LaunchUpdater()
{
    VX::StringW updater;
    std::vector<std::string> values;
    if (ServerLaunch::GetAppPath(VX::StringW(u"FirmwareUpdater"), updater) != S_OK || UpdaterArguments(values) != S_OK)
        return E_FAIL;
    std::vector<std::string> arguments{Platform::NativePath(updater.GetString())};
    arguments.insert(arguments.end(), values.begin(), values.end());
    // No updater ships, so the installation names no role for it: its signature must name the
    // file that FirmwareUpdater names.
    std::string role = arguments[0].substr(arguments[0].rfind('/') + 1);
    ElevatedLaunch::Outcome outcome =
        ElevatedLaunch::Launch(mIsVistaOrLater, updater, role, arguments, u"firmware updater", mRunning);
    if (outcome.What == ElevatedLaunch::Result::Untrusted)
        OutputDebugStringW(
            VX::StringW::Format(u"LaunchAppInActiveConsoleSessionElevated(): signature verification failed for file %s",
                                updater.GetString())
                .GetString());
    else if (outcome.What == ElevatedLaunch::Result::Failed)
        OutputDebugStringW(u"CreateProcessAsUser failed");
    return S_OK;
}

void LFirmwareUpdateRegistryWatcher::Stop()
{
    // Not under the lock: a run in progress takes it and finishes first. The threader's
    // reference stops counting as internal before the threader lets go of it, so that letting
    // go is an ordinary release, never a last one from outside that would come back here.
    VX::RCPtr<VX::LEventGatedThreader> threader = mThreader;
    mThreader = nullptr;
    if (threader)
    {
        DropInternalReference();
        threader->Stop();
    }
    VX::CAutoLock guard(&mLock);
    if (mKey)
        mKey->Close();
    mKey = nullptr;
}

HRESULT LFirmwareUpdateRegistryWatcher::ReleaseInternalReferences()
{
    Stop();
    return VX::LThreadWorker::ReleaseInternalReferences();
}
