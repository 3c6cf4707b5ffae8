/*
 * Generates the text of C++ skeleton files for the control classes a skin application uses.
 * PlanSkeletonSources reads the two templates once, pairs each class record with the first control
 * of that class in the application, turns that control's children into member and handler names,
 * and fills the templates through ReplacePlaceholders. The results are returned in memory. A class
 * or child that cannot be handled is reported to the GeneratorResult and left out while the rest
 * go on, except that passing the total size limit ends the run. MakeAppControlsHeader applies the
 * same class name tests to build one header of includes.
 */
#include "ZIZizuzorir/Controls/SkeletonSources.h"

#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/JsonSkinStore.h"
#include "ZIZizuzorir/ControlBase/JsonSkinWriter.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinLimits.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/Controls/ControlClassNames.h"
#include "ZIZizuzorir/Utilities/Storage/RegularFileRead.h"

#include <cctype>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <sys/stat.h>

namespace VX::SkinUtils
{
namespace fs = std::filesystem;

namespace
{
// The whole line, newline included, so that MakeSkeletonHeader can take it out without leaving an
// empty line. It matches only where the template has exactly this text.
const char kBaseInclude[] = "#include \"$BaseNameNoL$.h\"\n";
// A template is a page of text; a larger file is refused before it is read.
constexpr uint64_t kMaxTemplateBytes = 1024 * 1024;
// A skeleton is bounded as a skin file is, and the skeletons of a run together as the files of a
// load: a template repeating the placeholders of a class's children makes no more.
constexpr uint64_t kMaxSkeletonBytes = SkinLimits::kMaxFileBytes;
constexpr uint64_t kMaxSkeletonsBytes = SkinLimits::kMaxLoadBytes;

// Changes ASCII letters alone, whatever the locale; the bytes of other UTF-8 characters pass
// through as they are.
std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool IsFrameworkClass(const std::string& className, const StringArrayT& frameworkClassNames)
{
    return frameworkClassNames.Find(JsonSkin::ToWide(className), true) >= 0;
}

// The template's text, read as the skin files are (a FIFO, a device or a folder in its place
// is refused, never waited on); empty, with the file and why in `failure`, when it cannot be
// read, is too large or is empty.
std::string ReadTemplate(const char* name, std::string& failure)
{
    // Nothing is read through a link below the skin folder: whoever can write the folder could
    // plant one to a file only the user running the generator may read, whose bytes the
    // skeletons would then copy into the folder.
    fs::path path = JsonSkin::ToUtf8(GetSkinSourceRoot());
    // The same path without the skin root, kept for the message.
    fs::path walked;
    for (const char* part : {"SharedComponents", "SkeletonTemplates", name})
    {
        path /= part;
        walked /= part;
        struct stat status = {};
        // lstat looks at the link itself where stat would follow it. A part that does not exist is
        // passed over here and left for the read below to report.
        if (lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
        {
            failure = walked.string() + ": a link; nothing is read through a link below the skin folder";
            return std::string();
        }
    }
    std::vector<uint8_t> bytes;
    std::string reason;
    // An empty file counts as a failure because the caller recognises a missing template by its
    // empty text.
    if (!ReadRegularFile(JsonSkin::ToWide(path.string()), kMaxTemplateBytes, bytes, reason))
        failure = BelowSkinSourceRoot(path.string()) + ": " + reason;
    else if (bytes.empty())
        failure = BelowSkinSourceRoot(path.string()) + ": empty";
    return std::string(bytes.begin(), bytes.end());
}

// Serves the messages and also the string literals of the generated code, so a quote or backslash
// in a control name has to be escaped.
std::string Quoted(const std::string& text)
{
    return "\"" + JsonSkinStore::EscapeStringLiteral(text) + "\"";
}
}

void ReplacePlaceholders(std::string& text, const std::vector<Placeholder>& placeholders)
{
    // Each place of the template is matched once, against the placeholders in their order: a
    // value is never searched again, so that a child named after a placeholder stays its name.
    auto match = [&](size_t at) -> const Placeholder* {
        // The first match in the list wins, so a longer placeholder must stand before one it
        // contains. An entry with an empty name is skipped: it would match everywhere and move the
        // position by nothing, and the loops below would not end.
        for (const Placeholder& placeholder : placeholders)
            if (!placeholder.name.empty() && text.compare(at, placeholder.name.size(), placeholder.name) == 0)
                return &placeholder;
        return nullptr;
    };
    // The length of the result is known before it is built: a template repeating a placeholder
    // of a class's many children would otherwise take the memory of every copy.
    uint64_t length = 0;
    bool replaced = false;
    for (size_t at = 0; at < text.size();)
    {
        // This pass must step through the text exactly as the building pass does. With $ClassName$
        // standing for LFoo, "$ClassName$.h" counts 4 for the value and 2 for the rest, 6 in all.
        const Placeholder* found = match(at);
        if (!found)
        {
            ++length;
            ++at;
            continue;
        }
        replaced = true;
        length += found->value.size();
        at += found->name.size();
    }
    // A text without placeholders stays as it is and is not held to the size limit.
    if (!replaced)
        return;
    // Thrown before anything is built, with the caller's text still unchanged; PlanSkeletonSources
    // catches it and reports the class.
    if (length > kMaxSkeletonBytes)
        throw std::length_error("its skeleton would be " + LargerThan(kMaxSkeletonBytes));
    std::string result;
    result.reserve(length);
    for (size_t at = 0; at < text.size();)
    {
        if (const Placeholder* found = match(at))
        {
            result += found->value;
            at += found->name.size();
        }
        else
            result += text[at++];
    }
    text = std::move(result);
}

// Walks depth first in the order of the application, a control before its children. For a panel
// holding button a, followed by a button b beside it, the button class maps to a. A null
// application gives an empty map.
std::map<StringW, RCPtr<LControlDescriptor>> FindFirstControlsOfClasses(const LApplicationDescriptor* application)
{
    std::map<StringW, RCPtr<LControlDescriptor>> first;
    // Keyed by the address of the child list, so a skin shared by many controls is walked once.
    // The list is entered before its children are visited, which also ends the walk of a skin that
    // contains itself.
    std::set<const ControlDescriptorList*> walked;
    std::function<void(const RCPtr<LControlDescriptor>&)> walk = [&](const RCPtr<LControlDescriptor>& descriptor) {
        if (!descriptor)
            return;
        // emplace leaves an existing entry alone, and that is what keeps the first control of a
        // class.
        first.emplace(descriptor->GetClassName(), descriptor);
        const RCPtr<LSkinDescriptor>& skin = descriptor->GetSkinDescriptor();
        // A list walked before found its first controls then, before any walked after it.
        if (!skin || !skin->GetSubControls() || !walked.insert(skin->GetSubControls().Get()).second)
            return;
        for (const RCPtr<LControlDescriptor>& child : *skin->GetSubControls())
            walk(child);
    };
    if (application)
        for (const RCPtr<LAppSkin>& skin : application->GetSkins())
            if (skin)
                for (const RCPtr<LControlDescriptor>& control : skin->GetControlDescriptors())
                    walk(control);
    return first;
}

// The leading L is required of both names because the generators cut off the first character
// without looking: LFoo gives Foo for file names and placeholders. Template and qualified names
// cannot serve as such names.
bool PassesClassNameTests(const ControlClassInfo& record)
{
    const std::string& name = record.implementingClass;
    return !name.empty() && name[0] == 'L' && name.find('<') == std::string::npos &&
           name.find("::") == std::string::npos && !record.baseClass.empty() && record.baseClass[0] == 'L';
}

// Stricter than PassesClassNameTests, and treated differently: PlanSkeletonSources passes silently
// over a class that fails there but reports one that fails here.
bool IsSkeletonClass(const ControlClassInfo& record, const StringArrayT& frameworkClassNames)
{
    return IsSkeletonClassName(record.implementingClass) && IsSkeletonClassName(record.baseClass) &&
           !IsFrameworkClass(record.implementingClass, frameworkClassNames) &&
           !IsGeneratedCodeClass(record.implementingClass) && GeneratedClassRefusal(record.implementingClass).empty();
}

// Keeps the order of the skin. The stem of a child becomes part of a member name and of a method
// name in the generated class, so it must be unique among the children.
std::vector<SkeletonChild> GetSkeletonChildren(const LControlDescriptor& instance, const ControlClassIndex& list,
                                               const LControlFactory& factory, GeneratorResult& result)
{
    std::vector<SkeletonChild> children;
    const RCPtr<LSkinDescriptor>& skin = instance.GetSkinDescriptor();
    if (!skin || !skin->GetSubControls())
        return children;
    // The skeleton's own handler table is mNotificationHandlerRCPtr: a child of that stem takes a
    // number, as one whose stem another child has.
    std::set<std::string> stems = {"NotificationHandler"};
    // The number each stem tries next, past those taken when it was last tried.
    std::map<std::string, int> nextNumber;
    for (const RCPtr<LControlDescriptor>& descriptor : *skin->GetSubControls())
    {
        if (!descriptor)
            continue;
        ControlClassInfo info;
        GetControlClassInfo(descriptor->GetClassName(), list, factory, info);
        SkeletonChild child;
        child.name = JsonSkin::ToUtf8(descriptor->GetControlName());
        // The type is written into the generated code, so a child whose class cannot be named
        // there is dropped and reported, and the other children still get their members.
        if (!IsSkeletonClassName(info.implementingClass))
        {
            result.Fail("child " + Quoted(child.name) + " of class " + Quoted(info.name) + " left out: its class " +
                        Quoted(info.implementingClass) + " cannot be named in a skeleton");
            continue;
        }
        child.type = info.implementingClass;
        std::string stem = MakeIdentifier(child.name);
        // Done before the uniqueness test, so that the stems ok and Ok are seen as equal. The cast
        // to unsigned char is needed because toupper is undefined for negative values.
        stem[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(stem[0])));
        child.stem = stem;
        if (!stems.insert(child.stem).second)
        {
            // Numbers start at 2 and skip stems already taken: the stems Item, Item2, Item become
            // Item, Item2, Item3. Holding the counter by reference lets the next Item go on from 4
            // instead of trying 2 and 3 again.
            int& number = nextNumber.try_emplace(stem, 2).first->second;
            do
                child.stem = stem + std::to_string(number++);
            while (!stems.insert(child.stem).second);
        }
        children.push_back(child);
    }
    return children;
}

// Takes the template by value, since the placeholders are replaced in place and the caller needs
// the original for the next class.
std::string MakeSkeletonHeader(std::string text, const ControlClassInfo& record,
                               const std::vector<SkeletonChild>& children, const StringArrayT& frameworkClassNames)
{
    std::string declarations, handlers;
    for (const SkeletonChild& child : children)
    {
        // Writing class before the type declares it on the spot, so the generated header needs no
        // include for the child's class.
        declarations += "\tRCPtr<class " + child.type + ">\t\t\t\tm" + child.stem + "RCPtr;\n";
        handlers += "\tNHRESULT On" + child.stem +
                    "Notification(const NotificationDistributorRCPtr & distributorRCPtr, const ConstNotificationRCPtr "
                    "& notificationRCPtr);\n";
    }
    // LFoo becomes Foo here; the name tests made beforehand guarantee there is a leading L to
    // remove.
    const std::string classNoL = record.implementingClass.substr(1);
    // The base's include line goes before its name is matched alone.
    ReplacePlaceholders(text, {{IsFrameworkClass(record.baseClass, frameworkClassNames) ? kBaseInclude : "", ""},
                               {"$CLASSNAMENOLTOUPPER$", Upper(classNoL)},
                               {"$ClassNameNoL$", classNoL},
                               {"$ClassName$", record.implementingClass},
                               {"$BaseNameNoL$", record.baseClass.substr(1)},
                               {"$BaseName$", record.baseClass},
                               {"$ChildrenDeclarations$", declarations},
                               {"$ChildrenNotificationDeclarations$", handlers}});
    return text;
}

// Each child gets three pieces of code: a lookup that fills the member, a registration for its
// value changes and an empty handler. Member and handler names are built from the stem exactly as
// in MakeSkeletonHeader, and the two must stay in step for the result to compile.
std::string MakeSkeletonSource(std::string text, const ControlClassInfo& record,
                               const std::vector<SkeletonChild>& children)
{
    const std::string& className = record.implementingClass;
    std::string definitions, registrations, methods;
    for (const SkeletonChild& child : children)
    {
        const std::string member = "m" + child.stem + "RCPtr";
        const std::string handler = "On" + child.stem + "Notification";
        // The lookup uses the control's own name, escaped, because the stem may have been
        // capitalised or numbered. The type loses its L in front of RCPtr, so LButton is downcast
        // through ButtonRCPtr.
        definitions += "\t\tTHROW_IF_NULL(" + member + " = " + child.type.substr(1) + "RCPtr::Downcast(GetChild(_T(" +
                       Quoted(child.name) + "))), \"Child Control Not Found\");\n";
        registrations += "\t\tVERIFY_SUCCEEDED(mNotificationHandlerRCPtr->RegisterForNotification(&" + className +
                         "::" + handler + ", " + member + ", NID_VALUE_CHANGE)); \n";
        // The generated body does nothing but forward to the base.
        methods += "NHRESULT " + className + "::" + handler +
                   "(const NotificationDistributorRCPtr & distributorRCPtr, const ConstNotificationRCPtr & "
                   "notificationRCPtr)\n{\n\treturn NH_FORWARD_TO_BASE;\n}\n\n\n";
    }
    // The names here must be spelled as in the template, letter for letter; a placeholder that is
    // not matched stays in the output as plain text.
    ReplacePlaceholders(text, {{"$ClassNameNoL$", className.substr(1)},
                               {"$ClassName$", className},
                               {"$ChildrenDefinitions$", definitions},
                               {"$ChildrenNotifiations$", registrations},
                               {"$ChildrenNotificationMethods$", methods}});
    return text;
}

std::string MakeAppControlsHeader(const ControlClassList& list, const StringArrayT& frameworkClassNames)
{
    // The three characters in front and 77 equals signs make a line of 80.
    const std::string rule = "// " + std::string(77, '=') + "\n";
    std::string text =
        rule + "// $HeadURL:  $\n// \n" +
        "// Last Check-in: $LastChangedDate:  $  $LastChangedBy:  $  $Change:  $\n//\n" +
        "// DESCRIPTION:\n// \n// ---\n// See source control log for revision comments.\n// \n" + rule +
        "\n#if _MSC_VER\n#pragma once\n#endif\n\n#ifndef __APPCONTROLS_H__\n#define __APPCONTROLS_H__\n\n";
    // Several records may share one implementing class, and its header is to be included once.
    std::set<std::string> included;
    const auto refused = RefusedGeneratedClasses(list);
    for (const ControlClassInfo& record : list)
        if (PassesClassNameTests(record) && IsSkeletonClass(record, frameworkClassNames) &&
            refused.count(record.name) == 0 && included.insert(record.implementingClass).second)
            text += "#include \"" + record.implementingClass.substr(1) + ".h\"\n";
    return text + "\n#endif // __APPCONTROLS_H__\n";
}

// The order of the tests in the loop decides what is reported: a refused class always, a class
// that is merely not concerned never, and a template failure just for a class that would otherwise
// get a skeleton.
std::vector<SkeletonFiles> PlanSkeletonSources(const LControlFactory& factory, const ControlClassList& list,
                                               const StringArrayT& frameworkClassNames, GeneratorResult& result)
{
    std::vector<SkeletonFiles> skeletons;
    std::string headerFailure, sourceFailure;
    // A failed read is not reported yet, so a run in which no class needs a skeleton does not fail
    // for want of a template.
    const std::string headerTemplate = ReadTemplate("HeaderTemplate.h", headerFailure);
    const std::string sourceTemplate = ReadTemplate("SourceTemplate.cpp", sourceFailure);
    const auto refused = RefusedGeneratedClasses(list);
    const std::map<StringW, RCPtr<LControlDescriptor>> firstControls =
        FindFirstControlsOfClasses(factory.GetApplicationDescriptor().Get());
    const ControlClassIndex index(list);
    uint64_t total = 0;
    for (const ControlClassInfo& record : list)
    {
        if (auto found = refused.find(record.name); found != refused.end())
        {
            result.Fail("class " + Quoted(record.name) + " has no skeleton: " + found->second);
            continue;
        }
        if (!PassesClassNameTests(record))
            continue;
        // Looked up by the name the skin uses, while the framework test takes the implementing
        // class. Without a control in the application there are no children to generate from, so
        // the class is skipped without a message.
        auto instance = firstControls.find(JsonSkin::ToWide(record.name));
        if (instance == firstControls.end() || IsFrameworkClass(record.implementingClass, frameworkClassNames))
            continue;
        if (!IsSkeletonClass(record, frameworkClassNames))
        {
            result.Fail("class " + Quoted(record.name) + " has no skeleton: " + Quoted(record.implementingClass) +
                        " deriving from " + Quoted(record.baseClass) + " is no class a skeleton can name");
            continue;
        }
        if (sourceTemplate.empty() || headerTemplate.empty())
        {
            // When both templates failed, the header's reason is the one given.
            result.Fail("class " + Quoted(record.name) + " has no skeleton: a skeleton template cannot be read (" +
                        (headerFailure.empty() ? sourceFailure : headerFailure) + ")");
            continue;
        }
        const std::vector<SkeletonChild> children = GetSkeletonChildren(*instance->second, index, factory, result);
        try
        {
            // Both texts are made before anything is kept, so a class whose source or header is
            // too large leaves neither behind.
            SkeletonFiles files{record.implementingClass.substr(1),
                                MakeSkeletonSource(sourceTemplate, record, children),
                                MakeSkeletonHeader(headerTemplate, record, children, frameworkClassNames)};
            // Counts the pair just made before comparing, so the pair that crosses the limit is
            // dropped. Those accepted earlier stay in the result.
            total += files.source.size() + files.header.size();
            if (total <= kMaxSkeletonsBytes)
                skeletons.push_back(std::move(files));
            else
            {
                // The run is refused already; the skeletons after it are not made.
                result.Fail("class " + Quoted(record.name) + " has no skeleton: the skeletons together would be " +
                            LargerThan(kMaxSkeletonsBytes));
                break;
            }
        }
        catch (const std::length_error& error)
        {
            // A single skeleton that is too large costs its own class alone: it adds nothing to
            // the total, and the loop goes on with the next record.
            result.Fail("class " + Quoted(record.name) + " has no skeleton: " + error.what());
        }
    }
    return skeletons;
}
}
