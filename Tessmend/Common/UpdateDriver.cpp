#include "Tessmend/Common/UpdateDriver.h"

#include "Platform/Core/WinError.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Service/EventLog.h"
#include "Platform/Setup/NewDev.h"
#include "Tessmend/Common/TessmendLog.h"
#include "ZIZizuzorir/System/RegistryKey.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

namespace
{
const WCHAR kCandidateKey[] =
    u"Software\\Kestrin\\Audio\\Drivers\\{b236854b-ad12-4738-8957-310027b8f57e}\\DriverNotBoundCandidates";

// An error entry of `text` followed by the registry's last error in words (naming the store's
// file when the store itself failed).
void LogStoreError(const VX::StringW& text)
{
    const std::string cause = Platform::RegistryErrorText(static_cast<LSTATUS>(GetLastError()));
    VX::StringW words;
    words.AssignNarrow(cause.c_str());
    LogEvent(EVENTLOG_ERROR_TYPE, text + words);
}
}

int UpdateDriver(const VX::StringW& hardwareId, const VX::StringW& infPath)
{
    if (hardwareId.IsEmpty() || infPath.IsEmpty())
    {
        LogEvent(EVENTLOG_ERROR_TYPE, u"UpdateDriver error, hardwareID or infPath not specified.");
        return -1;
    }
    // This program is 64-bit: the other view is the 32-bit one.
    VX::RCPtr<VX::LRegistryKey> candidates(
        new VX::LRegistryKey(VX::LRegistryKey::LocalMachine, kCandidateKey, /*otherView*/ 1));
    VX::StringArrayT names;
    // A key that is not there lists nothing; a store that cannot be read is no empty list.
    if (FAILED(candidates->GetValueNames(names)) && GetLastError() != ERROR_FILE_NOT_FOUND)
    {
        LogStoreError(u"UpdateDriver error, the not-bound candidates cannot be read: ");
        return -1;
    }
    VX::StringW wanted = hardwareId.ToUpper();
    for (uint32_t i = 0; i < names.GetCount(); ++i)
    {
        if (*names.GetAt(i) != wanted)
            continue;
        BOOL rebootRequired = FALSE;
        if (!UpdateDriverForPlugAndPlayDevicesW(nullptr, hardwareId.GetString(), infPath.GetString(), INSTALLFLAG_FORCE,
                                                &rebootRequired))
        {
            LogLastError();
            return -1;
        }
        // Left listed, the id would be installed again at its next arrival: harmless, but told.
        if (FAILED(candidates->DeleteValue(*names.GetAt(i))))
        {
            LogStoreError(VX::StringW(u"UpdateDriver error, ") + hardwareId +
                          VX::StringW(u" stays a not-bound candidate: "));
            return -1;
        }
        return 0;
    }
    return 0;
}
