#include "ZIZizuzorir/ControlBase/JsonSkinStore.h"

#include "ZIZizuzorir/ControlBase/JsonSkinReader.h"
#include "ZIZizuzorir/ControlBase/JsonSkinWriter.h"
#include "ZIZizuzorir/System/DebugStream.h"
#include "ZIZizuzorir/Utilities/Storage/VXFile.h"

#include <stdexcept>

namespace VX
{
const StringW& JsonSkinStore::ApplicationDescriptionName()
{
    static const StringW name(u"Application.dsc");
    return name;
}

HRESULT JsonSkinStore::LoadApplicationDescriptor(RCPtr<LApplicationDescriptor>& out, const StringW& name,
                                                 std::string* error) const
{
    return JsonSkinReader::LoadApplicationDescriptor(out, mRootFolder, name, error);
}

HRESULT JsonSkinStore::SaveApplicationDescriptor(const RCPtr<LApplicationDescriptor>& descriptor, const StringW& name,
                                                 std::string* failure)
{
    std::string reason;
    HRESULT result = JsonSkinWriter::SaveApplicationFiles(descriptor, mRootFolder, name, true, &reason);
    if (result >= 0)
    {
        try
        {
            result = WriteStringTablesHeader(descriptor);
            if (result < 0)
                reason = "StringTables.h: two string ids make one identifier";
        }
        catch (const std::exception& error)
        {
            DebugOutput::Stream() << "skin: writing StringTables.h failed: " << error.what() << std::endl;
            reason = std::string("StringTables.h: ") + error.what();
            result = E_FAIL;
        }
    }
    if (result < 0 && failure)
        *failure = reason;
    return result;
}

std::vector<uint8_t> JsonSkinStore::ReadFile(const StringW& path)
{
    File file;
    if (file.Open(path, StringW(), File::ModeRead) < 0)
        throw std::runtime_error("failed to read file");
    std::vector<uint8_t> bytes(static_cast<size_t>(file.GetLength()));
    if (!bytes.empty() && file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()), 0) != int32_t(bytes.size()))
        throw std::runtime_error("failed to read file");
    return bytes;
}
}
