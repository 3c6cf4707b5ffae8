// A JSON skin document parsed by a reader of our own over the library's parser: the library's
// own document builder inserts each key of an insertion-ordered object after comparing it with
// every key before it, and grows the object by copying its members (a copy recurses through
// each member's depth), so a document of many keys took quadratic time and one nested deeply
// took the stack. Here each array or object is gathered in a frame of its own and made whole
// when it ends, its members moved into place once, and the nesting and keys are bounded while
// the text is read.
#include "ZIZizuzorir/ControlBase/JsonSkinFormat.h"
#include "ZIZizuzorir/ControlBase/SkinLimits.h"

#include <algorithm>
#include <new>
#include <numeric>
#include <utility>
#include <vector>

namespace VX::JsonSkin
{
namespace
{
// Objects of up to this many keys look for a key given twice by comparing every pair; larger
// ones sort their keys.
constexpr size_t kPairwiseKeys = 16;

// For each key, the index of its first occurrence among the keys.
std::vector<size_t> FirstOccurrences(const std::vector<std::string>& keys)
{
    std::vector<size_t> first(keys.size());
    std::iota(first.begin(), first.end(), size_t(0));
    if (keys.size() <= kPairwiseKeys)
    {
        for (size_t i = 1; i < keys.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (keys[j] == keys[i])
                {
                    first[i] = j;
                    break;
                }
        return first;
    }
    std::vector<size_t> order(first);
    std::stable_sort(order.begin(), order.end(), [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
    for (size_t i = 1; i < order.size(); ++i)
        if (keys[order[i]] == keys[order[i - 1]])
            first[order[i]] = first[order[i - 1]];
    return first;
}

class DocumentBuilder
{
public:
    using Members = std::vector<std::pair<const std::string, Json>>;

    Json TakeRoot() { return std::move(mRoot); }
    const std::string& Failure() const { return mFailure; }

    bool null() { return Add(Json(nullptr)); }
    bool boolean(bool value) { return Add(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return Add(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return Add(Json(value)); }
    bool number_float(Json::number_float_t value, const std::string&) { return Add(Json(value)); }
    bool string(std::string& value)
    {
        // The skin's texts and names end at their first zero wherever they go (the writer, the
        // dump, the string-id header), so two ids apart only after one would become one.
        if (value.find('\0') != std::string::npos)
            return Refuse("the text of '" + Field().substr(0, 64) + "' holds a zero character (\\u0000)");
        return Add(Json(std::move(value)));
    }
    bool binary(Json::binary_t& value) { return Add(Json::binary(std::move(value))); }

    bool start_object(size_t) { return Open(true); }
    bool start_array(size_t) { return Open(false); }

    bool key(std::string& key)
    {
        std::vector<std::string>& keys = mOpen.back().keys;
        if (keys.size() >= SkinLimits::kMaxJsonKeys)
            return Refuse("an object has more than " + std::to_string(SkinLimits::kMaxJsonKeys) + " keys");
        keys.push_back(std::move(key));
        return true;
    }

    bool end_object()
    {
        Frame frame = Close();
        const std::vector<size_t> first = FirstOccurrences(frame.keys);
        // A key given twice keeps its first place and takes its last value, as the library's
        // own reader keeps it.
        std::vector<size_t> last(first.size());
        std::iota(last.begin(), last.end(), size_t(0));
        size_t distinct = 0;
        for (size_t i = 0; i < first.size(); ++i)
        {
            last[first[i]] = i;
            distinct += first[i] == i;
        }
        Json object(Json::value_t::object);
        Members& members = object.get_ref<Json::object_t&>();
        members.reserve(distinct);
        for (size_t i = 0; i < first.size(); ++i)
            if (first[i] == i)
                members.emplace_back(std::move(frame.keys[i]), std::move(frame.values[last[i]]));
        return Add(std::move(object));
    }

    bool end_array()
    {
        Frame frame = Close();
        Json array(Json::value_t::array);
        array.get_ref<Json::array_t&>() = std::move(frame.values);
        return Add(std::move(array));
    }

    template <class Exception>
    bool parse_error(size_t, const std::string&, const Exception& error)
    {
        throw error;
    }

private:
    struct Frame
    {
        bool object = false;
        std::string field; // the key of the member this array or object is, or of its array
        std::vector<std::string> keys;
        std::vector<Json> values;
    };

    // The key of the member being read: the last key of an object, or the key of the member
    // an array is (the empty text at the top).
    std::string Field() const
    {
        if (mOpen.empty())
            return std::string();
        const Frame& frame = mOpen.back();
        return frame.object && !frame.keys.empty() ? frame.keys.back() : frame.field;
    }

    bool Open(bool object)
    {
        if (mOpen.size() >= SkinLimits::kMaxJsonDepth)
            return Refuse("values nested deeper than " + std::to_string(SkinLimits::kMaxJsonDepth) + " levels");
        std::string field = Field();
        mOpen.emplace_back();
        mOpen.back().object = object;
        mOpen.back().field = std::move(field);
        return true;
    }

    Frame Close()
    {
        Frame frame = std::move(mOpen.back());
        mOpen.pop_back();
        return frame;
    }

    bool Add(Json value)
    {
        if (mOpen.empty())
            mRoot = std::move(value);
        else
            mOpen.back().values.push_back(std::move(value));
        return true;
    }

    bool Refuse(std::string reason)
    {
        mFailure = std::move(reason);
        return false;
    }

    std::vector<Frame> mOpen;
    Json mRoot;
    std::string mFailure;
};
}

Json ParseDocument(const std::vector<uint8_t>& bytes)
{
    DocumentBuilder builder;
    if (!Json::sax_parse(bytes.begin(), bytes.end(), &builder, nlohmann::json::input_format_t::json, true, false))
        Fail(builder.Failure());
    return builder.TakeRoot();
}

std::string ErrorText(const std::exception& error)
{
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return "out of memory";
    std::string text = error.what();
    // The library's messages begin with "[json.exception.<kind>.<number>] ", which says
    // nothing to the reader of the message.
    if (dynamic_cast<const Json::exception*>(&error) && text.rfind("[json.exception.", 0) == 0)
        if (size_t end = text.find("] "); end != std::string::npos)
            text.erase(0, end + 2);
    return text;
}
}
