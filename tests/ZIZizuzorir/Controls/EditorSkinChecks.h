#pragma once
// The checks the skin editor's own skin ("Framework.Skinning") must pass. Each returns the faults
// it finds, one text each naming the record and what is wrong; none when the skin is right. The
// editor's classes register their contracts (SkinContract.h); the checks go through every one
// registered.
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/JsonSkinFormat.h"

#include <functional>
#include <string>
#include <vector>

namespace EditorSkinChecks
{
using Faults = std::vector<std::string>;
using Json = VX::JsonSkin::Json;

// The top-level records the editor's code makes by name.
const std::vector<std::u16string>& DialogRecords();

// Over the files: every colorizer, part, non-client list and look of the editor's skin named
// "Skinning." and each control skin "Skinning...", none sharing a name (a control skin its class
// and name) with the application's description, whose records would win; every string in
// English and no other language. A document that is no JSON object (a file that did not read)
// is a fault.
Faults CheckNames(const Json& editorSkin, const Json& application);
// Over the loaded description: the editor's skin once, without suffixes; each dialog record
// there, setting its own font ("DejaVu Sans", 9 points, regular) for every record below it to
// inherit, and fitting a screen of 1024 by 768; no "toolTip" or "contextMenu" of its own
// (those of the application's skin serve).
Faults CheckDialogs(const VX::LApplicationDescriptor& application);
// No colorizer of the application's description or of the editor's skin named as one of the
// colour selector's named colours with another value: the named colour would then not be the
// skin's.
Faults CheckNamedColors(const Json& editorSkin, const Json& application);
// Every registered contract (the editor classes' registered first), on each record of the
// editor's skin whose type the factory makes with the contract's create function: each part
// there with a type that makes its class (a page with its tab button), made with its parent
// unless it is a page, each string in English and a format with its callers' conversions, each
// look list long enough, each animated panel with limits that allow it; and each contract on at
// least one record. The factory holds the description, with the types registered.
Faults CheckContracts(VX::LControlFactory& factory);

// Registers the contract of each editor class under the create function of its type names.
void RegisterEditorContracts();

// The files of a skin source tree as JSON: the editor's skin and the application's description;
// null for a file missing or holding no JSON object.
Json ReadEditorSkin(const std::string& skinFolder);
Json ReadApplication(const std::string& skinFolder);
// Takes the part named `part` out of every control skin of `editorSkin` whose `key` ("class" or
// "skin") is `value`: the tests' copies of the skin that lack one part.
void RemoveControlSkinPart(Json& editorSkin, const char* key, const std::string& value, const std::string& part);
// Reads the JSON file, applies the edit and writes it back as the editor's skin is written: the
// tests' skins that lack or change one thing.
void EditJsonFile(const std::string& file, const std::function<void(Json&)>& edit);
// All the checks above.
Faults CheckAll(VX::LControlFactory& factory, const std::string& skinFolder);
}
