/*
 * Turns the program's arguments into one settings record and picks the single job it asks for.
 * ReadTessmendArguments passes the same record through ReadOption for each argument in order; a
 * table lookup there finds the option word, and the rest of the argument becomes the value of one
 * field. ChooseTessmendJob looks at the two flags alone, so a caller has to check `Refused` itself
 * before it runs the job.
 */
#include "Tessmend/Common/TessmendOptions.h"

#include "Platform/Text/NumberText.h"

#include <cstdint>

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

// Words are in lower case because they are sought in a lowered copy of the argument. Those that
// take a value include the colon, since the value starts right after the word.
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

// The id the value reads as; a number beyond a 32-bit integer leaves `id` and says so in
// `refused`.
void ReadId(const VX::StringW& option, const VX::StringW& value, int32_t& id, VX::StringW& refused)
{
    // Read wider than the id, so that a number past its range shows as one.
    const int64_t number = _atoi64(TextValue(value).ToNarrow().GetString());
    // A plain cast would turn 4294967297 into 1 and so name another device.
    if (number >= INT32_MIN && number <= INT32_MAX)
        id = static_cast<int32_t>(number);
    else
        refused = option + VX::StringW(u" is beyond a 32-bit integer");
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
    // The earliest position wins, not the table order: in "infpath:/a/vid:7" the word "vid:" is
    // tried first and found at 11, then "infpath:" at 0 replaces it.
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
    // Cut from `piece`, not from `lower`, so that the value keeps its case.
    VX::StringW value = piece.Mid(at + wordLength);
    switch (meaning)
    {
    case Option::VendorId:
        ReadId(piece, value, settings.VendorId, settings.Refused);
        break;
    case Option::ProductId:
        ReadId(piece, value, settings.ProductId, settings.Refused);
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
