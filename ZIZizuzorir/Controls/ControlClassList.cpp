/*
 * Reads, formats and brings up to date the list that ties control class names to C++ classes.
 * Reading goes from the path through a size-limited file read to the parser, whose exceptions
 * ReadControlClassList turns into a GeneratorResult. UpdatedControlClassList then merges the old
 * records with the class names of the descriptors, looking each record up through a
 * ControlClassIndex that points into the old list. Nothing here writes a file;
 * FormatControlClassList only builds the text.
 */
#include "ZIZizuzorir/Controls/ControlClassList.h"

#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/JsonSkinFormat.h"
#include "ZIZizuzorir/ControlBase/JsonSkinWriter.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/Controls/ControlClassNames.h"
#include "ZIZizuzorir/Utilities/Storage/RegularFileRead.h"

#include <filesystem>

namespace VX::SkinUtils
{
namespace
{
using JsonSkin::Json;

// A member that is missing reads as null, so that the reader's message names what was found:
// "type must be string, but is null".
std::string StringMember(const Json& record, const char* key)
{
    static const Json missing;
    auto found = record.find(key);
    return (found == record.end() ? missing : *found).get<std::string>();
}

// The value as JSON string contents: a quote, a backslash or a control character escaped,
// every other byte as it is.
std::string JsonStringContents(const std::string& value)
{
    std::string text;
    for (char c : value)
    {
        // Unsigned, because where char is signed a UTF-8 byte such as 0xC3 would be negative, pass
        // the test for control characters below and be escaped.
        const auto byte = static_cast<unsigned char>(c);
        switch (c)
        {
        case '"':
            text += "\\\"";
            break;
        case '\\':
            text += "\\\\";
            break;
        case '\b':
            text += "\\b";
            break;
        case '\f':
            text += "\\f";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\r':
            text += "\\r";
            break;
        case '\t':
            text += "\\t";
            break;
        default:
            if (byte < 0x20)
            {
                const char hex[] = "0123456789abcdef";
                text += "\\u00";
                text += hex[byte >> 4];
                text += hex[byte & 15];
            }
            else
                text += c;
        }
    }
    return text;
}
}

ControlClassIndex::ControlClassIndex(const ControlClassList& list)
{
    // emplace leaves an existing entry alone, which is what makes the first record of a repeated
    // name win. The stored pointers would dangle once the list reallocates.
    for (const ControlClassInfo& record : list)
        mRecords.emplace(record.name, &record);
}

const ControlClassInfo* ControlClassIndex::Find(const std::string& name) const
{
    auto found = mRecords.find(name);
    return found == mRecords.end() ? nullptr : found->second;
}

void GeneratorResult::Fail(const std::string& what)
{
    code = E_FAIL;
    message += (message.empty() ? "" : "\n") + what;
}

std::string ControlClassListPath()
{
    if (!HasSkinSourceRoot())
        return std::string();
    return (std::filesystem::path(JsonSkin::ToUtf8(GetAppSkinsFolder())) / "Application.classes").string();
}

std::string BelowSkinSourceRoot(const std::string& path)
{
    // Worked out from the text of the paths alone, without touching the disk. A result starting
    // with ".." lies outside the root, and an empty one means there is no relative path, so both
    // give the path back whole.
    const std::filesystem::path below =
        std::filesystem::path(path).lexically_relative(JsonSkin::ToUtf8(GetSkinSourceRoot()));
    return below.empty() || *below.begin() == ".." ? path : below.string();
}

void ParseControlClassList(const std::string& text, ControlClassList& list)
{
    // The skin documents' own reader, so that a hand-edited list is bounded as they are.
    const Json document = JsonSkin::ParseDocument(std::vector<uint8_t>(text.begin(), text.end()));
    // Collected apart and moved over at the end, so that an exception at a later record does not
    // leave half a list.
    ControlClassList records;
    if (document.is_object() && document.contains("classes"))
        for (const Json& record : document.at("classes"))
        {
            if (!record.is_object())
                throw std::runtime_error("a class record must be an object, but is " + std::string(record.type_name()));
            records.push_back({StringMember(record, "Name"), StringMember(record, "C++ Class"),
                               StringMember(record, "C++ Base Class")});
        }
    list = std::move(records);
}

std::string FormatControlClassList(const ControlClassList& list)
{
    std::string text = "{\n \"version\": 1,\n \"classes\":\n [\n";
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (i > 0)
            text += ",\n";
        text += "  {\n   \"Name\": \"" + JsonStringContents(list[i].name) + "\",\n";
        text += "   \"C++ Class\": \"" + JsonStringContents(list[i].implementingClass) + "\",\n";
        text += "   \"C++ Base Class\": \"" + JsonStringContents(list[i].baseClass) + "\"\n  }";
    }
    return text + "\n ]\n}";
}

GeneratorResult ReadControlClassList(ControlClassList& list)
{
    list.clear();
    GeneratorResult result;
    const std::string path = ControlClassListPath();
    if (path.empty())
    {
        result.Fail("there is no skin source root");
        return result;
    }
    // Read as the skin documents are: only a regular file, so that a FIFO put in its place is
    // refused rather than waited on, and its size judged before a byte of it is read.
    std::vector<uint8_t> bytes;
    std::string reason;
    const auto admit = [](uint64_t size, std::string& why) {
        if (size <= kMaxClassListBytes)
            return true;
        why = "larger than " + std::to_string(kMaxClassListBytes) + " bytes";
        return false;
    };
    if (!ReadRegularFile(JsonSkin::ToWide(path), admit, bytes, reason))
    {
        // Told apart by the exact text of the reason, so the two must stay in step: with another
        // wording a missing file would become E_FAIL, and ReadControlClassListOrNone would no
        // longer turn it into an empty list.
        if (reason == "not found")
        {
            result.code = kClassListNotFound;
            result.message = BelowSkinSourceRoot(path) + ": cannot be opened";
        }
        else
            result.Fail(BelowSkinSourceRoot(path) + ": " + reason);
        return result;
    }
    const std::string text(bytes.begin(), bytes.end());
    try
    {
        ParseControlClassList(text, list);
    }
    catch (const std::exception& refused)
    {
        result.Fail(BelowSkinSourceRoot(path) + ": " + JsonSkin::ErrorText(refused));
    }
    return result;
}

GeneratorResult ReadControlClassListOrNone(ControlClassList& list)
{
    GeneratorResult result = ReadControlClassList(list);
    if (result.code == kClassListNotFound)
        result = GeneratorResult();
    return result;
}

GeneratorResult UpdatedControlClassList(const LControlFactory& factory, ControlClassList& records)
{
    records.clear();
    ControlClassList old;
    // A missing file reads as no records; a malformed one is left alone.
    GeneratorResult result = ReadControlClassListOrNone(old);
    // Stopping here keeps a malformed list from passing as an empty one, which would replace its
    // hand edits with derived names.
    if (result.code < 0)
        return result;
    StringArrayT names;
    LControlDescriptor::GetAllClassNames(names);
    // Only the order changes: with B, X, A listed and A, B, C in use, the names become B, A, C. X
    // drops out because records are made from the names, not from the list.
    OrderClassNamesByList(old, names);
    const ControlClassIndex index(old);
    for (const StringW& name : names)
    {
        if (std::u16string_view(name.GetString()).substr(0, 10) == u"Framework.")
            continue;
        records.emplace_back();
        // A record with a C++ class is copied as it stands, its base class too; when that text is
        // empty, or there is no record, both are worked out afresh.
        GetControlClassInfo(name, index, factory, records.back());
    }
    return result;
}
}
