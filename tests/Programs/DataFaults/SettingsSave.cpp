// settings-save FILE SECTION KEY VALUE: one save of a settings document through the programs'
// settings manager, as the panel saves its documents: the document opened (or begun), the text
// value set, the document saved. Exit 0, or 1 with the manager's reason on standard error.
#include "ZIZizuzorir/Application/Settings/IniFileManagerProxy.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf(stderr, "usage: settings-save FILE SECTION KEY VALUE\n");
        return 2;
    }
    VX::CIniFileManagerProxy settings;
    VX::IniFileHandle document = nullptr;
    if (settings.OpenFile(VX::StringW(argv[1]), VX::StringW(argv[2]), VX::StringW(u"Faults"), document) < 0 ||
        settings.SetString(document, VX::StringW(argv[3]), VX::StringW(argv[4])) < 0)
    {
        std::fprintf(stderr, "settings-save: %s cannot be opened\n", argv[1]);
        return 1;
    }
    const int32_t saved = settings.SaveFile(document);
    settings.CloseFile(document, false);
    if (saved < 0)
    {
        std::fprintf(stderr, "settings-save: %s was not saved\n", argv[1]);
        return 1;
    }
    return 0;
}
