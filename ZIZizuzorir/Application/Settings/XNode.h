#pragma once
// The tree of a settings document in the property-list format: dicts of keyed children,
// arrays, strings, bools, integers, reals and data. Texts are UTF-8. A node owns its children.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VX
{
class XNode
{
public:
    enum class Type : uint8_t
    {
        None = 0, // left by an element the format does not know; not written
        String = 1,
        Bool = 2,
        Integer = 3,
        Real = 4,
        Dict = 5,
        Array = 6,
        Data = 7
    };
    // Read from and written to the file, not otherwise used.
    static constexpr uint8_t kVisible = 0x40;
    static constexpr uint8_t kLocked = 0x80;
    // Containers nested deeper than this make a document malformed.
    static constexpr int kMaxDepth = 63;

    // The tree of a document's text, or null when it is malformed (the reason, with `name` and
    // the line, goes to standard error).
    static std::unique_ptr<XNode> Load(const char* text, size_t length, const char* name);
    // A larger file is no settings document.
    static constexpr uint64_t kLargestDocument = uint64_t(16) << 20;
    // The tree of a file; null when it cannot be read, is empty or malformed. Only a regular
    // file at `path` of at most kLargestDocument bytes is read: a link, a FIFO or a device there
    // is refused (the reason goes to standard error) without blocking.
    static std::unique_ptr<XNode> LoadFile(const std::string& path);

    // The document with this node as its root, in the file format.
    std::string Output() const;
    // Writes the document to a new file beside `path`, of a name nobody can foresee and made by
    // this call alone (StagedTextFile), and then renames it over `path`, so that a failure or a
    // crash at any moment leaves the old file whole and nothing planted beside it is written
    // through. 0, or EIO (the reason goes to standard error).
    int SaveFile(const std::string& path) const;

    // The node at `path` below this one (see IniFileManager.h), or null. With `create`, the
    // missing levels are made (a node in the way becomes a dict or array, losing its value).
    XNode* Find(const std::string& path, bool create);

    // A change of type drops the old value and children.
    void SetType(Type type);
    void SetInt(int32_t value);
    void SetString(const std::string& text);
    // Makes this node an array of `count` elements, cut or filled with empty strings.
    void SetCount(size_t count);
    void RemoveChild(size_t index);
    XNode* AddChild(Type type);

    // Letter case ignored, as keys compare.
    static bool KeysEqual(const std::string& a, const std::string& b);

    std::string key;
    bool hasKey = false;
    Type type = Type::None;
    uint8_t flags = 0;
    std::string text; // string and data
    bool boolean = false;
    int32_t integer = 0;
    float real = 0;
    std::vector<std::unique_ptr<XNode>> children; // dict and array

private:
    XNode* FindChild(const std::string& childKey) const;
    XNode* ChildAt(size_t index, bool create);
};
}
