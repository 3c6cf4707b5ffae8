/*
 * Keeps the open settings documents in one list, each as an XNode tree, and turns a handle and key
 * into a node of such a tree. A call looks its handle up in the list first, then walks from the
 * root along the section prefix and the key. Readers walk without creating; setters go through
 * ChangedNode, which makes missing levels and marks the document modified. That mark decides
 * whether Write touches the disk when a document is saved or closed. OpenFile has to come first,
 * since it alone adds documents to the list.
 */
#include "ZIZizuzorir/Application/Settings/IniFileManagerProxy.h"

#include <algorithm>

namespace VX
{
namespace
{
constexpr int32_t kFailed = -1;
constexpr int32_t kNotOpen = -3;

std::string Utf8(const StringW& text)
{
    StringA narrow = text.ToNarrow();
    return std::string(narrow.GetString(), static_cast<size_t>(narrow.GetLength()));
}

StringW Wide(const std::string& text)
{
    StringW wide;
    wide.AssignNarrow(text.c_str(), static_cast<int32_t>(text.size()));
    return wide;
}

// The pointer leads into the node, so it holds only until the node changes or goes. Null means a
// kind without text, which is not the same as an empty string.
const std::string* TextOf(const XNode& node)
{
    return node.type == XNode::Type::String || node.type == XNode::Type::Data ? &node.text : nullptr;
}

std::string NewDocumentText(const StringW& application)
{
    return "<dict><key>Application</key><string>" + Utf8(application) + "</string></dict>";
}
}

// During destruction this call runs the CloseAll of this class, even if a derived class overrides
// it.
CIniFileManagerProxy::~CIniFileManagerProxy()
{
    CloseAll();
}

int32_t CIniFileManagerProxy::OnCreated(int32_t)
{
    return 0;
}

// The handle is compared as an address and not dereferenced, so null or an unknown pointer simply
// yields null.
CIniFileManagerProxy::IniFileInfo* CIniFileManagerProxy::Lookup(IniFileHandle document) const
{
    for (const auto& info : mData.documents)
        if (info.get() == document)
            return info.get();
    return nullptr;
}

// The prefix already ends in ".", so the key is appended as it is. An empty key therefore names
// the section itself, and a key such as "[2]" names the section's third child.
XNode* CIniFileManagerProxy::Node(IniFileInfo& info, const StringW& key, bool create)
{
    return info.root->Find(info.prefix + Utf8(key), create);
}

// The walk creates nothing, so a failed read or removal leaves the tree as it was. After a
// non-null result callers may use the index on children without another check.
XNode* CIniFileManagerProxy::ArrayWithElement(IniFileInfo& info, const StringW& key, int32_t index)
{
    XNode* node = Node(info, key, false);
    if (!node || node->type != XNode::Type::Array || index < 0 || static_cast<size_t>(index) >= node->children.size())
        return nullptr;
    return node;
}

// The mark is set without comparing values, so storing the value already there still causes a
// write later.
XNode* CIniFileManagerProxy::ChangedNode(IniFileInfo& info, const StringW& key)
{
    XNode* node = Node(info, key, true);
    if (node)
        info.modified = true;
    return node;
}

int32_t CIniFileManagerProxy::Write(IniFileInfo& info)
{
    if (!info.modified)
        return 0;
    if (info.root->SaveFile(info.path) != 0)
        return kFailed;
    // Cleared only after a successful save, so after a failure the document stays modified and a
    // later SaveFile tries again.
    info.modified = false;
    return 0;
}

int32_t CIniFileManagerProxy::CloseAll()
{
    while (!mData.documents.empty())
    {
        // Taken out of the list before the write; the tree is freed at the end of each pass
        // whether or not the write succeeded, so one failure does not keep the others open.
        std::unique_ptr<IniFileInfo> info = std::move(mData.documents.back());
        mData.documents.pop_back();
        Write(*info);
    }
    return 0;
}

int32_t CIniFileManagerProxy::OpenFile(const StringW& path, const StringW& section, const StringW& application,
                                       IniFileHandle& document)
{
    document = nullptr;
    std::string utf8Path = Utf8(path);
    // Paths match byte for byte, so a caller must spell a path the same way each time to get the
    // same handle back.
    for (auto info = mData.documents.rbegin(); info != mData.documents.rend(); ++info)
        if ((*info)->path == utf8Path)
        {
            document = info->get();
            return 1;
        }
    auto info = std::make_unique<IniFileInfo>();
    info->path = utf8Path;
    info->prefix = Utf8(section);
    // Dots would split the section into several levels. Section "A.B" gives the prefix "A_B.", so
    // key "x" is found at "A_B.x". An empty section gives ".", which Find skips, so keys then
    // start at the root.
    std::replace(info->prefix.begin(), info->prefix.end(), '.', '_');
    info->prefix += '.';
    info->root = XNode::LoadFile(utf8Path);
    if (!info->root)
    {
        // The fallback text goes through the parser to become a tree. The document starts
        // unmodified, so the file on disk is neither created nor replaced until a setter changes
        // something.
        std::string text = NewDocumentText(application);
        info->root = XNode::Load(text.data(), text.size(), utf8Path.c_str());
        if (!info->root)
            return kFailed;
    }
    // The handle is taken before the move empties info. It stays valid as the list grows, because
    // the vector moves the owning pointers and not the documents.
    document = info.get();
    mData.documents.push_back(std::move(info));
    return 0;
}

int32_t CIniFileManagerProxy::SaveFile(IniFileHandle document)
{
    IniFileInfo* info = Lookup(document);
    return info ? Write(*info) : kNotOpen;
}

// False covers both a missing key and a document that is not open. A node of any kind counts as
// present, even one with an empty value.
bool CIniFileManagerProxy::HasKey(IniFileHandle document, const StringW& key)
{
    IniFileInfo* info = Lookup(document);
    return info && Node(*info, key, false);
}

int32_t CIniFileManagerProxy::CloseFile(IniFileHandle document, bool save)
{
    auto found = std::find_if(mData.documents.begin(), mData.documents.end(),
                              [&](const auto& info) { return info.get() == document; });
    if (found == mData.documents.end())
        return kNotOpen;
    // The document leaves the list before the write, so it is closed even when kFailed is
    // returned. A caller that wants to retry a failed write should call SaveFile first and close
    // afterwards.
    std::unique_ptr<IniFileInfo> info = std::move(*found);
    mData.documents.erase(found);
    return save ? Write(*info) : 0;
}

int32_t CIniFileManagerProxy::GetInt(IniFileHandle document, const StringW& key, int32_t defaultValue, int32_t& value)
{
    IniFileInfo* info = Lookup(document);
    if (!info)
        return kNotOpen;
    value = defaultValue;
    if (const XNode* node = Node(*info, key, false))
        switch (node->type)
        {
        case XNode::Type::Bool:
            value = node->boolean ? 1 : 0;
            break;
        case XNode::Type::Integer:
            value = node->integer;
            break;
        // For example 2.9 gives 2 and -2.9 gives -2. The float 2147483647.0f rounds up to
        // 2147483648, so the cast sees only values below that. NaN fails both range tests and the
        // self-comparison, and ends as 0.
        case XNode::Type::Real:
            // Truncated toward zero; a real beyond the integers' range is held at their ends.
            value = node->real >= 2147483647.0f    ? INT32_MAX
                    : node->real <= -2147483648.0f ? INT32_MIN
                    : node->real == node->real     ? static_cast<int32_t>(node->real)
                                                   : 0;
            break;
        // Text is not parsed: a string "12" gives 0, neither 12 nor the default.
        default:
            value = 0;
        }
    return 0;
}

int32_t CIniFileManagerProxy::SetInt(IniFileHandle document, const StringW& key, int32_t value)
{
    IniFileInfo* info = Lookup(document);
    if (!info)
        return kNotOpen;
    // Null here means that the key holds an index Find refuses, such as "a[]".
    XNode* node = ChangedNode(*info, key);
    if (!node)
        return kFailed;
    node->SetInt(value);
    return 0;
}

int32_t CIniFileManagerProxy::GetString(IniFileHandle document, const StringW& key, const StringW& defaultValue,
                                        StringW& value)
{
    IniFileInfo* info = Lookup(document);
    if (!info)
        return kNotOpen;
    value = defaultValue;
    if (const XNode* node = Node(*info, key, false))
    {
        const std::string* text = TextOf(*node);
        value = text ? Wide(*text) : StringW();
    }
    return 0;
}

int32_t CIniFileManagerProxy::SetString(IniFileHandle document, const StringW& key, const StringW& value)
{
    IniFileInfo* info = Lookup(document);
    if (!info)
        return kNotOpen;
    XNode* node = ChangedNode(*info, key);
    if (!node)
        return kFailed;
    node->SetString(Utf8(value));
    return 0;
}

int32_t CIniFileManagerProxy::GetChildCount(IniFileHandle document, const StringW& key, int32_t& count)
{
    IniFileInfo* info = Lookup(document);
    if (!info)
        return kNotOpen;
    const XNode* node = Node(*info, key, false);
    if (!node)
        return kFailed;
    // A string or number exists but has no children, so it counts 0 with success, whereas
    // GetArrayCount fails for anything but an array.
    count = node->type == XNode::Type::Dict || node->type == XNode::Type::Array
                ? static_cast<int32_t>(node->children.size())
                : 0;
    return 0;
}

int32_t CIniFileManagerProxy::GetChildKey(IniFileHandle document, const StringW& key, int32_t index, StringW& childKey)
{
    IniFileInfo* info = Lookup(document);
    if (!info)
        return kNotOpen;
    childKey.Empty();
    const XNode* node = Node(*info, key, false);
    if (!node || (node->type != XNode::Type::Dict && node->type != XNode::Type::Array) || index < 0 ||
        static_cast<size_t>(index) >= node->children.size())
        return kFailed;
    // Elements added by SetCount have no key, so for them the result is 0 with an empty childKey.
    childKey = Wide(node->children[static_cast<size_t>(index)]->key);
    return 0;
}

int32_t CIniFileManagerProxy::GetArrayCount(IniFileHandle document, const StringW& key, int32_t& count)
{
    IniFileInfo* info = Lookup(document);
    if (!info)
        return kNotOpen;
    const XNode* node = Node(*info, key, false);
    if (!node || node->type != XNode::Type::Array)
        return kFailed;
    count = static_cast<int32_t>(node->children.size());
    return 0;
}

int32_t CIniFileManagerProxy::SetArrayCount(IniFileHandle document, const StringW& key, int32_t count)
{
    IniFileInfo* info = Lookup(document);
    if (!info)
        return kNotOpen;
    // A negative count is refused before ChangedNode, so it neither creates the key nor marks the
    // document.
    XNode* node = count >= 0 ? ChangedNode(*info, key) : nullptr;
    if (!node)
        return kFailed;
    node->SetCount(static_cast<size_t>(count));
    return 0;
}

int32_t CIniFileManagerProxy::GetArrayString(IniFileHandle document, const StringW& key, int32_t index, StringW& value)
{
    IniFileInfo* info = Lookup(document);
    if (!info)
        return kNotOpen;
    value.Empty();
    XNode* node = ArrayWithElement(*info, key, index);
    if (!node)
        return kFailed;
    // An element that is neither string nor data reads as empty text with success.
    const std::string* text = TextOf(*node->children[static_cast<size_t>(index)]);
    if (text)
        value = Wide(*text);
    return 0;
}

int32_t CIniFileManagerProxy::SetArrayString(IniFileHandle document, const StringW& key, int32_t index,
                                             const StringW& value)
{
    IniFileInfo* info = Lookup(document);
    if (!info)
        return kNotOpen;
    // INT32_MAX is refused because the array would need index + 1 elements, a count that
    // GetArrayCount could not return in an int32_t.
    XNode* node = index >= 0 && index < INT32_MAX ? ChangedNode(*info, key) : nullptr;
    if (!node)
        return kFailed;
    // An existing array keeps its elements, as SetType ignores an unchanged kind; any other kind
    // is cleared.
    node->SetType(XNode::Type::Array);
    // With 2 elements and index 4, the count becomes 5: elements 2 and 3 are empty strings and
    // element 4 takes the text.
    if (static_cast<size_t>(index) >= node->children.size())
        node->SetCount(static_cast<size_t>(index) + 1);
    node->children[static_cast<size_t>(index)]->SetString(Utf8(value));
    return 0;
}

int32_t CIniFileManagerProxy::RemoveArrayItem(IniFileHandle document, const StringW& key, int32_t index)
{
    IniFileInfo* info = Lookup(document);
    if (!info)
        return kNotOpen;
    XNode* node = ArrayWithElement(*info, key, index);
    if (!node)
        return kFailed;
    // Later elements move down by one, so a caller removing several should start from the highest
    // index.
    node->RemoveChild(static_cast<size_t>(index));
    // ArrayWithElement does not mark the document, so the change is recorded here.
    info->modified = true;
    return 0;
}
}
