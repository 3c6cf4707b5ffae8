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
const char kBaseInclude[] = "#include \"$BaseNameNoL$.h\"\n";
// A template is a page of text; a larger file is refused before it is read.
constexpr uint64_t kMaxTemplateBytes = 1024 * 1024;
// A skeleton is bounded as a skin file is, and the skeletons of a run together as the files of a
// load: a template repeating the placeholders of a class's children makes no more.
constexpr uint64_t kMaxSkeletonBytes = SkinLimits::kMaxFileBytes;
constexpr uint64_t kMaxSkeletonsBytes = SkinLimits::kMaxLoadBytes;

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
    fs::path walked;
    for (const char* part : {"SharedComponents", "SkeletonTemplates", name})
    {
        path /= part;
        walked /= part;
        struct stat status = {};
        if (lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
        {
            failure = walked.string() + ": a link; nothing is read through a link below the skin folder";
            return std::string();
        }
    }
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!ReadRegularFile(JsonSkin::ToWide(path.string()), kMaxTemplateBytes, bytes, reason))
        failure = BelowSkinSourceRoot(path.string()) + ": " + reason;
    else if (bytes.empty())
        failure = BelowSkinSourceRoot(path.string()) + ": empty";
    return std::string(bytes.begin(), bytes.end());
}

std::string Quoted(const std::string& text)
{
    return "\"" + JsonSkinStore::EscapeStringLiteral(text) + "\"";
}
}

void ReplacePlaceholder(std::string& text, const std::string& placeholder, const std::string& value)
{
    if (placeholder.empty())
        return;
    // The length of the result is known before it is built: a template repeating a placeholder
    // of a class's many children would otherwise take the memory of every copy.
    uint64_t count = 0;
    for (size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + placeholder.size()))
        ++count;
    if (count == 0)
        return;
    const uint64_t length = text.size() - count * placeholder.size();
    if (value.size() > 0 && count > (kMaxSkeletonBytes - std::min<uint64_t>(length, kMaxSkeletonBytes)) / value.size())
        throw std::length_error("its skeleton would be " + LargerThan(kMaxSkeletonBytes));
    std::string replaced;
    replaced.reserve(length + count * value.size());
    size_t from = 0;
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, from))
    {
        replaced.append(text, from, at - from).append(value);
        from = at + placeholder.size();
    }
    text = std::move(replaced.append(text, from));
}

std::map<StringW, RCPtr<LControlDescriptor>> FindFirstControlsOfClasses(const LApplicationDescriptor* application)
{
    std::map<StringW, RCPtr<LControlDescriptor>> first;
    std::set<const ControlDescriptorList*> walked;
    std::function<void(const RCPtr<LControlDescriptor>&)> walk = [&](const RCPtr<LControlDescriptor>& descriptor) {
        if (!descriptor)
            return;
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

bool PassesClassNameTests(const ControlClassInfo& record)
{
    const std::string& name = record.implementingClass;
    return !name.empty() && name[0] == 'L' && name.find('<') == std::string::npos &&
           name.find("::") == std::string::npos && !record.baseClass.empty() && record.baseClass[0] == 'L';
}

bool IsSkeletonClass(const ControlClassInfo& record, const StringArrayT& frameworkClassNames)
{
    return IsSkeletonClassName(record.implementingClass) && IsSkeletonClassName(record.baseClass) &&
           !IsFrameworkClass(record.implementingClass, frameworkClassNames) &&
           !IsGeneratedCodeClass(record.implementingClass) && GeneratedClassRefusal(record.implementingClass).empty();
}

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
        if (!IsSkeletonClassName(info.implementingClass))
        {
            result.Fail("child " + Quoted(child.name) + " of class " + Quoted(info.name) + " left out: its class " +
                        Quoted(info.implementingClass) + " cannot be named in a skeleton");
            continue;
        }
        child.type = info.implementingClass;
        std::string stem = MakeIdentifier(child.name);
        stem[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(stem[0])));
        child.stem = stem;
        if (!stems.insert(child.stem).second)
        {
            int& number = nextNumber.try_emplace(stem, 2).first->second;
            do
                child.stem = stem + std::to_string(number++);
            while (!stems.insert(child.stem).second);
        }
        children.push_back(child);
    }
    return children;
}

std::string MakeSkeletonHeader(std::string text, const ControlClassInfo& record,
                               const std::vector<SkeletonChild>& children, const StringArrayT& frameworkClassNames)
{
    if (IsFrameworkClass(record.baseClass, frameworkClassNames))
        ReplacePlaceholder(text, kBaseInclude, "");
    const std::string classNoL = record.implementingClass.substr(1);
    ReplacePlaceholder(text, "$CLASSNAMENOLTOUPPER$", Upper(classNoL));
    ReplacePlaceholder(text, "$ClassNameNoL$", classNoL);
    ReplacePlaceholder(text, "$ClassName$", record.implementingClass);
    ReplacePlaceholder(text, "$BaseNameNoL$", record.baseClass.substr(1));
    ReplacePlaceholder(text, "$BaseName$", record.baseClass);
    std::string declarations, handlers;
    for (const SkeletonChild& child : children)
    {
        declarations += "\tRCPtr<class " + child.type + ">\t\t\t\tm" + child.stem + "RCPtr;\n";
        handlers += "\tNHRESULT On" + child.stem +
                    "Notification(const NotificationDistributorRCPtr & distributorRCPtr, const ConstNotificationRCPtr "
                    "& notificationRCPtr);\n";
    }
    ReplacePlaceholder(text, "$ChildrenDeclarations$", declarations);
    ReplacePlaceholder(text, "$ChildrenNotificationDeclarations$", handlers);
    return text;
}

std::string MakeSkeletonSource(std::string text, const ControlClassInfo& record,
                               const std::vector<SkeletonChild>& children)
{
    const std::string& className = record.implementingClass;
    ReplacePlaceholder(text, "$ClassNameNoL$", className.substr(1));
    ReplacePlaceholder(text, "$ClassName$", className);
    std::string definitions, registrations, methods;
    for (const SkeletonChild& child : children)
    {
        const std::string member = "m" + child.stem + "RCPtr";
        const std::string handler = "On" + child.stem + "Notification";
        definitions += "\t\tTHROW_IF_NULL(" + member + " = " + child.type.substr(1) + "RCPtr::Downcast(GetChild(_T(" +
                       Quoted(child.name) + "))), \"Child Control Not Found\");\n";
        registrations += "\t\tVERIFY_SUCCEEDED(mNotificationHandlerRCPtr->RegisterForNotification(&" + className +
                         "::" + handler + ", " + member + ", NID_VALUE_CHANGE)); \n";
        methods += "NHRESULT " + className + "::" + handler +
                   "(const NotificationDistributorRCPtr & distributorRCPtr, const ConstNotificationRCPtr & "
                   "notificationRCPtr)\n{\n\treturn NH_FORWARD_TO_BASE;\n}\n\n\n";
    }
    ReplacePlaceholder(text, "$ChildrenDefinitions$", definitions);
    ReplacePlaceholder(text, "$ChildrenNotifiations$", registrations);
    ReplacePlaceholder(text, "$ChildrenNotificationMethods$", methods);
    return text;
}

std::string MakeAppControlsHeader(const ControlClassList& list, const StringArrayT& frameworkClassNames)
{
    const std::string rule = "// " + std::string(77, '=') + "\n";
    std::string text =
        rule + "// $HeadURL:  $\n// \n" +
        "// Last Check-in: $LastChangedDate:  $  $LastChangedBy:  $  $Change:  $\n//\n" +
        "// DESCRIPTION:\n// \n// ---\n// See source control log for revision comments.\n// \n" + rule +
        "\n#if _MSC_VER\n#pragma once\n#endif\n\n#ifndef __APPCONTROLS_H__\n#define __APPCONTROLS_H__\n\n";
    std::set<std::string> included;
    const auto refused = RefusedGeneratedClasses(list);
    for (const ControlClassInfo& record : list)
        if (PassesClassNameTests(record) && IsSkeletonClass(record, frameworkClassNames) &&
            refused.count(record.name) == 0 && included.insert(record.implementingClass).second)
            text += "#include \"" + record.implementingClass.substr(1) + ".h\"\n";
    return text + "\n#endif // __APPCONTROLS_H__\n";
}

std::vector<SkeletonFiles> PlanSkeletonSources(const LControlFactory& factory, const ControlClassList& list,
                                               const StringArrayT& frameworkClassNames, GeneratorResult& result)
{
    std::vector<SkeletonFiles> skeletons;
    std::string headerFailure, sourceFailure;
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
            result.Fail("class " + Quoted(record.name) + " has no skeleton: a skeleton template cannot be read (" +
                        (headerFailure.empty() ? sourceFailure : headerFailure) + ")");
            continue;
        }
        const std::vector<SkeletonChild> children = GetSkeletonChildren(*instance->second, index, factory, result);
        try
        {
            SkeletonFiles files{record.implementingClass.substr(1),
                                MakeSkeletonSource(sourceTemplate, record, children),
                                MakeSkeletonHeader(headerTemplate, record, children, frameworkClassNames)};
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
            result.Fail("class " + Quoted(record.name) + " has no skeleton: " + error.what());
        }
    }
    return skeletons;
}
}
