/*
 * Carries a driver replacement from a pair of ids to an installed driver. ReplaceDriver refuses
 * unusable arguments and lists the present audio interfaces; the job object walks that set, reads
 * the ids of the device behind an interface and, on a match, reopens the device in a separate list
 * where a driver is chosen and installed. The order of steps there is fixed, because each builds
 * on what the list already holds: the selected device, its install parameters, its driver list,
 * the selected driver. The install library is loaded when first needed and stays with the job.
 */
#include "Tessmend/Common/Tessmend.h"

#include "Platform/Base/KsAudioFormats.h"
#include "Platform/Core/DebugOutput.h"
#include "Platform/Core/WinError.h"
#include "Platform/Files/FileSystem.h"
#include "Platform/Service/EventLog.h"
#include "Platform/Text/WideChar.h"
#include "Tessmend/Common/SystemQueries.h"
#include "Tessmend/Common/TessmendLog.h"
#include "Tesslink/Common/VidPid.h"

#include <algorithm>
#include <vector>

namespace
{
// Asked once per run.
bool IsVistaOrLater()
{
    static const bool vistaOrLater = IsWindowsVersionAtLeast(0);
    return vistaOrLater;
}

// The step number tells apart calls that share a name: steps 1 and 2 are both
// SetupDiGetDeviceInstanceId, asked first for the length and then for the text.
int ReplacementError(int step, const WCHAR* call)
{
    LogEvent(EVENTLOG_ERROR_TYPE, VX::StringW::Format(u"ExecuteDriverReplacement error (%d) calling %s", step, call));
    LogLastError();
    return -1;
}

// The first string of a REG_MULTI_SZ or REG_SZ property; empty when there is none.
VX::StringW FirstString(const std::vector<BYTE>& value)
{
    // An odd last byte is dropped, and the extra zero unit ends the text even when the property
    // has no terminator. The string stops at the first zero: the five units of "A", 0, "B", 0, 0
    // give "A", and an empty property gives an empty string.
    size_t units = value.size() / sizeof(WCHAR);
    std::vector<WCHAR> text(units + 1, u'\0');
    std::copy_n(reinterpret_cast<const WCHAR*>(value.data()), units, text.data());
    return VX::StringW(text.data());
}
}

LTessmend::LTessmend(int32_t vendorId, int32_t productId, const VX::StringW& infPath)
    : mInterfaceClass(KSCATEGORY_AUDIO), mVendorId(vendorId), mProductId(productId), mInfPath(infPath)
{
}

// The stored entry points lie inside this library, so it may be released only when no install can
// follow.
LTessmend::~LTessmend()
{
    if (mNewdev)
        FreeLibrary(mNewdev);
}

int LTessmend::ReplaceOnMatchingDevice(HDEVINFO set)
{
    int result = -1;
    SP_DEVICE_INTERFACE_DATA interface {
        sizeof interface, {}, 0, 0
    };
    for (DWORD index = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &mInterfaceClass, index, &interface); ++index)
    {
        DWORD size = 0;
        // Asks for the size alone and is expected to fail, so its result is not tested; a size
        // still at 0 is the real failure.
        SetupDiGetDeviceInterfaceDetailW(set, &interface, nullptr, 0, &size, nullptr);
        if (size == 0)
        {
            LogLastError();
            continue;
        }
        std::vector<BYTE> block(size);
        auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(block.data());
        // This is the size of the fixed structure, not of the block, which is larger because the
        // interface path follows in it. The call checks the value.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        // The second detail call fills this with the device behind the interface, which the
        // property read and the replacement both need.
        SP_DEVINFO_DATA device{sizeof device, {}, 0, 0};
        if (!SetupDiGetDeviceInterfaceDetailW(set, &interface, detail, size, nullptr, &device))
        {
            LogLastError();
            continue;
        }
        uint32_t vendorId = 0, productId = 0;
        // Only the first hardware id is parsed. A property that cannot be read comes back empty
        // and so yields the ids 0 and 0.
        Tesslink::ParseVidPid(FirstString(ReadDeviceProperty(set, &device, SPDRP_HARDWAREID)), vendorId, productId);
        if (static_cast<int32_t>(vendorId) == mVendorId && static_cast<int32_t>(productId) == mProductId)
        {
            result = ExecuteDriverReplacement(set, &device);
            break;
        }
    }
    return result;
}

int LTessmend::ExecuteDriverReplacement(HDEVINFO set, PSP_DEVINFO_DATA device)
{
    HDEVINFO list = SetupDiCreateDeviceInfoList(nullptr, nullptr);
    DWORD length = 0;
    // With no buffer given, failing with ERROR_INSUFFICIENT_BUFFER is the normal outcome and
    // leaves the needed length; only another error ends the replacement here.
    if (!SetupDiGetDeviceInstanceIdW(set, device, nullptr, 0, &length) && GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return ReplacementError(1, u"SetupDiGetDeviceInstanceId");
    std::vector<WCHAR> instanceId(length + 1, u'\0');
    if (!SetupDiGetDeviceInstanceIdW(set, device, instanceId.data(), length + 1, nullptr))
        return ReplacementError(2, u"SetupDiGetDeviceInstanceId");
    // From here on `device` describes the device in the new list.
    if (!SetupDiOpenDeviceInfoW(list, instanceId.data(), nullptr, 0, device))
        return ReplacementError(3, u"SetupDiOpenDeviceInfo");
    if (!SetupDiSetSelectedDevice(list, device))
        return ReplacementError(4, u"SetupDiSetSelectedDevice");
    SP_DEVINSTALL_PARAMS_W params{};
    params.cbSize = sizeof params;
    if (!SetupDiGetDeviceInstallParamsW(list, device, &params))
        return ReplacementError(5, u"SetupDiGetDeviceInstallParams");
    // The path must leave room for its terminator, so one of MAX_PATH characters or more ends at
    // this step.
    if (wcscpy_s(params.DriverPath, MAX_PATH, mInfPath.GetString()) != 0)
    {
        // The copy sets no last error of its own: the one logged says why.
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return ReplacementError(6, u"_tcscpy_s");
    }
    // Added to the flags just read, so those already set remain. DI_ENUMSINGLEINF makes DriverPath
    // name one manifest instead of a folder to search. Both have to be stored before the driver
    // list is built, since building it reads them.
    params.Flags |= DI_ENUMSINGLEINF | DI_NOFILECOPY;
    if (!SetupDiSetDeviceInstallParamsW(list, device, &params))
        return ReplacementError(7, u"SetupDiSetDeviceInstallParams");
    if (!SetupDiBuildDriverInfoList(list, device, SPDIT_COMPATDRIVER))
        return ReplacementError(8, u"SetupDiBuildDriverInfoList");
    // Chooses among the drivers just listed and records the choice in `list`; the query after it
    // only reads that choice back.
    if (!SetupDiCallClassInstaller(DIF_SELECTBESTCOMPATDRV, list, device))
        return ReplacementError(9, u"SetupDiCallClassInstaller");
    SP_DRVINFO_DATA_W driver{};
    driver.cbSize = sizeof driver;
    if (!SetupDiGetSelectedDriverW(list, device, &driver))
        return ReplacementError(10, u"SetupDiGetSelectedDriver");
    return InstallDriver(list, device, &driver);
}

bool LTessmend::LoadNewdev()
{
    WCHAR folder[MAX_PATH];
    UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // A result above MAX_PATH is the size the buffer would have needed, and `folder` then holds no
    // usable path.
    if (length == 0 || length > MAX_PATH)
    {
        LogEvent(EVENTLOG_ERROR_TYPE, u"Couldn't get system directory");
        return false;
    }
    // The replacer runs as root, and the system folder may come from the caller's environment:
    // only a library nobody but root (or the caller) could have put there is loaded.
    std::string refusal;
    mNewdev = Platform::LoadPlacedLibrary((VX::StringW(folder) + VX::StringW(u"/libnewdev.so")).GetString(), &refusal);
    if (!mNewdev)
    {
        if (!refusal.empty())
            OutputDebugStringA(("the newdev library is not loaded: " + refusal + "\n").c_str());
        LogEvent(EVENTLOG_ERROR_TYPE, u"Couldn't load newdev library");
        return false;
    }
    return true;
}

int LTessmend::InstallDriver(HDEVINFO set, PSP_DEVINFO_DATA device, PSP_DRVINFO_DATA_W driver)
{
    // A library loaded by an earlier install is used again; a failed load has already been logged
    // by LoadNewdev.
    if (!mNewdev && !LoadNewdev())
        return -1;
    if (IsVistaOrLater())
    {
        if (!mDiInstallDevice)
            mDiInstallDevice = reinterpret_cast<decltype(mDiInstallDevice)>(GetProcAddress(mNewdev, "DiInstallDevice"));
        if (!mDiInstallDevice)
        {
            LogEvent(EVENTLOG_ERROR_TYPE, u"Couldn't get DiInstallDevice proc");
            return -1;
        }
        BOOL needReboot = FALSE;
        // The device and driver are named explicitly. With a null driver the system would search
        // for the best match itself and could pass over the given manifest.
        if (!mDiInstallDevice(nullptr, set, device, driver, 0, &needReboot))
        {
            LogLastError();
            return -1;
        }
        LogEvent(EVENTLOG_INFORMATION_TYPE, u"DiInstallDevice succeeded");
        return 0;
    }
    if (!mInstallSelectedDriver)
        mInstallSelectedDriver =
            reinterpret_cast<decltype(mInstallSelectedDriver)>(GetProcAddress(mNewdev, "InstallSelectedDriver"));
    if (!mInstallSelectedDriver)
    {
        LogEvent(EVENTLOG_ERROR_TYPE, u"Couldn't get InstallSelectedDriver proc");
        return -1;
    }
    DWORD reboot = 0;
    // Neither `device` nor `driver` is passed: this call installs what is selected in `set`, so it
    // depends on both selections made in ExecuteDriverReplacement.
    if (!mInstallSelectedDriver(nullptr, set, nullptr, TRUE, &reboot))
    {
        LogLastError();
        return -1;
    }
    LogEvent(EVENTLOG_INFORMATION_TYPE, u"InstallSelectedDriver succeeded");
    return 0;
}

int ReplaceDriver(int32_t vendorId, int32_t productId, const VX::StringW& infPath)
{
    if (vendorId == -1 || productId == -1 || infPath.IsEmpty())
    {
        LogEvent(EVENTLOG_ERROR_TYPE,
                 VX::StringW::Format(u"ReplaceDriver error, vid = 0x%08X, pid = 0x%08X, infPath = %s", vendorId,
                                     productId, infPath.GetString()));
        return -1;
    }
    VX::RCPtr<LTessmend> job(new LTessmend(vendorId, productId, infPath));
    // DIGCF_DEVICEINTERFACE makes this a set of interfaces, as the enumeration in
    // ReplaceOnMatchingDevice requires, and the class must be the one the job stores in
    // mInterfaceClass.
    HDEVINFO set = SetupDiGetClassDevsW(&KSCATEGORY_AUDIO, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE)
        return -1;
    int result = job->ReplaceOnMatchingDevice(set);
    // Released only after the job has finished, because the device it looks up belongs to this
    // set.
    SetupDiDestroyDeviceInfoList(set);
    return result;
}
