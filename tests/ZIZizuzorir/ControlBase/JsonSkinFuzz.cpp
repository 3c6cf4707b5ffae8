// libFuzzer entry point for the JSON skin readers: the input is an application description
// read from the program's resources ("::"), so that no file is read; the application skin files
// it names are resources the program does not have. A description that loads must be whole
// enough to dump, reading it again must load as well, its controls must be made, and it must
// save to a description that reads back to the same dump; one that fails must leave the out
// value alone. Its dictionary and limits are in tests/fuzz/options.
#include "tests/support/FuzzRequire.h"
#include "Programs/SkinTool/SkinDump.h"
#include "ZIZizuzorir/ControlBase/JsonSkinReader.h"
#include "tests/ZIZizuzorir/ControlBase/SkinFuzzChecks.h"

using TestSupport::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace VX;
    std::vector<uint8_t> bytes(data, data + size);
    const StringW root(u"::");
    RCPtr<LApplicationDescriptor> application;
    HRESULT result = JsonSkinReader::ReadApplicationDescriptor(application, bytes, root);
    Require(result == 0 || result == E_FAIL);
    Require((result == 0) == bool(application));
    if (result != 0)
        return 0;
    SkinTool::DumpApplicationDescriptor(*application, 2, root);
    RCPtr<LApplicationDescriptor> again;
    Require(JsonSkinReader::ReadApplicationDescriptor(again, bytes, root) == 0 && again);
    SkinFuzz::SaveAndReadBack(application, /*compare*/ true);
    SkinFuzz::CreateEveryControl(application);
    return 0;
}
