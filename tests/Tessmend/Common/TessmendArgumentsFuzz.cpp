// libFuzzer entry point: the driver replacer's arguments, as UTF-8 lines (one argument a line),
// read into its settings, and each read as a hardware id. Values lose their blanks and quotes
// at both ends, the job follows the flags, and ids are 16-bit.
#include "Tessmend/Common/TessmendOptions.h"
#include "Tesslink/Common/VidPid.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
bool Trimmed(const VX::StringW& value)
{
    if (value.IsEmpty())
        return true;
    for (WCHAR end : {value.GetString()[0], value.GetString()[value.GetLength() - 1]})
        if (end == u' ' || end == u'\t' || end == u'\r' || end == u'\n' || end == u'"')
            return false;
    return true;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<VX::StringW> arguments;
    for (size_t start = 0; start <= text.size();)
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        VX::StringW argument;
        argument.AssignNarrow(text.data() + start, static_cast<int32_t>(end - start));
        arguments.push_back(argument);
        start = end + 1;
    }
    TessmendSettings settings = ReadTessmendArguments(arguments);
    if (!Trimmed(settings.InfPath) || !Trimmed(settings.HardwareId))
        __builtin_trap();
    TessmendJob job = ChooseTessmendJob(settings);
    if ((job == TessmendJob::ReenumeratePhantomDevices) != settings.ReenumeratePhantomDevices ||
        (job == TessmendJob::UpdateDriver) != (settings.DriverNotBound && !settings.ReenumeratePhantomDevices))
        __builtin_trap();
    for (const VX::StringW& argument : arguments)
    {
        uint32_t vendorId = 0, productId = 0;
        Tesslink::ParseVidPid(argument, vendorId, productId);
        if (vendorId > 0xFFFF || productId > 0xFFFF)
            __builtin_trap();
    }
    return 0;
}
