// libFuzzer entry point for the class list reader: a hand-edited "Application.classes" is
// either refused with an error, leaving the list alone, or read into records that lay out and
// read back to the same records.
#include "tests/support/FuzzRequire.h"
#include "ZIZizuzorir/Controls/ControlClassList.h"

using TestSupport::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace VX::SkinUtils;
    // A copy, so that a read past the end touches memory the sanitizers watch.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ControlClassList untouched = {{"kept", "LKept", "LControl"}};
    ControlClassList list = untouched;
    try
    {
        ParseControlClassList(text, list);
    }
    catch (const std::exception&)
    {
        Require(list == untouched);
        return 0;
    }
    ControlClassList again;
    ParseControlClassList(FormatControlClassList(list), again);
    Require(again == list);
    return 0;
}
