/*
 * Checks names typed in the skin editor's dialogs and answers with a refusal text, or the empty
 * string for a name accepted. Where a check has several steps, the empty name comes first and a
 * clash with names in use last. Clashes are looked for in the form a name takes outside the
 * dialog, such as a generated identifier or a file name, through the same conversions the storage
 * code offers. Nothing is kept between calls.
 */
#include "ZIZizuzorir/Controls/EditorNameRules.h"

#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/JsonSkinFormat.h"
#include "ZIZizuzorir/ControlBase/JsonSkinStore.h"
#include "ZIZizuzorir/ControlBase/JsonSkinWriter.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/Controls/ControlClassNames.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "ZIZizuzorir/Controls/TextBox.h"

namespace VX
{
namespace
{
bool IsAsciiLetter(WCHAR c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsAsciiDigit(WCHAR c)
{
    return c >= u'0' && c <= u'9';
}
}

bool IsControlClassName(const StringW& name)
{
    // The first character is tested apart: "A" passes without entering the loop, while "9Knob" and
    // "_Knob" fail.
    if (name.IsEmpty() || !IsAsciiLetter(name.GetString()[0]))
        return false;
    for (int32_t i = 1; i < name.GetLength(); ++i)
        if (WCHAR c = name.GetString()[i]; !IsAsciiLetter(c) && !IsAsciiDigit(c) && c != u'_' && c != u'.')
            return false;
    return true;
}

bool IsTableIdName(const StringW& id)
{
    if (id.IsEmpty())
        return false;
    // Lower case fails here: "PAD-X" passes and "pad-x" does not. TableIdRefusal therefore
    // upper-cases the id before it asks.
    for (int32_t i = 0; i < id.GetLength(); ++i)
        if (WCHAR c = id.GetString()[i];
            !(c >= u'A' && c <= u'Z') && !IsAsciiDigit(c) && c != u'_' && c != u'.' && c != u'-')
            return false;
    return true;
}

StringW ControlClassNameRefusal(const StringW& name)
{
    if (name.IsEmpty())
        return StringW(u"Type a class name.");
    return IsControlClassName(name) ? StringW() : StringW(u"Only letters, digits, \"_\" and \".\"; a letter first.");
}

StringW NewControlClassNameRefusal(const StringW& name, const StringArrayT& classes, const StringW& replaced)
{
    StringW refusal = ControlClassNameRefusal(name);
    // Two cases leave here: a malformed name with its text, and a name the classes hold in the
    // same letter case with the empty refusal, so choosing an existing class skips the clash test.
    if (!refusal.IsEmpty() || classes.Find(name, /*caseSensitive*/ true) >= 0)
        return refusal;
    // Each class as the export generates it: by the class list's record, else by the class the
    // program registered for it ("ControlPanel.MainControl" is LMainControl), else by "L" and its
    // name made an identifier. A list that cannot be read holds none here; the export refuses it.
    SkinUtils::ControlClassList listed;
    SkinUtils::ReadControlClassListOrNone(listed);
    const SkinUtils::ControlClassIndex index(listed);
    const LControlFactory* factory = GetFactory();
    // Builds the record the clash test compares. Without a factory there are no registered classes
    // to ask, so the identifier comes from "L" and the name alone.
    auto generated = [&](const StringW& className) {
        SkinUtils::ControlClassInfo record;
        if (factory)
            SkinUtils::GetControlClassInfo(className, index, *factory, record);
        else
            record = {JsonSkin::ToUtf8(className), SkinUtils::MakeIdentifier("L" + JsonSkin::ToUtf8(className)), {}};
        return record;
    };
    SkinUtils::ControlClassList others;
    // The replaced class is passed over, as its generated code goes with it; otherwise renaming
    // "Ab.Cd" to "Ab_Cd" would clash with the old name.
    for (uint32_t i = 0; i < classes.GetCount(); ++i)
        if (!(*classes.GetAt(i) == replaced))
            others.push_back(generated(*classes.GetAt(i)));
    const std::string clash = SkinUtils::NewControlClassRefusal(generated(name), others);
    return clash.empty() ? StringW() : JsonSkin::ToWide("Its generated code is refused: " + clash + ".");
}

StringW TableIdRefusal(const StringW& id)
{
    if (id.IsEmpty())
        return StringW(u"Type an id.");
    return IsTableIdName(id.ToUpper()) ? StringW() : StringW(u"Only letters, digits, \"_\", \".\" and \"-\".");
}

StringW StringIdClashRefusal(const StringW& id, const StringArrayT& known)
{
    // Without this return the loop would match a known id against its own identifier and refuse
    // it.
    if (known.Find(id, /*caseSensitive*/ true) >= 0)
        return StringW();
    const std::string name = JsonSkinStore::MakeStringIdName(JsonSkin::ToUtf8(id));
    for (uint32_t i = 0; i < known.GetCount(); ++i)
        if (JsonSkinStore::MakeStringIdName(JsonSkin::ToUtf8(*known.GetAt(i))) == name)
            return JsonSkin::ToWide("The id would be SID_" + name + " in StringTables.h, as " +
                                    JsonSkin::ToUtf8(*known.GetAt(i)) + " is.");
    return StringW();
}

StringW TakenIdRefusal(const StringW& id, const StringArrayT& taken)
{
    return taken.Find(id, /*caseSensitive*/ true) >= 0 ? StringW(u"Another entry has that id.") : StringW();
}

StringW ControlSkinNameRefusal(const StringW& name)
{
    if (name.IsEmpty())
        return StringW(u"Type a skin name.");
    if (name == u"." || name == u"..")
        return StringW(u"A skin name is no \".\" nor \"..\".");
    // The writer's own file name of the skin, which must be the name itself.
    if (name.Find(StringW(u"--")) >= 0 || !(JsonSkinWriter::MakeSafeFileName(name) == name) ||
        !SkinUtils::IsSingleFileName(name))
        return StringW(u"No \"--\" in a skin name, nor < > : \" / \\ | ? *");
    return StringW();
}

bool IsControlSkinName(const StringW& name)
{
    return ControlSkinNameRefusal(name).IsEmpty();
}

StringW AppSkinNameRefusal(const AppSkinName& name, const Array<AppSkinName>& names, int32_t edited)
{
    if (name.mName.IsEmpty())
        return StringW(u"Type a name.");
    if (name.HasEditorSkinName())
        return StringW(u"\"") + StringW(AppSkinName::kEditorSkinName) + StringW(u"\" is the editor's own skin.");
    // At -1 no index matches, so a new skin is compared with all the names; an edited one skips
    // its own entry, or it would clash with itself.
    for (uint32_t i = 0; i < names.GetCount(); ++i)
        if (int32_t(i) != edited && names.GetAt(i)->SharesFullName(name))
            return StringW(u"Another skin's full name is ") + names.GetAt(i)->GetFullName() + StringW(u".");
    return StringW();
}

void UpperCaseProposedText(const RCPtr<LNotification>& validating)
{
    // A null notification or a parameter of another type gives a null pointer, and nothing is
    // changed.
    if (auto* params = validating ? dynamic_cast<LTextValidationParams*>(validating->GetParameter().Get()) : nullptr)
        params->text = params->text.ToUpper();
}
}
