// Tessmend: the driver replacer, a 64-bit program (its registry views follow that). It puts the
// system's driver on a device that another driver, or none, serves, and ends with 0 or -1 (255
// for a Linux parent). What it does goes to the event log under the source "Tessmend".
#include "Platform/Processes/ProgramBitness.h"
#include "Platform/Text/TextConversion.h"
#include "Tessmend/Common/PhantomDevices.h"
#include "Tessmend/Common/Tessmend.h"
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
        std::u16string wide = Platform::Utf8ToUtf16(argv[i], std::strlen(argv[i]));
        arguments.emplace_back(wide.c_str());
    }
    TessmendSettings settings = ReadTessmendArguments(arguments);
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
