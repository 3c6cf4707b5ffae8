#include "tests/ZIZizuzorir/ControlBase/SkinFuzzShapes.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace SkinFuzz
{
namespace
{
using Random = std::minstd_rand;
constexpr size_t kNone = std::string::npos;

// From one to about two thousand, each power of two as likely as the next.
size_t Count(Random& random)
{
    const size_t power = size_t(1) << (random() % 11);
    return power + random() % (power + 1);
}

std::string Repeated(const std::string& piece, size_t count)
{
    std::string text;
    text.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

// A random place among those where `at` holds; kNone when there is none.
template <class At>
size_t AnyPlace(const std::string& text, Random& random, At at)
{
    std::vector<size_t> places;
    for (size_t i = 0; i < text.size(); ++i)
        if (at(i))
            places.push_back(i);
    return places.empty() ? kNone : places[random() % places.size()];
}

// Where the balanced JSON value beginning at `start` ('{' or '[') ends (past its last
// character), strings skipped; kNone when it does not end.
size_t JsonValueEnd(const std::string& text, size_t start)
{
    size_t depth = 0;
    bool inString = false;
    for (size_t i = start; i < text.size(); ++i)
    {
        const char c = text[i];
        if (inString)
        {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
            ++depth;
        else if ((c == '}' || c == ']') && --depth == 0)
            return i + 1;
    }
    return kNone;
}

// Where the XML element beginning at `start` ('<' and a name) ends (past its last character);
// kNone when it does not end.
size_t XmlElementEnd(const std::string& text, size_t start)
{
    size_t depth = 0;
    for (size_t i = start; i < text.size(); ++i)
    {
        if (text[i] != '<')
            continue;
        const size_t close = text.find('>', i);
        if (close == kNone)
            return kNone;
        if (text[i + 1] == '/')
            --depth;
        else if (text[i + 1] != '?' && text[i + 1] != '!' && text[close - 1] != '/')
            ++depth;
        i = close;
        if (depth == 0)
            return close + 1;
    }
    return kNone;
}

// Puts a value where one may stand: after a key's ':' (the old value then belongs to a key of
// its own) or after an array's '['.
bool InsertJsonValue(std::string& text, const std::string& value, Random& random)
{
    const size_t at = AnyPlace(text, random, [&](size_t i) { return text[i] == ':' || text[i] == '['; });
    if (at == kNone)
        return false;
    if (text[at] == ':')
        text.insert(at + 1, value + ", \"z" + std::to_string(random() % 100) + "\": ");
    else
    {
        const size_t next = text.find_first_not_of(" \t\r\n", at + 1);
        text.insert(at + 1, next != kNone && text[next] == ']' ? value : value + ",");
    }
    return true;
}

bool GrowJson(std::string& text, Random& random, size_t room)
{
    size_t count = Count(random);
    switch (random() % 5)
    {
    case 0: // arrays inside arrays
        count = std::min(count, room / 2);
        return InsertJsonValue(text, std::string(count, '[') + std::string(count, ']'), random);
    case 1: // objects inside objects
        count = std::min(count, room / 8);
        return InsertJsonValue(text, Repeated("{\"a\":", count) + "null" + std::string(count, '}'), random);
    case 2: // an object of many keys
    {
        std::string object = "{\"k\":0";
        for (size_t i = 0; i < count && object.size() + 16 < room; ++i)
            object += ",\"k" + std::to_string(i) + "\":" + std::to_string(i);
        return InsertJsonValue(text, object + "}", random);
    }
    case 3: // a record repeated: many skins, controls, control skins
    {
        const size_t start = AnyPlace(text, random, [&](size_t i) { return text[i] == '{' || text[i] == '['; });
        const size_t end = start == kNone ? kNone : JsonValueEnd(text, start);
        if (end == kNone)
            return false;
        const std::string value = "," + text.substr(start, end - start);
        text.insert(end, Repeated(value, std::min(count, room / value.size())));
        return true;
    }
    default: // a long text: ids, names
    {
        const size_t quote = AnyPlace(text, random, [&](size_t i) { return text[i] == '"'; });
        if (quote == kNone)
            return false;
        text.insert(quote + 1, std::string(std::min(count * 4, room), 'x'));
        return true;
    }
    }
}

bool IsStartTag(const std::string& text, size_t i)
{
    return text[i] == '<' && i + 1 < text.size() && std::isalpha(static_cast<unsigned char>(text[i + 1]));
}

bool GrowXml(std::string& text, Random& random, size_t room)
{
    size_t count = Count(random);
    switch (random() % 4)
    {
    case 0: // sub-controls inside sub-controls
    {
        const size_t at = AnyPlace(text, random, [&](size_t i) { return text[i] == '>'; });
        const std::string open = "<SubControl Class='C' Name='n'><Skin Name='K'/>", close = "</SubControl>";
        if (at == kNone)
            return false;
        count = std::min(count, room / (open.size() + close.size()));
        text.insert(at + 1, Repeated(open, count) + Repeated(close, count));
        return true;
    }
    case 1: // an element repeated: many skins, controls, looks, strings
    {
        const size_t start = AnyPlace(text, random, [&](size_t i) { return IsStartTag(text, i); });
        const size_t end = start == kNone ? kNone : XmlElementEnd(text, start);
        if (end == kNone)
            return false;
        const std::string element = text.substr(start, end - start);
        text.insert(end, Repeated(element, std::min(count, room / element.size())));
        return true;
    }
    case 2: // a start tag of many attributes
    {
        const size_t start = AnyPlace(text, random, [&](size_t i) { return IsStartTag(text, i); });
        if (start == kNone)
            return false;
        const size_t nameEnd = text.find_first_of(" \t\r\n/>", start);
        std::string attributes;
        for (size_t i = 0; i < count && attributes.size() + 16 < room; ++i)
            attributes += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
        text.insert(nameEnd == kNone ? text.size() : nameEnd, attributes);
        return true;
    }
    default: // a long attribute value: ids, names
    {
        const size_t quote = AnyPlace(
            text, random, [&](size_t i) { return i > 0 && text[i - 1] == '=' && (text[i] == '"' || text[i] == '\''); });
        if (quote == kNone)
            return false;
        text.insert(quote + 1, std::string(std::min(count * 4, room), 'x'));
        return true;
    }
    }
}
}

size_t GrowShape(Format format, uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    if (size >= maxSize)
        return 0;
    Random random(seed);
    std::string text(reinterpret_cast<const char*>(data), size);
    const size_t room = maxSize - size;
    const bool grown = format == Format::Json ? GrowJson(text, random, room) : GrowXml(text, random, room);
    if (!grown || text.size() > maxSize)
        return 0;
    std::memcpy(data, text.data(), text.size());
    return text.size();
}

size_t Mutate(Format format, uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    if (seed % 8 == 0)
        if (const size_t grown = GrowShape(format, data, size, maxSize, seed / 8))
            return grown;
    return LLVMFuzzerMutate ? LLVMFuzzerMutate(data, size, maxSize) : 0;
}
}
