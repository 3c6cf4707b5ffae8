#include "ZIZizuzorir/Controls/ControlClassRegistrations.h"

#include "ZIZizuzorir/ControlBase/JsonSkinStore.h"
#include "ZIZizuzorir/ControlBase/JsonSkinWriter.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/Controls/ControlClassNames.h"

#include <filesystem>

namespace VX::SkinUtils
{
std::string FormatControlClassRegistrations(const ControlClassList& list, GeneratorResult& result)
{
    std::string text = "#include \"ZIZizuzorir/Controls/GeneratedCodeSupport.h\"\n"
                       "static void RegisterControlClasses(const ControlFactoryRCPtr & controlFactoryRCPtr)\n{\n";
    const auto refused = RefusedGeneratedClasses(list);
    for (const ControlClassInfo& record : list)
    {
        if (auto found = refused.find(record.name); found != refused.end())
        {
            result.Fail("class \"" + JsonSkinStore::EscapeStringLiteral(record.name) +
                        "\" not registered: " + found->second);
            continue;
        }
        if (!IsImplementingClassName(record.implementingClass))
        {
            result.Fail("class \"" + JsonSkinStore::EscapeStringLiteral(record.name) +
                        "\" not registered: its implementing class \"" +
                        JsonSkinStore::EscapeStringLiteral(record.implementingClass) + "\" is no class name");
            continue;
        }
        text += "\tcontrolFactoryRCPtr->RegisterControlClass(_T(\"" + JsonSkinStore::EscapeStringLiteral(record.name) +
                "\"), LControl::Create<" + record.implementingClass + ">);\n";
    }
    return text + "}\n";
}

GeneratorResult WriteControlClassRegistrations()
{
    ControlClassList list;
    GeneratorResult result = ReadControlClassList(list);
    if (result.code < 0)
        return result;
    const std::string text = FormatControlClassRegistrations(list, result);
    const std::filesystem::path folder(JsonSkin::ToUtf8(GetGeneratedCodeFolder()));
    try
    {
        std::filesystem::create_directories(folder);
        const HRESULT written =
            JsonSkinWriter::WriteTextFileIfChanged((folder / "ControlClassRegistrations.h").string(), text);
        if (result.code == 0)
            result.code = written;
    }
    catch (const std::exception& failed)
    {
        result.Fail((folder / "ControlClassRegistrations.h").string() + ": " + failed.what());
    }
    return result;
}
}
