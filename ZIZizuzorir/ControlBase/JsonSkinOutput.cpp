// The JSON skin documents' text, written value by value.
#include "ZIZizuzorir/ControlBase/JsonSkinOutput.h"

#include "ZIZizuzorir/ControlBase/JsonSkinFormat.h"

namespace VX::JsonSkin
{
namespace
{
// A scalar as the library writes it; a scalar holds no container, so making and dropping one
// takes no memory but its text's.
std::string ScalarText(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::strict);
}
}

Output::Output(uint64_t limit, std::string name) : mLimit(limit), mName(std::move(name)) {}

void Output::Append(const std::string& text)
{
    // The text written stays within mLimit, so this subtraction cannot wrap as a sum might: with a
    // limit of 10 and 8 bytes written, 3 more are refused and nothing is added.
    if (text.size() > mLimit - mText.size())
        Fail(mName + " would be larger than " + std::to_string(mLimit) + " bytes, which its readers refuse");
    mText += text;
}

void Output::BeginValue()
{
    if (mAfterKey)
    {
        mAfterKey = false;
        return;
    }
    if (mOpen.empty())
        return;
    // Keys come through here too, so the comma goes before each later member: the second one at
    // depth 1 is preceded by ",\n\t".
    Append(mOpen.back().empty ? "\n" : ",\n");
    mOpen.back().empty = false;
    Append(std::string(mOpen.size(), '\t'));
}

Output& Output::Key(const char* key)
{
    BeginValue();
    Append(ScalarText(key));
    Append(": ");
    mAfterKey = true;
    return *this;
}

void Output::BeginObject()
{
    BeginValue();
    Append("{");
    mOpen.push_back({'}', true});
}

void Output::BeginArray()
{
    BeginValue();
    Append("[");
    mOpen.push_back({']', true});
}

void Output::End()
{
    // An object or array has to be open. It is popped first so that the closing bracket is
    // indented at the outer level.
    const Open open = mOpen.back();
    mOpen.pop_back();
    if (!open.empty)
        Append("\n" + std::string(mOpen.size(), '\t'));
    Append(std::string(1, open.closing));
}

void Output::Null()
{
    BeginValue();
    Append("null");
}

void Output::Bool(bool value)
{
    BeginValue();
    Append(value ? "true" : "false");
}

void Output::Int(int64_t value)
{
    BeginValue();
    Append(std::to_string(value));
}

void Output::Real(float value)
{
    BeginValue();
    // The digits are those of the widened double: 0.1f is written as 0.10000000149011612, and a
    // NaN or infinity as null.
    Append(ScalarText(static_cast<double>(value)));
}

void Output::Double(double value)
{
    BeginValue();
    Append(ScalarText(value));
}

void Output::String(const std::string& value)
{
    BeginValue();
    Append(ScalarText(value));
}

std::string Output::Take()
{
    return std::move(mText);
}
}
