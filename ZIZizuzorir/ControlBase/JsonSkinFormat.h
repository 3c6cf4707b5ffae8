#pragma once
// The value rules of the JSON skin description, shared by its readers: texts, numbers, colours,
// the enumerated texts, file names and text placements. A value that breaks a rule raises the
// JSON library's exception: the library's own for a missing key or a value of the wrong kind,
// a type error numbered 1000 with the reader's text for the rest (Fail).
#include "ZIZizuzorir/ControlBase/DockedPart.h"
#include "ZIZizuzorir/ControlBase/LookTextDescriptor.h"
#include "ZIZizuzorir/Utilities/Graphics/Colorizer.h"
#include "ZIZizuzorir/Utilities/Graphics/ColorRGBA.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace VX::JsonSkin
{
// Objects keep their keys in the order of the text.
using Json = nlohmann::ordered_json;

// The number of the reader's own type errors.
constexpr int kReaderError = 1000;
// The number of the type error of a colour text of a wrong length or digit.
constexpr int kColorLengthError = 399;

// Raises the reader's type error with the text.
[[noreturn]] void Fail(const std::string& text);

// One strict JSON document (no comments), read in time in proportion to its length: objects
// keep their keys in the order of the text (a key given twice keeps its first place and its
// last value). A syntax error raises the library's parse error; a document nested deeper than
// SkinLimits::kMaxJsonDepth or with an object of more than SkinLimits::kMaxJsonKeys keys
// raises the reader's type error ("values nested deeper than 512 levels", "an object has more
// than 10000 keys"), so that nothing done with a document read needs a deep stack; so does a
// text holding a zero character, naming its key ("the text of 'id' holds a zero character
// (\u0000)"), which every way out of the skin model would cut there.
Json ParseDocument(const std::vector<uint8_t>& bytes);
// The message of an error of a skin document as its reader's user reads it: the library's
// text without its "[json.exception.<kind>.<number>]" prefix; "out of memory" for a failed
// allocation.
std::string ErrorText(const std::exception& error);

// The UTF-8 text as UTF-16, a zero inside it kept.
StringW ToWide(const std::string& text);
// The text of a required key.
StringW ReadString(const Json& record, const char* key);
// A number, or true and false as 1 and 0, cut toward zero; "number out of range" outside the
// 32-bit integers.
int32_t ReadInt(const Json& value);
// A language id: as ReadInt, and "locale out of range" below 0, which no language id is (and
// which could not be written back as it was read).
uint32_t ReadLocale(const Json& value);
// The highest language id the readers take, which the writer keeps to.
constexpr uint32_t kHighestLocale = INT32_MAX;
// A number, or true and false as 1 and 0; "number out of range" outside the 32-bit floats.
float ReadFloat(const Json& value);
bool ReadBool(const Json& value);
// "#" and 2 (alpha), 6 (red, green, blue; alpha stays 0) or 8 (red, green, blue, alpha)
// hexadecimal digits, each byte divided by 255; a character that is no hexadecimal digit is
// refused ("unexpected color digit in "#FF00000G"", the number of a wrong length's error).
ColorRGBA ReadColor(const Json& value);
// The index of the text among the names; otherwise Fail with `failure`, followed by the text
// when `withValue`.
int32_t ReadChoice(const Json& value, std::initializer_list<const char*> names, const char* failure, bool withValue);
// The value when it is an array, else "array expected".
const Json& ExpectArray(const Json& value);
// The value when it is an object, else "object expected".
const Json& ExpectObject(const Json& value);
// A file name that the skin names: one component of a path ("invalid file name" otherwise),
// so that a skin never reaches outside its folders.
StringW ReadFileName(const Json& value);
// The placement of a look's text; its "part" is read by the caller.
TextPlacement ReadTextPlacement(const Json& record);

// A colorizer record's values ("name" aside): "type", "color" and, for the gradients, the
// optional end colour and coordinates.
struct ColorizerValues
{
    int32_t type = LColorizer::Solid;
    ColorRGBA color;
    ColorRGBA endColor;
    PointT<float> start{0, 0};
    PointT<float> end{0, 0};

    // The registered colorizer of these values, or a new anonymous one.
    RCPtr<LColorizer> FindOrCreate() const;
};
ColorizerValues ReadColorizerValues(const Json& record);
// A docked part's offsets: each side present pins it, "width" and "height" count when above 0.
LDockedPart::Offsets ReadDockedOffsets(const Json& record);
// A client part's offsets: all four sides, all pinned.
LDockedPart::Offsets ReadClientOffsets(const Json& record);
}
