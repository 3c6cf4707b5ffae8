#pragma once
// The skin editor's code generation after a save: the class list, the registration header made
// from it, and the skeleton sources with the header that includes them, rendered before a file is
// written. The application editor's export writes them with the skin files, in the save's one
// commit; `tolvar-skin generate` writes them in one of their own. Either way each file goes to a
// temporary file beside it first, and all are renamed only once every one is written, so that a
// run refused or failing anywhere leaves the skin source root as it was.
#include "ZIZizuzorir/Controls/ControlClassList.h"

#include <map>
#include <utility>
#include <vector>

namespace VX::SkinUtils
{
// What one run of the generator writes.
struct GeneratedFiles
{
    // Text by path: the class list and the skeletons, which are written anew on every run, and
    // the registrations and "AppControls_pch.h" only when their text changes.
    std::map<std::string, std::string> files;
    // Each step with its code, in order: "class list" 0; "registrations" and "skeletons" 0, or 1
    // when their header holds its text already and is left untouched.
    std::vector<std::pair<const char*, HRESULT>> steps;
};

// The files of a run over the factory's description, nothing written (JsonSkinWriter::SaveFiles
// or the save's files `alongside` write them): 0; E_FAIL naming each
// cause, one a line, when a step would refuse something: a class list that cannot be read (the
// files are then none), classes that cannot be registered or given a skeleton, children left
// out, missing templates. What only writing shows (a file that cannot be written) is not judged.
GeneratorResult RenderGeneratedFiles(const LControlFactory& factory, const StringArrayT& frameworkClassNames,
                                     GeneratedFiles& generated);
}
