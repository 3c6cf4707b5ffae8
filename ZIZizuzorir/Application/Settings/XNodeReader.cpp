// The property-list reader: Expat's callbacks build the tree level by level. A level is one
// open dict or array (the first, the document itself); its current node is the one the next
// element fills, made when that element starts.
#include "ZIZizuzorir/Application/Settings/XNode.h"

#include "ZIZizuzorir/Utilities/Storage/RegularFileRead.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expat.h>

namespace VX
{
namespace
{
// ASCII letters compared without case; `length` bytes of `b` at most, when given.
bool NamesEqual(const char* a, const char* b, size_t length = SIZE_MAX)
{
    for (size_t i = 0; i < length; ++i)
    {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
        if (!a[i])
            return true;
    }
    return true;
}

class Reader
{
public:
    explicit Reader(XML_Parser parser) : mParser(parser) { mLevels.push_back({}); }

    std::unique_ptr<XNode> TakeRoot() { return std::move(mRoot); }

    static void XMLCALL OnStart(void* self, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<Reader*>(self)->Guarded([&](Reader& reader) { reader.Start(name, attributes); });
    }
    static void XMLCALL OnEnd(void* self, const XML_Char* name)
    {
        static_cast<Reader*>(self)->Guarded([&](Reader& reader) { reader.End(name); });
    }
    static void XMLCALL OnText(void* self, const XML_Char* text, int length)
    {
        static_cast<Reader*>(self)->Guarded([&](Reader& reader) {
            if (reader.mLevels.back().accepting)
                reader.mText.append(text, static_cast<size_t>(length));
        });
    }

    // Why the parse stopped when a callback stopped it; null otherwise.
    const char* StopReason() const { return mStopReason; }

private:
    struct Level
    {
        XNode* node = nullptr;
        bool accepting = false;
    };

    // An exception must not cross Expat's C frames: it stops the parse, which then fails.
    template <typename Step>
    void Guarded(Step step)
    {
        try
        {
            step(*this);
        }
        catch (...)
        {
            Stop("out of memory");
        }
    }

    void Stop(const char* reason)
    {
        if (!mStopReason)
            mStopReason = reason;
        XML_StopParser(mParser, XML_FALSE);
    }

    void Start(const char* name, const char** attributes)
    {
        Level& level = mLevels.back();
        if (!level.node)
        {
            if (mLevels.size() > 1)
                level.node = mLevels[mLevels.size() - 2].node->AddChild(XNode::Type::None);
            else if (!mRoot)
                level.node = (mRoot = std::make_unique<XNode>()).get();
            else
                return Stop("more than one document node");
        }
        XNode& node = *level.node;
        for (const char** attribute = attributes; attribute[0] && attribute[1]; attribute += 2)
        {
            uint8_t flag = NamesEqual(attribute[0], "visible")  ? XNode::kVisible
                           : NamesEqual(attribute[0], "locked") ? XNode::kLocked
                                                                : 0;
            if (NamesEqual(attribute[1], "true"))
                node.flags |= flag;
            else
                node.flags &= static_cast<uint8_t>(~flag);
        }
        mText.clear();
        if (NamesEqual(name, "plist"))
            return;
        if (NamesEqual(name, "key"))
            level.accepting = true;
        else if (NamesEqual(name, "dict") || NamesEqual(name, "array"))
        {
            node.SetType(NamesEqual(name, "dict") ? XNode::Type::Dict : XNode::Type::Array);
            if (static_cast<int>(mLevels.size()) > XNode::kMaxDepth)
                return Stop("nested too deeply");
            mLevels.push_back({});
        }
        else if (NamesEqual(name, "integer") || NamesEqual(name, "real") || NamesEqual(name, "string") ||
                 NamesEqual(name, "data"))
        {
            node.SetType(NamesEqual(name, "integer")  ? XNode::Type::Integer
                         : NamesEqual(name, "real")   ? XNode::Type::Real
                         : NamesEqual(name, "string") ? XNode::Type::String
                                                      : XNode::Type::Data);
            level.accepting = true;
        }
        else if (NamesEqual(name, "true") || NamesEqual(name, "false"))
        {
            node.SetType(XNode::Type::Bool);
            node.boolean = NamesEqual(name, "true");
        }
    }

    // The text of one element, joined from its pieces, goes to the level's node.
    void TakeText(XNode& node)
    {
        switch (node.type)
        {
        case XNode::Type::None:
            node.key = mText;
            node.hasKey = true;
            break;
        case XNode::Type::String:
        case XNode::Type::Data:
            node.text = mText;
            break;
        case XNode::Type::Bool:
            node.boolean = NamesEqual(mText.c_str(), "true", 4);
            break;
        case XNode::Type::Integer:
        {
            // A number past what a setting holds is taken as the nearest end, never as the low
            // bits of itself.
            const long value = std::strtol(mText.c_str(), nullptr, 0);
            node.integer = static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
            break;
        }
        case XNode::Type::Real:
            node.real = std::strtof(mText.c_str(), nullptr);
            break;
        default:
            break;
        }
        mText.clear();
    }

    void End(const char* name)
    {
        if ((NamesEqual(name, "dict") || NamesEqual(name, "array")) && mLevels.size() > 1)
            mLevels.pop_back();
        Level& level = mLevels.back();
        if (level.accepting && level.node)
            TakeText(*level.node);
        level.accepting = false;
        // A key keeps its node for the value that follows it.
        if (level.node && level.node->type != XNode::Type::None)
            level.node = nullptr;
    }

    XML_Parser mParser;
    std::unique_ptr<XNode> mRoot;
    std::vector<Level> mLevels;
    std::string mText;
    const char* mStopReason = nullptr;
};
}

std::unique_ptr<XNode> XNode::Load(const char* text, size_t length, const char* name)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser)
        return nullptr;
    Reader reader(parser);
    XML_SetUserData(parser, &reader);
    XML_SetElementHandler(parser, &Reader::OnStart, &Reader::OnEnd);
    XML_SetCharacterDataHandler(parser, &Reader::OnText);
    bool parsed = length <= static_cast<size_t>(INT32_MAX) &&
                  XML_Parse(parser, text, static_cast<int>(length), XML_TRUE) == XML_STATUS_OK;
    std::unique_ptr<XNode> root = reader.TakeRoot();
    if (!parsed || !root)
    {
        const char* reason = reader.StopReason()                       ? reader.StopReason()
                             : length > static_cast<size_t>(INT32_MAX) ? "document too large"
                             : parsed                                  ? "no document node"
                                                                       : XML_ErrorString(XML_GetErrorCode(parser));
        std::fprintf(stderr, "%s:%lu: %s\n", name && *name ? name : "XML Load Error",
                     static_cast<unsigned long>(XML_GetCurrentLineNumber(parser)), reason);
        root.reset();
    }
    XML_ParserFree(parser);
    return root;
}

std::unique_ptr<XNode> XNode::LoadFile(const std::string& path)
{
    StringW widePath;
    if (FAILED(widePath.ConvertFrom(path.c_str())))
        return nullptr;
    // A settings document may lie in a folder that every user's programs write: only a regular
    // file at its name is read, never through a link, never blocking on a FIFO, and only as
    // large as a document can be.
    std::vector<uint8_t> bytes;
    std::string reason;
    auto admit = [](uint64_t size, std::string& why) {
        if (size <= kLargestDocument)
            return true;
        why = "larger than a settings document can be";
        return false;
    };
    if (!ReadRegularFile(widePath, admit, bytes, reason, /*followLink*/ false))
    {
        if (reason != "not found")
            std::fprintf(stderr, "%s: %s\n", path.c_str(), reason.c_str());
        return nullptr;
    }
    if (bytes.empty())
        return nullptr;
    return Load(reinterpret_cast<const char*>(bytes.data()), bytes.size(), path.c_str());
}
}
