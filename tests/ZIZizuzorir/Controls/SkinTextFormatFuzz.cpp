// libFuzzer entry point for texts of the editor's skin used as formats, which come from skin
// files: the input is one text as UTF-16 units (little-endian byte pairs). Formatted for a caller
// passing an unsigned number and a text, it gives either the text with both in place or the two
// arguments alone; formatted with the conversions it holds, no conversion writes more than its
// argument.
#include "ZIZizuzorir/Controls/SkinTextFormat.h"
#include "tests/support/FuzzRequire.h"

#include <optional>
#include <vector>

using TestSupport::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<WCHAR> units;
    for (size_t i = 0; i + 1 < size; i += 2)
        units.push_back(static_cast<WCHAR>(data[i] | (data[i + 1] << 8)));
    units.push_back(0);
    const VX::StringW text(units.data());
    const VX::StringW argument(u"ARG");

    std::optional<std::string> conversions = VX::SkinTextConversions(text);
    VX::StringW formatted = VX::FormatSkinText(text, "us", {7u, argument});
    if (conversions != std::string("us"))
        Require(formatted == VX::StringW(u"7 ARG"));
    else
    {
        // "%u" became "7" and "%s" "ARG", which cancel out; each "%%" became one "%", and the
        // percent signs of the text beyond the two conversions are those pairs.
        int32_t percents = 0;
        for (int32_t i = 0; i < text.GetLength(); ++i)
            percents += text.GetString()[i] == u'%';
        Require(formatted.GetLength() == text.GetLength() - (percents - 2) / 2);
    }

    if (!conversions || conversions->size() > 3)
        return 0;
    // Each conversion it holds given an argument of its kind.
    std::vector<VX::SkinTextArgument> arguments;
    for (char kind : *conversions)
        arguments.push_back(kind == 's'   ? VX::SkinTextArgument(argument)
                            : kind == 'u' ? VX::SkinTextArgument(7u)
                                          : VX::SkinTextArgument(-7));
    VX::StringW all;
    switch (arguments.size())
    {
    case 0:
        all = VX::FormatSkinText(text, "", {});
        break;
    case 1:
        all = VX::FormatSkinText(text, conversions->c_str(), {arguments[0]});
        break;
    case 2:
        all = VX::FormatSkinText(text, conversions->c_str(), {arguments[0], arguments[1]});
        break;
    default:
        all = VX::FormatSkinText(text, conversions->c_str(), {arguments[0], arguments[1], arguments[2]});
        break;
    }
    // Each conversion of two units became at most three, "%%" one.
    Require(all.GetLength() <= text.GetLength() + static_cast<int32_t>(arguments.size()));
    return 0;
}
