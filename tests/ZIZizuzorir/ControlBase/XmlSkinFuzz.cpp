// libFuzzer entry point for the XML skin reader: the input is read as a string document and
// then as a skins document by one reader whose source is the program's resources ("::"), so
// that no file is read. Either read succeeds or fails with E_FAIL, never leaves a look
// definition pending, and what was read can be turned into application skins and dumped, its
// controls made, and saved as JSON to a description that reads back. Its dictionary and limits
// are in tests/fuzz/options; its mutator grows the shapes the reader bounds (SkinFuzzShapes).
#include "tests/support/FuzzRequire.h"
#include "Programs/SkinTool/SkinDump.h"
#include "ZIZizuzorir/ControlBase/AppSkin.h"
#include "ZIZizuzorir/ControlBase/XmlSkinStorageBackend.h"
#include "tests/ZIZizuzorir/ControlBase/SkinFuzzChecks.h"
#include "tests/ZIZizuzorir/ControlBase/SkinFuzzShapes.h"

using TestSupport::Require;

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    return SkinFuzz::Mutate(SkinFuzz::Format::Xml, data, size, maxSize, seed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace VX;
    const std::vector<uint8_t> bytes(data, data + size);
    XmlSkinStorageBackend reader{StringW(u"Fuzz")};
    reader.SetSource(StringW(u"::"));
    for (bool strings : {true, false})
    {
        HRESULT result = strings ? reader.ReadStringDocument(bytes) : reader.ReadSkinsDocument(bytes);
        Require(result == 0 || result == E_FAIL);
        Require(!LLookDescriptor::GetPendingLook());
    }

    RCPtrArray<LAppSkin> skins;
    const RCPtrArray<LControlDescriptor>& descriptors = reader.GetControlDescriptors();
    for (uint32_t i = 0; i < descriptors.GetCount(); ++i)
    {
        // A read that failed within an application skin leaves it without its skin; the
        // factory's loader passes such a control by, and so does this.
        const LControlDescriptor& descriptor = **descriptors.GetAt(i);
        const RCPtr<LSkinDescriptor>& skin = descriptor.GetSkinDescriptor();
        if (!skin)
            continue;
        const RCPtr<ControlDescriptorList>& controls = skin->GetSubControls();
        RCPtr<LAppSkin> appSkin;
        LAppSkin::Create(appSkin, AppSkinName(skin->GetSkinIdentifier()->GetSkinName(), StringArrayT()),
                         descriptor.mFont, nullptr, controls ? *controls : RCPtrArray<LControlDescriptor>());
        skins.Add(appSkin);
    }
    RCPtr<LApplicationDescriptor> application;
    LApplicationDescriptor::Create(application, reader.GetApplicationName(), skins);
    SkinTool::DumpApplicationDescriptor(*application, 1, StringW(u"::"));
    // The JSON form of an XML skin differs in what the JSON format cannot hold (a skin font's
    // overflows): it is not compared.
    SkinFuzz::SaveAndReadBack(application, /*compare*/ false);
    SkinFuzz::CreateEveryControl(application);
    return 0;
}
