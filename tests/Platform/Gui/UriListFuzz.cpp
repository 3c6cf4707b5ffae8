// libFuzzer entry point for the file list another program hands over in a drag: whatever the
// bytes, reading stays within them and every name it gives is a whole, non-empty path without
// zero characters.
#include "Platform/Gui/UriList.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string list(reinterpret_cast<const char*>(data), size);
    for (const std::u16string& name : Platform::LocalFileNamesOfUriList(list))
        if (name.empty() || name[0] != u'/' || name.find(u'\0') != std::u16string::npos)
            std::abort();
    return 0;
}
