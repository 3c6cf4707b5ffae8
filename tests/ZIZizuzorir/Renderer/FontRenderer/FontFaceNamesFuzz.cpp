// libFuzzer target: the names read from any bytes as a font file or collection.
#include "tests/ZIZizuzorir/Renderer/FontRenderer/MemoryFontBytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TestSupport::Fonts::MemoryFontBytes bytes(data, size);
    std::vector<VX::SFontFaceName> names;
    if (!VX::ReadFontFaceNames(bytes, names) && !names.empty())
        __builtin_trap(); // a refused file leaves the output untouched
    return 0;
}
