#pragma once
// A module's version record: its strings ("CompanyName", "ProductName", "ProductVersion",
// "FileVersion", ...) in one or more translations, of which one is chosen: the user's
// language, else the machine's, else English, else the first.
//
// The record is the module's resource "VERSION" of type "VERSIONINFO" (compiled in with
// tolvar_add_resource), a text in UTF-8: a line "[LLLL CCCC]" (language and code page, four
// hexadecimal digits each) opens each translation, lines "Key=Value" give its strings; empty
// lines and lines starting with "#" are skipped.
#include "Platform/Files/Resources.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <map>
#include <string>
#include <vector>

namespace VX
{
class Version
{
public:
    struct Translation
    {
        uint16_t language = 0;
        uint16_t codePage = 0;
        std::map<std::string, std::string> strings; // UTF-8
    };

    // Reads the record of the module (null: the program). Raises "Runtime Error" with the
    // error text of its code: 903 the module has no file, 902 it has no record, 901 the record
    // cannot be read, 900 it lists no translation.
    explicit Version(HMODULE module);
    // A record given as its text, the languages as given: for the tests of the choice.
    Version(const std::string& record, uint16_t userLanguage, uint16_t systemLanguage);

    // The value of a string of the chosen translation; empty when it is missing or empty.
    StringW GetString(const StringW& key) const;
    StringW GetProductName() const { return GetString(u"ProductName"); }
    // The chosen translation's language and code page.
    uint16_t GetLanguage() const { return mTranslations[mChosen].language; }
    uint16_t GetCodePage() const { return mTranslations[mChosen].codePage; }

    // The text of an error code: the application's "EXCEPTION_ID" entry formatted with it when
    // there is an application with a string table, else the built-in start-up text.
    static StringW ErrorText(int32_t code);

private:
    void Read(const std::string& record, uint16_t userLanguage, uint16_t systemLanguage);

    std::vector<Translation> mTranslations;
    size_t mChosen = 0;
};
}
