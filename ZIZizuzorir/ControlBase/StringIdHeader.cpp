// "StringTables.h": a named constant for every string id of an application's string tables,
// rewritten only when its text changes.
#include "ZIZizuzorir/ControlBase/JsonSkinStore.h"
#include "ZIZizuzorir/ControlBase/JsonSkinWriter.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/System/DebugStream.h"

#include <filesystem>
#include <set>

namespace VX
{
namespace
{
const std::string kRule(90, '/');
// The " = " of the lines stands in one column up to this width; a longer identifier pushes
// only its own line's, so that one long id does not pad every line.
constexpr size_t kAlignmentWidth = 40;
}

// Every control character (a line break would begin a line of code of its own) goes as three
// octal digits, which take no further digit in as a hexadecimal escape would, and "?" is
// escaped, so that no "??/" can become a backslash in a compiler that still reads trigraphs.
std::string JsonSkinStore::EscapeStringLiteral(const std::string& literal)
{
    std::string text;
    for (char c : literal)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
        {
            const char octal[] = {'\\', char('0' + (byte >> 6)), char('0' + ((byte >> 3) & 7)), char('0' + (byte & 7)),
                                  0};
            text += octal;
            continue;
        }
        if (c == '\\' || c == '"' || c == '?')
            text += '\\';
        text += c;
    }
    return text;
}

std::string JsonSkinStore::MakeStringIdName(const std::string& id)
{
    std::string name = id;
    for (char& c : name)
    {
        bool word = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!word)
            c = '_';
    }
    return name;
}

HRESULT JsonSkinStore::MakeStringTablesHeader(const LApplicationDescriptor& application, std::string& text)
{
    std::vector<std::string> ids;
    size_t width = 0;
    for (const StringW& id : application.GetAllStringIDs())
    {
        ids.push_back(JsonSkin::ToUtf8(id));
        width = std::min(std::max(width, static_cast<size_t>(id.GetLength())), kAlignmentWidth);
    }
    std::set<std::string> names;
    text = kRule + "\n" + "// This file is created by RiveDazo as part of the build of an ZIZizuzorir Application.\n" +
           "// Don't modify this file. All modifications will be lost during the build process.\n" + kRule + "\n\n" +
           "#ifndef APPLICATION_STRINGTABLES_H\n#define APPLICATION_STRINGTABLES_H\n\n" +
           "using StringID = const _TCHAR * const;\n\n";
    for (const std::string& id : ids)
    {
        std::string name = MakeStringIdName(id);
        // Ids that differ only in characters an identifier cannot hold would collide.
        if (!names.insert(name).second)
            return E_FAIL;
        name.resize(std::max(name.size(), width), ' ');
        text += "StringID SID_" + name + " = _T(\"" + EscapeStringLiteral(id) + "\");\n";
    }
    text += "\n#endif //!APPLICATION_STRINGTABLES_H\n";
    return 0;
}

HRESULT JsonSkinStore::WriteStringTablesHeader(const RCPtr<LApplicationDescriptor>& application)
{
    if (!application)
        return E_FAIL;
    std::string text;
    if (MakeStringTablesHeader(*application, text) < 0)
    {
        DebugOutput::Stream() << "skin: two string ids make one identifier; StringTables.h not written" << std::endl;
        return E_FAIL;
    }
    const std::filesystem::path folder(JsonSkin::ToUtf8(SkinUtils::GetGeneratedCodeFolder()));
    std::filesystem::create_directories(folder);
    return JsonSkinWriter::WriteTextFileIfChanged((folder / "StringTables.h").string(), text);
}
}
