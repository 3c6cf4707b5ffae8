/*
 * Parses a module's text record into a list of translations and settles on one of them by
 * language. Both constructors end in Read, which first fills mTranslations line by line and then
 * sets mChosen; the string lookups rely on that index being in range. Errors leave through Fail,
 * whose text comes from ErrorText, so a constructed object holds at least one translation.
 */
#include "ZIZizuzorir/Application/Version.h"

#include "Platform/Files/FileSystem.h"
#include "Platform/Gui/Locale.h"
#include "Platform/Processes/Modules.h"
#include "Platform/Text/HexDigit.h"
#include "ZIZizuzorir/Application/FrameworkApp.h"

#include <sstream>

namespace VX
{
namespace
{
constexpr int32_t kNoTranslation = 900;
constexpr int32_t kUnreadable = 901;
constexpr int32_t kNoRecord = 902;
constexpr int32_t kNoModuleFile = 903;

[[noreturn]] void Fail(int32_t code)
{
    VX_THROW_RUNTIME_ERROR(std::string(Version::ErrorText(code).ToNarrow().GetString()));
}

// Takes exactly four digits, high one first: "0409" runs 0, 4, 64, 1033. After a bad digit `value`
// holds a partial number, so use it only on true.
bool ReadHex16(const std::string& text, uint16_t& value)
{
    if (text.size() != 4)
        return false;
    value = 0;
    for (char c : text)
    {
        int digit = Platform::HexDigit(static_cast<unsigned char>(c));
        if (digit < 0)
            return false;
        value = static_cast<uint16_t>(value * 16 + digit);
    }
    return true;
}

// The first translation whose primary language is `language`; `count` when none.
size_t FindLanguage(const std::vector<Version::Translation>& translations, uint16_t language)
{
    // Sublanguages are ignored: a user's 0x0C07 matches a record's 0x0407, as both have primary
    // language 7.
    for (size_t i = 0; i < translations.size(); ++i)
        if (PRIMARYLANGID(translations[i].language) == PRIMARYLANGID(language))
            return i;
    return translations.size();
}
}

StringW Version::ErrorText(int32_t code)
{
    StringW number = StringW::FromInt(code);
    LFrameworkApp* application = LFrameworkApp::GetInstance();
    StringW text;
    // GetString is also true for an entry without text in the current language and then leaves
    // `text` empty, hence the last test.
    if (application && application->GetFrameworkStringTable() &&
        application->GetFrameworkStringTable()->GetString(u"EXCEPTION_ID", text) && !text.IsEmpty())
    {
        // The table's text is a translator's, not a format: only its "%d" takes the code.
        text.Replace(u"%d", number, 1);
        return text;
    }
    return StringW(u"The application encountered problems during startup and will now close.  (Error code = ") +
           number + StringW(u")");
}

Version::Version(HMODULE module)
{
    // The path itself is not used; the call only tells whether the module has a file.
    WCHAR path[MAX_PATH] = {};
    if (GetModuleFileNameW(module, path, MAX_PATH) == 0)
        Fail(kNoModuleFile);
    HRSRC resource = FindResourceW(module, u"VERSION", u"VERSIONINFO");
    if (!resource)
        Fail(kNoRecord);
    const void* data = LockResource(LoadResource(module, resource));
    if (!data)
        Fail(kUnreadable);
    // The resource carries no terminating zero, so its size bounds the copy.
    Read(std::string(static_cast<const char*>(data), SizeofResource(module, resource)), GetUserDefaultLangID(),
         GetSystemDefaultLangID());
}

Version::Version(const std::string& record, uint16_t userLanguage, uint16_t systemLanguage)
{
    Read(record, userLanguage, systemLanguage);
}

void Version::Read(const std::string& record, uint16_t userLanguage, uint16_t systemLanguage)
{
    std::istringstream lines(record);
    std::string line;
    while (std::getline(lines, line))
    {
        // getline cuts at the line feed only; a carriage return left behind would end up in values
        // and make a header 12 characters long.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[')
        {
            Translation translation;
            // "[0409 04B0]" has 11 characters, the space at 5 and the bracket at 10, and gives
            // language 1033, code page 1200.
            if (line.size() != 11 || line[5] != ' ' || line[10] != ']' ||
                !ReadHex16(line.substr(1, 4), translation.language) ||
                !ReadHex16(line.substr(6, 4), translation.codePage))
                Fail(kUnreadable);
            mTranslations.push_back(std::move(translation));
            continue;
        }
        size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 0 || mTranslations.empty())
            Fail(kUnreadable);
        // The first "=" splits, so "A=b=c" stores "b=c" under "A"; a repeated key keeps its last
        // value.
        mTranslations.back().strings[line.substr(0, equals)] = line.substr(equals + 1);
    }
    if (mTranslations.empty())
        Fail(kNoTranslation);
    for (uint16_t language : {userLanguage, systemLanguage, LANG_ENGLISH})
        if ((mChosen = FindLanguage(mTranslations, language)) < mTranslations.size())
            return;
    // The failed searches left mChosen at the list's size, one past the end.
    mChosen = 0;
}

StringW Version::GetString(const StringW& key) const
{
    const auto& strings = mTranslations[mChosen].strings;
    auto found = strings.find(key.ToNarrow().GetString());
    StringW value;
    if (found != strings.end())
        value.AssignNarrow(found->second.c_str(), static_cast<int32_t>(found->second.size()));
    return value;
}
}
