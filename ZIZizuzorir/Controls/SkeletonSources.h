#pragma once
// The skeleton sources of the application's own control classes: for each record of the class
// list that some skin uses and the framework does not provide, a header and a source filled in
// from the templates "HeaderTemplate.h" and "SourceTemplate.cpp" of
// "SharedComponents/SkeletonTemplates", written into "AppSkins/SkeletonSources" anew on every
// run (they are generated output), and "AppControls_pch.h" in the generated code folder, which
// includes them all and is rewritten only when its text changes. A skeleton has one member and
// one notification handler per sub-control of the class's first instance. Every name that goes
// into code or a file name is checked or escaped first; what cannot be written is left out and
// reported, and every file is written whole or not at all.
#include "ZIZizuzorir/Controls/ControlClassList.h"

#include <map>
#include <string>
#include <vector>

namespace VX::SkinUtils
{
// The names a skeleton derives from one sub-control.
struct SkeletonChild
{
    std::string type; // the implementing class of its control class
    std::string name; // its control name, UTF-8 (empty without an identifier)
    std::string stem; // the member stem: the name made an identifier, first byte upper-cased,
                      // made unique within the class with 2, 3, ...
};

// A placeholder of a template and the text it stands for.
struct Placeholder
{
    std::string name; // empty: matches nothing
    std::string value;
};
// Replaces every placeholder the text holds in one pass, left to right, trying them at each
// place in their order: what a value brings in is never replaced again, whichever placeholder it
// names. Raises std::length_error, the text unchanged, when the result would be larger than a
// skeleton may be (16 MiB, as a skin file).
void ReplacePlaceholders(std::string& text, const std::vector<Placeholder>& placeholders);
// The first control of each class in the application's skins, in order, each control before
// its skin's sub-controls (depth first): one walk for all classes, which walks a sub-control
// list that several controls share once.
std::map<StringW, RCPtr<LControlDescriptor>> FindFirstControlsOfClasses(const LApplicationDescriptor* application);
// Tests 1 to 4 of a qualifying class: the implementing class begins with "L" and holds neither
// "<" nor "::", the base begins with "L".
bool PassesClassNameTests(const ControlClassInfo& record);
// The class's skeleton can be written: both names are skeleton class names, and the
// implementing class is not one of the framework's, nor a class generated code has already
// (IsGeneratedCodeClass), nor refused by its name (GeneratedClassRefusal). What the generated
// names of the whole list refuse (RefusedGeneratedClasses) is left out as well.
bool IsSkeletonClass(const ControlClassInfo& record, const StringArrayT& frameworkClassNames);
// The children of the instance's skin in order; one whose class has no implementing class fit
// for code is left out and named in `result`.
std::vector<SkeletonChild> GetSkeletonChildren(const LControlDescriptor& instance, const ControlClassIndex& list,
                                               const LControlFactory& factory, GeneratorResult& result);
// The templates filled in; the header drops the line "#include \"$BaseNameNoL$.h\"\n" for a
// base of the framework's.
std::string MakeSkeletonHeader(std::string text, const ControlClassInfo& record,
                               const std::vector<SkeletonChild>& children, const StringArrayT& frameworkClassNames);
std::string MakeSkeletonSource(std::string text, const ControlClassInfo& record,
                               const std::vector<SkeletonChild>& children);
// "AppControls_pch.h": banner, guard, and one include line per skeleton class of the list that
// is not refused, used by a skin or not, each class once.
std::string MakeAppControlsHeader(const ControlClassList& list, const StringArrayT& frameworkClassNames);

// One skeleton's texts, its files named by the class without its "L".
struct SkeletonFiles
{
    std::string stem;
    std::string source; // "<stem>.cpp"
    std::string header; // "<stem>.h"
};
// The skeletons the generator writes for the list over the factory's application description,
// nothing written: records and children left out and missing templates are named in `result`.
std::vector<SkeletonFiles> PlanSkeletonSources(const LControlFactory& factory, const ControlClassList& list,
                                               const StringArrayT& frameworkClassNames, GeneratorResult& result);
}
