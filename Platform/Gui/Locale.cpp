/*
 * Maps POSIX locale names to Windows language ids. The user's language comes from the environment
 * and the machine's from a settings file, and both pass through LanguageOf, which falls back to
 * English. Nothing is cached, so each call reads its source again.
 */
#include "Platform/Gui/Locale.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace
{
struct Language
{
    const char* Code; // ISO 639-1
    LANGID Id;
};

// clang-format off
constexpr Language kLanguages[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07},
    {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C}, {"he", 0x0D}, {"hu", 0x0E},
    {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"nb", 0x14}, {"no", 0x14},
    {"nn", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sk", 0x1B},
    {"sq", 0x1C}, {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F}, {"id", 0x21}, {"uk", 0x22}, {"sl", 0x24},
    {"et", 0x25}, {"lv", 0x26}, {"lt", 0x27}, {"vi", 0x2A}, {"hi", 0x39},
};
// clang-format on

// The first locale setting that is set, as POSIX orders them for messages.
std::string LocaleSetting()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(name);
        // A variable set to an empty string counts as unset.
        if (value && *value)
            return value;
    }
    return {};
}

// The language of a locale name such as "de_CH.UTF-8".
LANGID LanguageOf(const std::string& setting)
{
    // "pt_BR.UTF-8" is cut to "pt", giving 0x16; a name without a separator is kept whole.
    std::string code = setting.substr(0, setting.find_first_of("_.@"));
    for (const Language& language : kLanguages)
        if (code == language.Code)
            return language.Id;
    return LANG_ENGLISH;
}
}

LANGID GetUserDefaultLangID()
{
    return LanguageOf(LocaleSetting());
}

LANGID GetSystemDefaultLangID()
{
    std::ifstream settings("/etc/default/locale");
    std::string line;
    // The first line starting with LANG= decides. An unreadable file yields no lines and so
    // English.
    while (std::getline(settings, line))
        if (line.rfind("LANG=", 0) == 0)
        {
            std::string value = line.substr(5);
            // The size check keeps a lone quote from counting as a pair.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return LanguageOf(value);
        }
    return LANG_ENGLISH;
}

LCID GetUserDefaultLCID()
{
    return GetUserDefaultLangID();
}
