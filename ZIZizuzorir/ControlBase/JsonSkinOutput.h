#pragma once
// The text of a JSON skin document written as its values come, never held as a tree: the
// writer's memory grows with the text it writes, and a document that would pass the bound its
// readers keep ends the writing there. The text is the JSON library's own: one tab per level,
// one member or element per line, "[]" and "{}" when empty, numbers and strings as the library
// writes them (invalid UTF-8 raises its type error).
#include <cstdint>
#include <string>
#include <vector>

namespace VX::JsonSkin
{
class Output
{
public:
    // Raises the reader's type error, naming the file `name` and the bound, once the text would
    // pass `limit` bytes.
    Output(uint64_t limit, std::string name);

    void BeginObject();
    void BeginArray();
    // Ends the innermost object or array.
    void End();
    // The key of the next value, inside an object.
    Output& Key(const char* key);

    void Null();
    void Bool(bool value);
    void Int(int64_t value);
    // A single-precision value, written as the shortest text of its double ("1.0").
    void Real(float value);
    void Double(double value);
    void String(const std::string& value);

    // Key(key) and the value.
    void Member(const char* key, const std::string& value) { Key(key).String(value); }
    void Member(const char* key, const char* value) { Key(key).String(value); }
    void IntMember(const char* key, int64_t value) { Key(key).Int(value); }
    void RealMember(const char* key, float value) { Key(key).Real(value); }
    void DoubleMember(const char* key, double value) { Key(key).Double(value); }
    void BoolMember(const char* key, bool value) { Key(key).Bool(value); }

    // The text written, which the output gives up.
    std::string Take();

private:
    // Starts a value: after its key, or as the next element of an array.
    void BeginValue();
    void Append(const std::string& text);

    std::string mText;
    uint64_t mLimit;
    std::string mName;
    struct Open
    {
        char closing; // '}' or ']'
        bool empty;   // no member or element yet
    };
    std::vector<Open> mOpen;
    bool mAfterKey = false;
};
}
