#pragma once
// The class list file "Application.classes" in the application skins folder: for each control
// class of the application's own, the source-code class that implements it and the framework
// class that one derives from. The skin editor's code generator keeps it up to date with the
// control classes of the skin description, keeping hand edits, and writes the registration
// source and the skeleton sources from it. Hand-edited text is outside input: a malformed file
// is refused whole with the JSON reader's message, and no step changes a file then.
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace VX
{
class LControlFactory;
}

namespace VX::SkinUtils
{
// One record of the class list, each text UTF-8.
struct ControlClassInfo
{
    std::string name;              // "Name": the control class name of the skin and the factory
    std::string implementingClass; // "C++ Class"
    std::string baseClass;         // "C++ Base Class"

    bool operator==(const ControlClassInfo& other) const
    {
        return name == other.name && implementingClass == other.implementingClass && baseClass == other.baseClass;
    }
};
using ControlClassList = std::vector<ControlClassInfo>;

// The records of a class list by name, the first of each name, so that finding the records of
// many classes takes no walk of the list for each. It refers to the list, which must outlive it
// unchanged.
class ControlClassIndex
{
public:
    // Implicit, so that a list serves where one record is looked up.
    ControlClassIndex(const ControlClassList& list);
    // The first record of exactly that name, or null.
    const ControlClassInfo* Find(const std::string& name) const;

private:
    std::unordered_map<std::string, const ControlClassInfo*> mRecords;
};

// What one step of the code generator did: its code (0 or 1 as the step says, negative when
// something failed) and, on failure, what failed, one line each.
struct GeneratorResult
{
    HRESULT code = 0;
    std::string message;

    // Records a failure and carries on: the code becomes E_FAIL.
    void Fail(const std::string& what);
};

// The failure of reading a class list file that cannot be opened (the file-not-found error
// as a result code): no records.
constexpr HRESULT kClassListNotFound = static_cast<HRESULT>(0x80070002);
// The largest class list file read; a larger one is refused.
constexpr size_t kMaxClassListBytes = 16 * 1024 * 1024;

// "<application skins folder>/Application.classes"; the empty text without a skin source root.
std::string ControlClassListPath();
// The path as messages name a file of the generator: below the skin source root
// ("AppSkins/Application.classes"), or whole when it lies elsewhere.
std::string BelowSkinSourceRoot(const std::string& path);
// The records of the file's text, in file order: the object's "classes" elements, each an
// object whose "Name", "C++ Class" and "C++ Base Class" are strings; a top level that is not
// an object, or has no "classes", holds none. Raises the JSON reader's error (a std::exception)
// for anything else, leaving `list` as it was: the skin documents' reader, bounded as they are
// in depth and keys.
void ParseControlClassList(const std::string& text, ControlClassList& list);
// The file's text, laid out byte for byte: version 1, one five-line record each, the values as
// JSON string contents, no final line feed.
std::string FormatControlClassList(const ControlClassList& list);

// Reads the file into `list` (emptied first): 0; kClassListNotFound
// when it cannot be opened; E_FAIL with the reader's message when it is malformed or too
// large; E_FAIL without a skin source root.
GeneratorResult ReadControlClassList(ControlClassList& list);
// ReadControlClassList with a file that cannot be opened read as no records: 0 then.
GeneratorResult ReadControlClassListOrNone(ControlClassList& list);
// The records the file holds once brought up to date with the class names of every control
// descriptor, nothing written: records of classes still used keep their place and their hand
// edits, unused ones go, new ones follow, sorted; the framework's "Framework." classes are left
// out. 0, or the read's failure with no records.
GeneratorResult UpdatedControlClassList(const LControlFactory& factory, ControlClassList& records);
}
