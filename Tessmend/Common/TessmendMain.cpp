// Tessmend: the driver replacer, a 64-bit program (its registry views follow that). It puts the
// system's driver on a device that another driver, or none, serves, and ends with 0 or -1 (255
// for a Linux parent). What it does goes to the event log under the source "Tessmend".
#include "Platform/Processes/ProgramBitness.h"
#include "Platform/Service/EventLog.h"
#include "Platform/Text/TextConversion.h"
#include "Tessmend/Common/PhantomDevices.h"
#include "Tessmend/Common/Tessmend.h"
#include "Tessmend/Common/TessmendLog.h"
#include "Tessmend/Common/TessmendOptions.h"
#include "Tessmend/Common/UpdateDriver.h"

#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    Platform::DeclareProgramBits(64);
    std::vector<VX::StringW> arguments;
    for (int i = 1; i < argc; ++i)
    {
        // A path or hardware id of other bytes than UTF-8 would name another file or device.
        if (!Platform::IsUtf8(argv[i], std::strlen(argv[i])))
        {
            LogEvent(
                EVENTLOG_ERROR_TYPE,
                VX::StringW(("Tessmend error, an argument is not UTF-8 text: " + Platform::ShowUtf8(argv[i])).c_str()));
            return -1;
        }
        std::u16string wide = Platform::Utf8ToUtf16(argv[i], std::strlen(argv[i]));
        arguments.emplace_back(wide.c_str());
    }
    TessmendSettings settings = ReadTessmendArguments(arguments);
    if (!settings.Refused.IsEmpty())
    {
        LogEvent(EVENTLOG_ERROR_TYPE, VX::StringW(u"Tessmend error, ") + settings.Refused);
        return -1;
    }
    switch (ChooseTessmendJob(settings))
    {
    case TessmendJob::ReenumeratePhantomDevices:
        return ReenumeratePhantomDevices();
    case TessmendJob::UpdateDriver:
        return UpdateDriver(settings.HardwareId, settings.InfPath);
    case TessmendJob::ReplaceDriver:
        break;
    }
    return ReplaceDriver(settings.VendorId, settings.ProductId, settings.InfPath);
}
