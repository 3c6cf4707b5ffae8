/*
 * Builds the text of a C++ header with one function, RegisterControlClasses, that holds a
 * registration line per accepted record, in the list's order, while a record that is refused or
 * has no usable implementing class name is reported in the result and passed over.
 */
#include "ZIZizuzorir/Controls/ControlClassRegistrations.h"

#include "ZIZizuzorir/ControlBase/JsonSkinStore.h"
#include "ZIZizuzorir/Controls/ControlClassNames.h"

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
        // The name is escaped, but the class goes in as it stands, which the check above allows
        // for: "Foo" with class "LFoo" gives RegisterControlClass(_T("Foo"),
        // LControl::Create<LFoo>).
        text += "\tcontrolFactoryRCPtr->RegisterControlClass(_T(\"" + JsonSkinStore::EscapeStringLiteral(record.name) +
                "\"), LControl::Create<" + record.implementingClass + ">);\n";
    }
    return text + "}\n";
}
}
