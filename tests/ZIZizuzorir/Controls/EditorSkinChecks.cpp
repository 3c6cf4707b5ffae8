/*
 * Checks the skin of the skin editor against the code that uses it and gathers what is wrong as
 * readable texts, so that one run reports many faults instead of stopping at the first. The checks
 * of names and colours read the two JSON documents directly, while those of dialogs and contracts
 * walk the descriptors the factory has loaded. For the contracts each record is matched to a class
 * by its create function, and the parts asked for are made by the factory, with the results kept
 * for the length of the check. CheckAll runs the checks in turn and joins their faults; an empty
 * list means that none found anything.
 */
#include "tests/ZIZizuzorir/Controls/EditorSkinChecks.h"

#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/FontDescriptor.h"
#include "ZIZizuzorir/ControlBase/LayoutDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"
#include "ZIZizuzorir/Controls/ColorizerColorSelectorPanel.h"
#include "ZIZizuzorir/Controls/ColorizerEditPanel.h"
#include "ZIZizuzorir/Controls/NonClientListEditPanel.h"
#include "ZIZizuzorir/Controls/LookEditPanel.h"
#include "ZIZizuzorir/Controls/PartEditPanel.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "ZIZizuzorir/Controls/SkinContract.h"
#include "ZIZizuzorir/Controls/SkinTextFormat.h"
#include "ZIZizuzorir/Controls/ControlEditStringPropertyPanel.h"
#include "ZIZizuzorir/Controls/AppChildrenPanel.h"
#include "ZIZizuzorir/Controls/AppSkinsPanel.h"
#include "ZIZizuzorir/Controls/ControlEditDlg.h"
#include "ZIZizuzorir/Controls/EditLookListDlg.h"
#include "ZIZizuzorir/Controls/AddEditAppSkinDlg.h"
#include "ZIZizuzorir/Controls/AddEditControlDlg.h"
#include "ZIZizuzorir/Controls/AddEditCreateParamEntryDlg.h"
#include "ZIZizuzorir/Controls/AddEditStringTableEntryDlg.h"
#include "ZIZizuzorir/Controls/AppEditDlg.h"
#include "ZIZizuzorir/Controls/FontSelectionPanel.h"
#include "ZIZizuzorir/Controls/RenameSkinDlg.h"
#include "ZIZizuzorir/Controls/SizeOrPositionPanel.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <utility>

namespace EditorSkinChecks
{
using namespace VX;

namespace
{
std::string Narrow(const StringW& text)
{
    return text.ToNarrow().GetString();
}

// The document; null when the file is missing or holds no JSON object.
Json ReadJson(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return Json();
    // The last argument turns parse exceptions off: malformed text gives a discarded value, which
    // is no object and so ends up as null like a missing file.
    Json document = Json::parse(file, nullptr, false);
    return document.is_object() ? document : Json();
}

// The sections whose records are known by their name alone. The control skins are left out, being
// known by class and skin together, and are compared separately.
const char* const kNamedSections[] = {"colorizers", "parts", "nonClientLists", "looks"};

// A class "Framework.Button" with the skin "Skinning" gives "Framework.Button @ Skinning". A key
// that is absent reads as an empty text, so such a record still gets a key.
std::string ControlSkinKey(const Json& control)
{
    return control.value("class", std::string()) + " @ " + control.value("skin", std::string());
}

// Every "stringTable" of the document, at any depth, with the record's name.
void ForEachStringTable(const Json& node, const std::string& where,
                        const std::function<void(const Json&, const std::string&)>& visit)
{
    if (node.is_object())
    {
        // A record is called by its name, or by class and skin when it has no name. An object with
        // neither keeps what was passed down, so a table inside an unnamed object is reported
        // under the nearest record above it.
        std::string here = node.contains("name") && node.at("name").is_string()   ? node.at("name").get<std::string>()
                           : node.contains("skin") && node.at("skin").is_string() ? ControlSkinKey(node)
                                                                                  : where;
        // A string table is handed to the visitor and not entered, so its entries are left to the
        // visitor and their own names cannot replace that of the record.
        for (const auto& [key, value] : node.items())
            if (key == "stringTable")
                visit(value, here);
            else
                ForEachStringTable(value, here, visit);
    }
    else if (node.is_array())
    {
        // An array has no name of its own; its items start from that of the record around it.
        for (const Json& item : node)
            ForEachStringTable(item, where, visit);
    }
}

// The sub-control of that name (the last, as a control finds its children), at a path of names.
RCPtr<LControlDescriptor> SubControl(const RCPtr<LControlDescriptor>& descriptor, const StringW& path)
{
    RCPtr<LControlDescriptor> at = descriptor;
    // An empty path stands for the record itself, which is how a contract speaks of its own
    // class's string table, looks or layout.
    if (path.IsEmpty())
        return at;
    StringArrayT names = path.Split(u"/");
    // Goes one name deeper at each turn: "tabs/pageHolder/pageLooks" passes through the tab
    // control and the holder to the page. A name that is not found makes `at` null, which ends the
    // loop and is returned as null.
    for (uint32_t i = 0; at && i < names.GetCount(); ++i)
    {
        const RCPtr<LSkinDescriptor>& skin = at->GetSkinDescriptor();
        const RCPtr<ControlDescriptorList>& children = skin ? skin->GetSubControls() : RCPtr<ControlDescriptorList>();
        RCPtr<LControlDescriptor> found;
        // The loop runs on after a match, so of two sub-controls with one name the later is taken.
        // Stopping at the first would check another record than the one the class gets.
        for (uint32_t j = 0; children && j < children->GetCount(); ++j)
            if (const RCPtr<LControlDescriptor>& child = *children->GetAt(j);
                child && child->GetControlName() == *names.GetAt(i))
                found = child;
        at = found;
    }
    return at;
}

// The first record on the part's path that its parent leaves to be made on request, which a
// class binding its parts does not find; a page may be such a record. Empty when there is none.
std::string DeferredOnTheWay(const RCPtr<LControlDescriptor>& record, const SkinPart& part)
{
    // For "a/b/c" the records at "a", "a/b" and "a/b/c" are tried in that order, and the outermost
    // deferred one is named. The caller has found the whole path before, so each shorter path
    // leads to a record too.
    StringArrayT names = StringW(part.path).Split(u"/");
    StringW path;
    for (uint32_t i = 0; i < names.GetCount(); ++i)
    {
        path += (i == 0 ? StringW() : StringW(u"/")) + *names.GetAt(i);
        // The exception for a page holds for the last name alone: the tab control and the holder
        // above it must be made with their parents even when the part is a page.
        bool page = part.page && i + 1 == names.GetCount();
        if (!page && LControl::IsCreationDeferred(SubControl(record, path)))
            return Narrow(path);
    }
    return std::string();
}

// What the factory makes of each record, for each class a contract asks for, during one check of
// the contracts. What the factory makes of a record is the record's alone, and a part is made with
// every record below it, each by the factory from that record as the editor makes it: what was made
// below a part answers for those records too. The records below a control skin are shared by every
// control of that skin, and a dialog's tab control holds most of the editor's panels, whose own
// contracts ask for their parts again: each record is made at most once a check. The records are
// held, so that none is freed and its address taken by another.
class MadeClasses
{
public:
    using IsOfClass = bool (*)(const LControl&);

    // `classes`: every class a part of a contract may ask for.
    explicit MadeClasses(std::set<IsOfClass> classes) : mClasses(std::move(classes)) {}

    // Whether the factory makes a control of the part's class from the record; the class made in
    // `made` otherwise.
    bool Makes(LControlFactory& factory, const RCPtr<LControlDescriptor>& record, const SkinPart& part,
               std::string& made)
    {
        // The class is told by the address of its test function, so one record asked for two
        // classes has two entries.
        Key key{record.Get(), part.isOfClass};
        auto at = mFound.find(key);
        // Make runs before its result is entered and itself adds entries for the records below
        // this one. A later question about one of those is then answered from the map without
        // making a control.
        if (at == mFound.end())
            at = mFound.emplace(key, Make(factory, record, part)).first;
        // Set on success as well; the caller reads it only to word a fault.
        made = at->second.made;
        return at->second.ofClass;
    }

private:
    using Key = std::pair<const LControlDescriptor*, IsOfClass>;
    // The answer for one record and one class. The starting values stand for a record of which
    // nothing was made.
    struct Found
    {
        RCPtr<LControlDescriptor> record;
        bool ofClass = false;
        std::string made;
    };

    Found Make(LControlFactory& factory, const RCPtr<LControlDescriptor>& record, const SkinPart& part)
    {
        Found found;
        // Held before anything can fail, because the record's address becomes part of the key even
        // when the control is not made or an exception is thrown.
        found.record = record;
        try
        {
            // Made without a parent, so the control stands alone and has to be closed here once it
            // has been looked at.
            RCPtr<LControl> control = factory.CreateChildControl(record, nullptr);
            if (!control)
            {
                found.made = "nothing (its class could not be made from its skin)";
                return found;
            }
            // typeid applied to the reference gives the class actually made, so a fault can name
            // that class and not just LControl.
            const LControl& madeControl = *control;
            found.ofClass = part.isOfClass(madeControl);
            found.made = TypeName(typeid(madeControl));
            // The children have to be noted before the control is closed, while they are still
            // there to be asked for their class and record.
            NoteMadeBelow(*control);
            control->Close();
            control->ReleaseInternalReferences();
        }
        catch (const std::exception& error)
        {
            // An exception while the control is being made leaves `ofClass` false, so the fault is
            // reported with the error's text where the class would stand and the check goes on
            // with the next part.
            found.made = std::string("an error: ") + error.what();
        }
        return found;
    }

    // What the factory made of each record below the control, for every class.
    void NoteMadeBelow(LControl& control)
    {
        // Walks the tree of controls that was really made, not the records, so a record left to be
        // made on request gets no entry here and is made by itself if a contract asks for it.
        ChildControlList& children = control.GetChildren();
        for (uint32_t i = 0; i < children.GetCount(); ++i)
        {
            const RCPtr<LControl>& child = children.GetAt(i);
            if (!child)
                continue;
            const LControl& madeChild = *child;
            // A child without a record cannot be asked for later and gets no entry, but its own
            // children are still visited.
            if (const RCPtr<LControlDescriptor>& record = madeChild.GetDescriptor())
            {
                std::string made = TypeName(typeid(madeChild));
                // One entry for each class known, the negative answers included, so that a later
                // question about this record finds its answer whichever class it asks for.
                // try_emplace keeps an entry that is already there.
                for (IsOfClass isOfClass : mClasses)
                    mFound.try_emplace({record.Get(), isOfClass}, Found{record, isOfClass(madeChild), made});
            }
            NoteMadeBelow(*child);
        }
    }

    // The test functions of the classes that are noted for records below a part. A class not among
    // them would still be answered correctly, at the price of making the control again.
    std::set<IsOfClass> mClasses;
    // The keys hold bare addresses; the record kept in each value is what stops an address from
    // being used again while the map lives.
    std::map<Key, Found> mFound;
};

void CheckContract(LControlFactory& factory, MadeClasses& madeClasses, const RCPtr<LControlDescriptor>& record,
                   const std::string& where, const SkinContract& contract, Faults& faults)
{
    // The place comes first, then the class: a fault of a part reads like "editor (BoundPanel): no
    // part "buttonOK", a ..." followed by the class asked for.
    auto fault = [&](const std::string& text) { faults.push_back(where + " (" + contract.className + "): " + text); };
    for (const SkinPart& part : contract.parts)
    {
        std::string path = Narrow(part.path);
        // The three tests build on each other, so a part gives one fault at most here: a record
        // has to exist before the factory can make it, and whether it is made in time matters once
        // its class is right.
        RCPtr<LControlDescriptor> child = SubControl(record, part.path);
        std::string made;
        if (!child)
            fault("no part \"" + path + "\", a " + part.className);
        else if (!madeClasses.Makes(factory, child, part, made))
            fault("part \"" + path + "\" of type \"" + Narrow(child->GetClassName()) + "\" makes " + made + ", not a " +
                  part.className);
        else if (std::string deferred = DeferredOnTheWay(record, part); !deferred.empty())
            fault("part \"" + deferred + "\" is made only on request (\"DEFER_CREATE\")");
        if (!part.page)
            continue;
        // "<tab control>/pageHolder/<name>" has its tab button "<tab control>/buttonHolder/<name>";
        // the tab control may itself lie on a page, whose holder comes first in the path.
        StringW pagePath(part.path);
        // Finds the last "pageHolder/" in the path by searching again from one character past each
        // match. In "tabs/pageHolder/pageLooks" it is at 5, and the rest holds no other. With a
        // second one at 28 the rest begins at 6, the match there is at 22, and 5 + 22 + 1 gives
        // 28.
        int32_t holder = -1;
        for (int32_t at = pagePath.Find(StringW(u"pageHolder/")); at >= 0;)
        {
            holder += at + 1;
            at = pagePath.Mid(uint32_t(holder + 1)).Find(StringW(u"pageHolder/"));
        }
        // Replaces that holder's name, 11 characters with its slash: "tabs/pageHolder/pageLooks"
        // becomes "tabs/buttonHolder/pageLooks". Holders further up the path stay as they are.
        StringW buttonPath =
            holder < 0 ? StringW() : pagePath.Mid(0, holder) + StringW(u"buttonHolder/") + pagePath.Mid(holder + 11);
        // The empty path is tested first, since SubControl would answer it with the record itself
        // and a page outside any holder would pass.
        if (buttonPath.IsEmpty() || !SubControl(record, buttonPath))
            fault("page \"" + path + "\" has no tab button \"" + Narrow(buttonPath) + "\"");
    }
    for (const SkinText& text : contract.texts)
    {
        std::string id = Narrow(text.id);
        // The table searched is that of the record at the text's path; a string held by a parent's
        // table does not count.
        RCPtr<LControlDescriptor> owner = SubControl(record, text.path);
        LStringTable::Entry entry;
        if (!owner || !owner->mStringTable || !owner->mStringTable->GetEntry(text.id, entry))
        {
            fault("no string \"" + id + "\" in the table of \"" + Narrow(text.path) + "\"");
            continue;
        }
        // Other languages do not stand in for English: an entry with texts in those alone is
        // reported.
        auto english = entry.texts.find(kLcidEnglish);
        if (english == entry.texts.end())
        {
            fault("string \"" + id + "\" has no English text");
            continue;
        }
        // Null conversions mean that the text is not checked as a format. An empty string is a
        // demand of its own: no conversions may be there. A text with a conversion that is not
        // accepted yields nullopt, which equals no string and so is a fault too.
        if (text.conversions && SkinTextConversions(english->second) != std::string(text.conversions))
            fault("string \"" + id + "\" (\"" + Narrow(english->second) + "\") does not hold the conversions \"" +
                  text.conversions + "\" its callers pass");
    }
    for (const SkinLookCount& looks : contract.lookCounts)
    {
        RCPtr<LControlDescriptor> owner = SubControl(record, looks.path);
        const RCPtr<LSkinDescriptor>& skin = owner ? owner->GetSkinDescriptor() : RCPtr<LSkinDescriptor>();
        // An absent owner, skin or list of looks counts as none, so it is reported as too few
        // whenever the contract asks for at least one.
        uint32_t count = skin && skin->GetLookDescriptors() ? skin->GetLookDescriptors()->GetCount() : 0;
        // More looks than the contract asks for are accepted.
        if (count < looks.count)
            fault("\"" + Narrow(looks.path) + "\" has " + std::to_string(count) + " looks, not " +
                  std::to_string(looks.count));
    }
    for (const SkinAnimation& animation : contract.animations)
    {
        RCPtr<LControlDescriptor> owner = SubControl(record, animation.path);
        // The axis number comes from the contract and is tested before it is used as an index;
        // anything but 0 or 1 gives null and becomes a fault below.
        const LayoutAxis* axis = owner && owner->mLayout && (animation.axis == 0 || animation.axis == 1)
                                     ? &owner->mLayout->mAxes[animation.axis]
                                     : nullptr;
        // The null test has to come first, since the others read through the pointer. The maximum
        // must be given as a plain offset, not by name, and be above 0.
        if (!axis || axis->size.reference != kSizeSelf || axis->maximum.named || axis->maximum.absOffset <= 0)
            fault("\"" + Narrow(animation.path) + "\" cannot be animated along axis " + std::to_string(animation.axis) +
                  ": it needs a size of its own and a maximum above 0");
    }
}

// Each record of the skin at every depth, with its path of names.
void ForEachRecord(const RCPtr<LControlDescriptor>& record, const std::string& where,
                   const std::function<void(const RCPtr<LControlDescriptor>&, const std::string&)>& visit)
{
    // A record is visited before the records below it. It must not be null: the children are
    // tested in the loop, and the first record by the caller.
    visit(record, where);
    const RCPtr<LSkinDescriptor>& skin = record->GetSkinDescriptor();
    const RCPtr<ControlDescriptorList>& children = skin ? skin->GetSubControls() : RCPtr<ControlDescriptorList>();
    // The path grows by one control name at each level, as in "editor/inner/labelTitle".
    for (uint32_t i = 0; children && i < children->GetCount(); ++i)
        if (const RCPtr<LControlDescriptor>& child = *children->GetAt(i))
            ForEachRecord(child, where + "/" + Narrow(child->GetControlName()), visit);
}
}

// The control names of the records that have to stand at the top level of the editor's skin, one
// for each dialog; a dialog missing here would escape the checks of font and size.
const std::vector<std::u16string>& DialogRecords()
{
    static const std::vector<std::u16string> names = {
        u"dialogAppSkinEditor",
        u"dialogControlEditor",
        u"dialogEditLookList",
        u"dialogAddEditSkin",
        u"dialogRenameSkin",
        u"dialogAddEditChildControl",
        u"dialogAddEditStringTableEntry",
        u"dialogAddEditCreateParam",
    };
    return names;
}

Faults CheckNames(const Json& editorSkin, const Json& application)
{
    // A file that did not read would pass every check of its names.
    Faults faults;
    if (!editorSkin.is_object())
        faults.push_back("the editor's skin cannot be read");
    if (!application.is_object())
        faults.push_back("the application's description cannot be read");
    // Both documents are tried before returning, so two unreadable files give two faults. Past
    // this point both are objects, which the lookups below rely on.
    if (!faults.empty())
        return faults;
    for (const char* section : kNamedSections)
    {
        // The application's names are gathered anew for each section, so the same name in two
        // different sections is no clash.
        std::set<std::string> theirs;
        for (const Json& record : application.value(section, Json::array()))
            theirs.insert(record.value("name", std::string()));
        for (const Json& record : editorSkin.value(section, Json::array()))
        {
            std::string name = record.value("name", std::string());
            // Searching backwards from position 0 can match at the very start alone:
            // "Skinning.Frame" passes and "My.Skinning.Frame" does not. The two tests are
            // independent, so one record may be reported twice.
            if (name.rfind("Skinning.", 0) != 0)
                faults.push_back(std::string(section) + " \"" + name + "\": not named \"Skinning.\"...");
            if (theirs.count(name))
                faults.push_back(std::string(section) + " \"" + name + "\": the application's description has one");
        }
    }
    // Control skins clash when class and skin agree together; the same skin name used for another
    // class is accepted.
    std::set<std::string> theirControls;
    for (const Json& control : application.value("controls", Json::array()))
        theirControls.insert(ControlSkinKey(control));
    for (const Json& control : editorSkin.value("controls", Json::array()))
    {
        // No dot is asked for here, unlike in the named sections, so the plain name "Skinning"
        // passes as well.
        if (control.value("skin", std::string()).rfind("Skinning", 0) != 0)
            faults.push_back("control skin " + ControlSkinKey(control) + ": not named \"Skinning\"...");
        if (theirControls.count(ControlSkinKey(control)))
            faults.push_back("control skin " + ControlSkinKey(control) + ": the application's description has one");
    }
    ForEachStringTable(editorSkin, "the skin", [&](const Json& table, const std::string& where) {
        for (const Json& entry : table)
        {
            // The set has to be exactly {9}. A further language makes it larger, an entry without
            // strings leaves it empty, and a string without an "lcid" adds 0; each of these is
            // reported.
            std::set<int> languages;
            for (const Json& text : entry.value("strings", Json::array()))
                languages.insert(text.value("lcid", 0));
            if (languages != std::set<int>{9})
                faults.push_back(where + ": string \"" + entry.value("id", std::string()) +
                                 "\" is not in English alone");
        }
    });
    return faults;
}

Faults CheckDialogs(const LApplicationDescriptor& application)
{
    Faults faults;
    RCPtr<LAppSkin> skin;
    // Counts the skins of this name with and without suffixes, while `skin` takes the last one
    // without, as the editor's own lookup does.
    int named = 0;
    const RCPtrArray<LAppSkin>& skins = application.GetSkins();
    for (uint32_t i = 0; i < skins.GetCount(); ++i)
        if (const RCPtr<LAppSkin>& each = *skins.GetAt(i);
            each && each->GetName().mName.Compare(StringW(kSkinEditorSkinName), false) == 0)
        {
            ++named;
            if (each->GetName().mSuffixes.GetCount() == 0)
                skin = each;
        }
    // A second skin of the name is a fault, but the dialogs of the plain one are still checked.
    // Without a plain one there is nothing to look into, and the check ends here.
    if (!skin || named != 1)
    {
        faults.push_back("the description holds " + std::to_string(named) +
                         " skins \"Framework.Skinning\", not one without suffixes");
        if (!skin)
            return faults;
    }
    // Takes the first record of that name at the top level, and null when there is none; records
    // further down are not searched.
    auto top = [&](const std::u16string& name) {
        RCPtr<LControlDescriptor> found;
        const RCPtrArray<LControlDescriptor>& records = skin->GetControlDescriptors();
        for (uint32_t i = 0; i < records.GetCount() && !found; ++i)
            if (const RCPtr<LControlDescriptor>& record = *records.GetAt(i);
                record && record->GetControlName() == StringW(name.c_str()))
                found = record;
        return found;
    };
    for (const std::u16string& name : DialogRecords())
    {
        std::string where = Narrow(StringW(name.c_str()));
        RCPtr<LControlDescriptor> record = top(name);
        // The remaining checks read through the record, so a missing dialog is reported once and
        // passed over.
        if (!record)
        {
            faults.push_back(where + ": missing");
            continue;
        }
        const LFontDescriptor* font = record->mFont.Get();
        // A missing font is a fault too, and is tested before its fields are read. The size can be
        // compared exactly because 9 has an exact value as a float.
        if (!font || Narrow(font->mFamily) != "DejaVu Sans" || font->mSize != 9.0f || font->mStyle != 0 ||
            font->mSizeIsRelative)
            faults.push_back(where + ": does not set its font to \"DejaVu Sans\" 9 points, regular");
        // The walk begins with the dialog's own record, which sets the font instead of inheriting
        // it and is therefore excepted.
        ForEachRecord(record, where, [&](const RCPtr<LControlDescriptor>& inner, const std::string& path) {
            if (inner != record && !inner->mFontInheritsFromParent)
                faults.push_back(path + ": does not inherit its dialog's font");
        });
        const LLayoutDescriptor* layout = record->mLayout.Get();
        // The limit for axis 0, then for axis 1. A size that is not the record's own cannot be
        // held against a screen and counts as not fitting, as does a dialog without a layout,
        // which is reported for both axes.
        const double limits[] = {1024, 768};
        for (int axis = 0; axis < 2; ++axis)
            if (!layout || layout->mAxes[axis].size.reference != kSizeSelf ||
                layout->mAxes[axis].size.absOffset > limits[axis] || layout->mAxes[axis].size.absOffset <= 0)
                faults.push_back(where + ": does not fit a screen of 1024 by 768 along axis " + std::to_string(axis));
    }
    // The reverse of the dialogs: here a record that is found is the fault.
    for (const char16_t* own : {u"toolTip", u"contextMenu"})
        if (top(own))
            faults.push_back(Narrow(StringW(own)) + ": the editor's controls take the application skin's");
    return faults;
}

Faults CheckNamedColors(const Json& editorSkin, const Json& application)
{
    Faults faults;
    for (const auto& [where, document] : {std::pair{"the application's", &application}, {"the editor's", &editorSkin}})
    {
        // A file that did not read is the name check's fault.
        const Json colorizers = document->is_object() ? document->value("colorizers", Json::array()) : Json::array();
        // Anything but an array in this section is treated as empty, and entries that are no
        // objects are passed over, since reading a key from them would throw.
        for (const Json& record : colorizers.is_array() ? colorizers : Json::array())
        {
            if (!record.is_object())
                continue;
            const std::string name = record.value("name", std::string());
            // Colorizers whose name is not in the list are left alone, and a named colour that a
            // document does not hold is no fault here.
            for (const LColorizerColorSelectorPanel::NamedColor& named : LColorizerColorSelectorPanel::NamedColors())
            {
                if (name != Narrow(StringW(named.name)))
                    continue;
                // "#RRGGBBAA", solid.
                char expected[10];
                // The value holds alpha in its top byte, while the text has it last: 0xFF102030
                // becomes "#102030FF".
                std::snprintf(expected, sizeof expected, "#%06X%02X", named.argb & 0xFFFFFF, named.argb >> 24);
                std::string color = record.value("color", std::string());
                // The expected text is written in capitals, so the document's is brought to them
                // before comparing and "#a0b0c0ff" equals "#A0B0C0FF". The cast matters because
                // toupper is undefined for negative values.
                for (char& c : color)
                    c = char(std::toupper(static_cast<unsigned char>(c)));
                // The type counts as well: a colorizer with the right colour that is not "solid"
                // is reported.
                const bool same = record.value("type", std::string()) == "solid" && color == expected;
                if (!same)
                    faults.push_back(std::string("colorizers \"") + name + "\" of " + where +
                                     " skin: another value than the named colour's");
            }
        }
    }
    return faults;
}

// Pairs each create function with the contract of what it makes. CheckContracts finds a record's
// contract by comparing function addresses, so the function named here must be the one the factory
// has for the control type; another one would leave the contract unmatched, which is reported as a
// class no record has.
void RegisterEditorContracts()
{
    // The colour panels.
    RegisterSkinContract(&LControl::CreateBound<LColorizerColorSelectorPanel>,
                         LColorizerColorSelectorPanel::Contract());
    RegisterSkinContract(&LControl::CreateBound<LColorizerEditPanel>, LColorizerEditPanel::Contract());
    // The child, string-table and create-parameter panel, by the mode each type's skins are for.
    RegisterSkinContract(&LControlEditStringPropertyPanel::CreateChildViewPanel,
                         LControlEditStringPropertyPanel::ChildContract());
    RegisterSkinContract(&LControlEditStringPropertyPanel::CreateStringEditPanel,
                         LControlEditStringPropertyPanel::StringTableContract());
    // The three functions belong to one class but stand with three contracts, so the function and
    // not the class decides what a skin has to hold.
    RegisterSkinContract(&LControlEditStringPropertyPanel::CreateCreateParamsEditPanel,
                         LControlEditStringPropertyPanel::CreateParamContract());
    // The part panels.
    RegisterSkinContract(&LControl::CreateBound<LPartEditPanel>, LPartEditPanel::Contract());
    RegisterSkinContract(&LControl::CreateBound<LNonClientListEditPanel>, LNonClientListEditPanel::Contract());
    // The look panel.
    RegisterSkinContract(&LControl::CreateBound<LLookEditPanel>, LLookEditPanel::Contract());
    // The application editor's panels.
    RegisterSkinContract(&LControl::CreateBound<LAppSkinsPanel>, LAppSkinsPanel::Contract());
    RegisterSkinContract(&LControl::CreateBound<LAppChildrenPanel>, LAppChildrenPanel::Contract());
    // The control edit dialog.
    RegisterSkinContract(&LControl::CreateBound<LControlEditDlg>, LControlEditDlg::Contract());
    // The look list dialog.
    RegisterSkinContract(&LControl::CreateBound<LEditLookListDlg>, LEditLookListDlg::Contract());
    // The layout panels.
    RegisterSkinContract(&LControl::CreateBound<LFontSelectionPanel>, LFontSelectionPanel::Contract());
    RegisterSkinContract(&LSizeOrPositionPanel::CreatePositionPanel, LSizeOrPositionPanel::PositionContract());
    // Again one class with two contracts: a skin for sizes is not asked for the parts of one for
    // positions.
    RegisterSkinContract(&LSizeOrPositionPanel::CreateSizePanel, LSizeOrPositionPanel::SizeContract());
    // The small modal dialogs.
    RegisterSkinContract(&LControl::CreateBound<LAddEditAppSkinDlg>, LAddEditAppSkinDlg::Contract());
    RegisterSkinContract(&LControl::CreateBound<LRenameSkinDlg>, LRenameSkinDlg::Contract());
    RegisterSkinContract(&LControl::CreateBound<LAddEditControlDlg>, LAddEditControlDlg::Contract());
    RegisterSkinContract(&LControl::CreateBound<LAddEditStringTableEntryDlg>, LAddEditStringTableEntryDlg::Contract());
    RegisterSkinContract(&LControl::CreateBound<LAddEditCreateParamEntryDlg>, LAddEditCreateParamEntryDlg::Contract());
    // The application editor.
    RegisterSkinContract(&LControl::CreateBound<LAppEditDlg>, LAppEditDlg::Contract());
}

// Walks the plain editor skin at every depth and holds each record against the contracts
// registered for its create function, then reports the contracts that met no record.
Faults CheckContracts(LControlFactory& factory)
{
    Faults faults;
    // Has to come before the registered contracts are read, both for gathering the classes and for
    // matching the records.
    RegisterEditorContracts();
    const RCPtr<LApplicationDescriptor>& application = factory.GetApplicationDescriptor();
    RCPtr<LAppSkin> skin =
        application ? application->FindSkin(AppSkinName(kSkinEditorSkinName, StringArrayT())) : RCPtr<LAppSkin>();
    // Without the skin there is nothing to walk, and this single fault is returned instead of one
    // for each contract.
    if (!skin)
        return {"no skin \"Framework.Skinning\" to check the contracts on"};
    // A contract whose class no record has would pass unchecked, and the editor could not make
    // the class from its skin.
    std::set<const SkinContract*> used;
    // Gathered from every contract before anything is made, so that making one part can answer for
    // the records below it whichever contract asks for them later.
    std::set<MadeClasses::IsOfClass> classes;
    for (const RegisteredSkinContract& entry : RegisteredSkinContracts())
        for (const SkinPart& part : entry.contract->parts)
            classes.insert(part.isOfClass);
    // Shared by all records of the walk and gone when the check returns, so a later check makes
    // its controls anew.
    MadeClasses madeClasses(std::move(classes));
    const RCPtrArray<LControlDescriptor>& records = skin->GetControlDescriptors();
    for (uint32_t i = 0; i < records.GetCount(); ++i)
    {
        const RCPtr<LControlDescriptor>& top = *records.GetAt(i);
        if (!top)
            continue;
        // A panel lying inside a dialog is held against its own contract here, besides the parts
        // the dialog's contract asks of it.
        ForEachRecord(top, Narrow(top->GetControlName()),
                      [&](const RCPtr<LControlDescriptor>& record, const std::string& where) {
                          ControlCreateFunction create = nullptr;
                          try
                          {
                              // A type the factory does not know shows as an exception. It is
                              // reported for this record, and since the return leaves just the
                              // visitor, the walk goes on with the records below.
                              factory.GetControlCreateFunction(record->GetClassName(), create);
                          }
                          catch (const std::exception&)
                          {
                              faults.push_back(where + ": no control type \"" + Narrow(record->GetClassName()) + "\"");
                              return;
                          }
                          // The loop does not stop at a match, so two contracts registered for one
                          // create function are both checked.
                          for (const RegisteredSkinContract& entry : RegisteredSkinContracts())
                              if (entry.create == create)
                              {
                                  used.insert(entry.contract);
                                  CheckContract(factory, madeClasses, record, where, *entry.contract, faults);
                              }
                      });
    }
    // Can be judged only after the whole walk, since a class may have its single record deep
    // inside the last dialog.
    for (const RegisteredSkinContract& entry : RegisteredSkinContracts())
        if (!used.count(entry.contract))
            faults.push_back(entry.contract->className + ": no record of the skin is of its class");
    return faults;
}

// Gives null when the file cannot be read, which CheckNames turns into a fault.
Json ReadEditorSkin(const std::string& skinFolder)
{
    return ReadJson(skinFolder + "/SharedComponents/Skins/Framework.Skinning.appskin");
}

Json ReadApplication(const std::string& skinFolder)
{
    return ReadJson(skinFolder + "/AppSkins/Application.dsc");
}

// Changes the document in memory for every control whose `key` holds `value`, taking out the first
// sub-control named `part` in each. A control without such a part stays as it is, but one that
// lacks the key, or "subControls" when it matches, makes at() throw.
void RemoveControlSkinPart(Json& editorSkin, const char* key, const std::string& value, const std::string& part)
{
    for (Json& control : editorSkin.at("controls"))
    {
        if (control.at(key) != value)
            continue;
        Json& parts = control.at("subControls");
        for (auto at = parts.begin(); at != parts.end(); ++at)
            if (at->at("name") == part)
            {
                // Erasing invalidates the iterator, so the loop has to be left at once and must
                // not step on.
                parts.erase(at);
                break;
            }
    }
}

// Reads, edits and writes back in place. Unlike ReadJson, the parse here throws on malformed text,
// and as that happens before the file is opened for writing, the file then stays untouched, as it
// does when `edit` throws.
void EditJsonFile(const std::string& file, const std::function<void(Json&)>& edit)
{
    Json json = Json::parse(std::ifstream(file));
    edit(json);
    // The stream that read the file is gone by now, and this one closes at the end of the
    // statement, so the whole text is in place for whoever loads the file next. The indent is one
    // tab a level.
    std::ofstream(file) << json.dump(1, '\t');
}

Faults CheckAll(LControlFactory& factory, const std::string& skinFolder)
{
    const Json editorSkin = ReadEditorSkin(skinFolder);
    const Json application = ReadApplication(skinFolder);
    // The name check comes first because it is the one that reports a document that could not be
    // read; the colour check passes over such a document without a word.
    Faults faults = CheckNames(editorSkin, application);
    for (const std::string& fault : CheckNamedColors(editorSkin, application))
        faults.push_back(fault);
    // CheckDialogs takes the description by reference and so needs one to exist. When there is
    // none, CheckContracts still reports that the skin is missing.
    if (factory.GetApplicationDescriptor())
        for (const std::string& fault : CheckDialogs(*factory.GetApplicationDescriptor()))
            faults.push_back(fault);
    for (const std::string& fault : CheckContracts(factory))
        faults.push_back(fault);
    return faults;
}
}
