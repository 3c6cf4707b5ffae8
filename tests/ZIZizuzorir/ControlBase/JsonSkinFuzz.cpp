// libFuzzer entry point for the JSON skin readers: the input is an application description
// read from the program's resources ("::"), so that no file is read; the application skin files
// it names are resources the program does not have. A description that loads must be whole
// enough to dump, reading it again must load as well, its controls must be made, and it must
// save to a description that reads back to the same dump; one that fails must leave the out
// value alone. The skin documents' reader must read each text as the JSON library's own reader
// does, within its bounds. Its dictionary and limits are in tests/fuzz/options; its mutator
// grows the shapes the readers bound (SkinFuzzShapes).
#include "tests/support/FuzzRequire.h"
#include "Programs/SkinTool/SkinDump.h"
#include "ZIZizuzorir/ControlBase/JsonSkinReader.h"
#include "tests/ZIZizuzorir/ControlBase/SkinFuzzChecks.h"
#include "tests/ZIZizuzorir/ControlBase/SkinFuzzShapes.h"

using TestSupport::Require;

namespace
{
using VX::JsonSkin::Json;

// The number of the exception the read raises; 0 when it raises none.
template <class Read>
int Raised(Read read)
{
    try
    {
        read();
    }
    catch (const Json::exception& error)
    {
        return error.id;
    }
    return 0;
}

// The same document, or the same error, unless the text goes past the bounds of the skin
// documents' reader (which the library's reader does not know).
void RequireReadAsTheLibraryReads(const std::vector<uint8_t>& bytes)
{
    Json ours, theirs;
    const int ourError = Raised([&] { ours = VX::JsonSkin::ParseDocument(bytes); });
    if (ourError == VX::JsonSkin::kReaderError)
        return;
    const int theirError = Raised([&] { theirs = Json::parse(bytes.begin(), bytes.end()); });
    Require(ourError == theirError);
    Require(ours == theirs);
}
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    return SkinFuzz::Mutate(SkinFuzz::Format::Json, data, size, maxSize, seed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace VX;
    std::vector<uint8_t> bytes(data, data + size);
    RequireReadAsTheLibraryReads(bytes);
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
