#include "Tessmend/Common/UpdateDriver.h"

#include "Platform/Service/EventLog.h"
#include "Platform/Setup/NewDev.h"
#include "Tessmend/Common/TessmendLog.h"
#include "ZIZizuzorir/System/RegistryKey.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

namespace
{
const WCHAR kCandidateKey[] =
    u"Software\\Kestrin\\Audio\\Drivers\\{b236854b-ad12-4738-8957-310027b8f57e}\\DriverNotBoundCandidates";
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
    candidates->GetValueNames(names); // a key that cannot be read lists nothing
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
        candidates->DeleteValue(*names.GetAt(i));
        return 0;
    }
    return 0;
}
