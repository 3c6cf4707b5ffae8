#include "Tessmend/Common/TessmendOptions.h"

#include "Platform/Text/NumberText.h"

namespace
{
enum class Option
{
    VendorId,
    ProductId,
    InfPath,
    DriverNotBound,
    HardwareId,
    ReenumeratePhantomDevices,
};

const struct
{
    const WCHAR* Word;
    Option Meaning;
} kOptions[] = {
    {u"vid:", Option::VendorId},          {u"pid:", Option::ProductId},
    {u"infpath:", Option::InfPath},       {u"drivernotbound", Option::DriverNotBound},
    {u"hardwareid:", Option::HardwareId}, {u"reenumeratephantomdevices", Option::ReenumeratePhantomDevices},
};

// Blanks and quotes at either end, in any mix, go.
VX::StringW TextValue(const VX::StringW& value)
{
    return value.TrimLeft(u" \t\r\n\"").TrimRight(u" \t\r\n\"");
}

void ReadOption(const VX::StringW& argument, TessmendSettings& settings)
{
    VX::StringW piece = argument.Trim();
    if (piece.StartsWith(u"/"))
        piece = piece.Mid(1);
    VX::StringW lower = piece.ToLower();
    int32_t at = -1;
    int32_t wordLength = 0;
    Option meaning = Option::VendorId;
    for (const auto& option : kOptions)
    {
        int32_t found = lower.Find(option.Word);
        if (found >= 0 && (at < 0 || found < at))
        {
            at = found;
            wordLength = VX::StringW(option.Word).GetLength();
            meaning = option.Meaning;
        }
    }
    if (at < 0)
        return;
    VX::StringW value = piece.Mid(at + wordLength);
    switch (meaning)
    {
    case Option::VendorId:
        settings.VendorId = _wtoi(TextValue(value).GetString());
        break;
    case Option::ProductId:
        settings.ProductId = _wtoi(TextValue(value).GetString());
        break;
    case Option::InfPath:
        settings.InfPath = TextValue(value);
        break;
    case Option::DriverNotBound:
        settings.DriverNotBound = true;
        break;
    case Option::HardwareId:
        settings.HardwareId = TextValue(value);
        break;
    case Option::ReenumeratePhantomDevices:
        settings.ReenumeratePhantomDevices = true;
        break;
    }
}
}

TessmendSettings ReadTessmendArguments(const std::vector<VX::StringW>& arguments)
{
    TessmendSettings settings;
    for (const VX::StringW& argument : arguments)
        ReadOption(argument, settings);
    return settings;
}

TessmendJob ChooseTessmendJob(const TessmendSettings& settings)
{
    if (settings.ReenumeratePhantomDevices)
        return TessmendJob::ReenumeratePhantomDevices;
    if (settings.DriverNotBound)
        return TessmendJob::UpdateDriver;
    return TessmendJob::ReplaceDriver;
}
