// libFuzzer entry point for the XML skin reader: the control factory loads the input as the
// panel loads the XML skin documents, the input being each of them (the application's and the
// framework's string documents and the skins document), read by the reader from the bytes
// instead of from files. Either the load succeeds or it fails with its reason, and never leaves a
// look definition pending; what loads can be dumped, its controls made, and saved as JSON to a
// description that reads back. Its dictionary and limits are in tests/fuzz/options; its mutator
// grows the shapes the reader bounds (SkinFuzzShapes).
#include "tests/support/FuzzRequire.h"
#include "Programs/SkinTool/SkinDump.h"
#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/XmlSkinStorageBackend.h"
#include "tests/ZIZizuzorir/ControlBase/SkinFuzzChecks.h"
#include "tests/ZIZizuzorir/ControlBase/SkinFuzzShapes.h"

#include <memory>

using TestSupport::Require;

namespace
{
// The reader, with the input in place of every document it is asked for.
class InputDocuments : public VX::XmlSkinStorageBackend
{
public:
    explicit InputDocuments(const std::vector<uint8_t>& bytes)
        : XmlSkinStorageBackend(VX::StringW(u"Fuzz")), mBytes(bytes)
    {
    }

    HRESULT LoadStringTables(const VX::StringW&, const VX::StringW&, int32_t) override
    {
        for (int document = 0; document < 2; ++document)
            if (HRESULT result = Checked(ReadStringDocument(mBytes)); result < 0)
                return result;
        return 0;
    }
    HRESULT LoadSkins(const VX::StringW&) override { return Checked(ReadSkinsDocument(mBytes)); }

private:
    static HRESULT Checked(HRESULT result)
    {
        Require(result == 0 || result == E_FAIL);
        Require(!VX::LLookDescriptor::GetPendingLook());
        return result;
    }

    const std::vector<uint8_t>& mBytes;
};
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    return SkinFuzz::Mutate(SkinFuzz::Format::Xml, data, size, maxSize, seed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace VX;
    const std::vector<uint8_t> bytes(data, data + size);
    SkinFuzz::StartControlMaking();
    // The program has no JSON description among its resources, so the factory goes on to the
    // XML documents.
    RCPtr<LControlFactory> factory = LControlFactory::Create(StringW(u"::"), std::make_unique<InputDocuments>(bytes));
    const HRESULT result = factory->LoadApplicationDescriptor(StringW(u"::"), kLcidEnglish);
    Require(result == 0 || result == E_FAIL);
    Require((result == 0) == bool(factory->GetApplicationDescriptor()));
    if (result != 0)
    {
        Require(!factory->GetLoadError().empty());
        return 0;
    }
    const RCPtr<LApplicationDescriptor> application = factory->GetApplicationDescriptor();
    SkinTool::DumpApplicationDescriptor(*application, factory->GetStorageKind(), StringW(u"::"));
    // The JSON form of an XML skin differs in what the JSON format cannot hold (a skin font's
    // overflows): it is not compared.
    SkinFuzz::SaveAndReadBack(application, /*compare*/ false);
    SkinFuzz::CreateEveryControl(application);
    return 0;
}
