/*
 * Checks that a skin holds the controls expected at fixed paths, with the right class, and that
 * each control has a number of looks that fits its type. Three tables carry the expectations: full
 * paths, children that a framework type needs wherever it appears, and look counts. CheckSkin runs
 * the path table first, then makes one pass over the control tree for everything else. All
 * findings go as text into one list shared by both skins, and an empty list means nothing was
 * found.
 */
#include "tests/Panel/Skin/SkinTree.h"

#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"

#include <iterator>
#include <set>

namespace PanelSkinChecks
{
namespace
{
// clang-format off
const LookedUp kLookedUp[] = {
    {"mainControl",                                                           "ControlPanel.MainControl"},
    {"toolTip",                                                               "Framework.ToolTip"},
    {"contextMenu",                                                           "Framework.PopupMenu"},
    {"mainControl/viewDevice",                                                "ControlPanel.View.Device"},
    {"mainControl/viewDevice/panelDriverStandardProperties",                  "ControlPanel.Panel.DriverStandardProperties"},
    {"mainControl/viewDevice/labelProductName",                               "Framework.Label"},
    {"mainControl/viewDevice/labelStreamingStatus|buttonStreamingStatus",     nullptr},
    {"mainControl/viewDevice/labelAttachedState|buttonHardwareAttachedState", nullptr},
    {"mainControl/viewDevice/labelVersionNumber",                             "Framework.Label"},
    {"mainControl/viewDevice/buttonSupport",                                  "Framework.Button"},
    {"mainControl/viewDevice/panelDriverStandardProperties/comboBoxClockSource",        "Framework.ComboBox"},
    {"mainControl/viewDevice/panelDriverStandardProperties/panelSampleRate",            "ControlPanel.Panel.SampleRate"},
    {"mainControl/viewDevice/panelDriverStandardProperties/panelBufferSize",            "ControlPanel.Panel.BufferSize"},
    {"mainControl/viewDevice/panelDriverStandardProperties/labelBufferInfo",            "Framework.Label"},
    {"mainControl/viewDevice/panelDriverStandardProperties/labelClockExternalAbsent",   "Framework.Label"},
    {"mainControl/viewDevice/panelDriverStandardProperties/labelClockRateMismatch",     "Framework.Label"},
    {"mainControl/viewDevice/panelDriverStandardProperties/labelInputLatencyLabel",     "Framework.Label"},
    {"mainControl/viewDevice/panelDriverStandardProperties/labelInputLatency",          "Framework.Label"},
    {"mainControl/viewDevice/panelDriverStandardProperties/labelOutputLatencyLabel",    "Framework.Label"},
    {"mainControl/viewDevice/panelDriverStandardProperties/labelOutputLatency",         "Framework.Label"},
    {"mainControl/viewDevice/panelDriverStandardProperties/labelRoundTripLatencyLabel", "Framework.Label"},
    {"mainControl/viewDevice/panelDriverStandardProperties/labelRoundTripLatency",      "Framework.Label"},
    {"mainControl/viewDevice/panelDriverStandardProperties/panelSampleRate/comboBoxSampleRate", "Framework.ComboBox"},
    {"mainControl/viewDevice/panelDriverStandardProperties/panelBufferSize/comboBoxBuffer",      "Framework.ComboBox"},
    {"mainControl/viewDevice/panelDriverStandardProperties/panelBufferSize/labelBufferSize",     "Framework.Label"},
    {"mainControl/viewDevice/panelDriverStandardProperties/panelBufferSize/labelBufferSizePow2", "Framework.Label"},
    {"mainControl/viewDevice/panelDriverStandardProperties/panelBufferSize/labelValue",          "Framework.Label"},
    {"mainControl/viewDevice/panelDriverStandardProperties/panelBufferSize/buttonDec",           "Framework.Button"},
    {"mainControl/viewDevice/panelDriverStandardProperties/panelBufferSize/buttonInc",           "Framework.Button"},
    {"mainControl/viewDevice/panelDriverStandardProperties/panelBufferSize/slider",              "Framework.Slider"},
};

// The child parts a framework control finds among its own children, wherever it is used.
struct ChildPart
{
    const char* ownerType;
    const char* name;
    // Null accepts any class, so only the child's presence is checked, as for a scroll bar's
    // channel.
    const char* type;
};

const ChildPart kChildParts[] = {
    {"Framework.ComboBox",      "listBox",      "Framework.ListBox"},
    {"Framework.ListBox",       "templateItem", "Framework.ListBoxItem"},
    {"Framework.ScrollBar",     "channel",      nullptr},
    {"Framework.ScrollChannel", "thumb",        "Framework.Button"},
    {"Framework.Slider",        "thumbStart",   "Framework.Button"},
    {"Framework.Slider",        "thumbEnd",     nullptr},
    {"Framework.PopupMenu",     "templateItem", "Framework.MenuItem"},
    {"Framework.MenuItem",      "checkBox",     "Framework.Button"},
    {"Framework.MenuItem",      "hotKeyLabel",  "Framework.Label"},
};

// How many looks each control type reads from its list (at least, at most); every other type
// shows its first look only.
struct LookCount
{
    const char* type;
    uint32_t least;
    // Inclusive, like least; UINT32_MAX stands for no upper limit.
    uint32_t most;
};

const LookCount kLookCounts[] = {
    {"Framework.Button",        14, 14},
    {"Framework.ComboBox",       7,  7},
    {"Framework.ListBoxItem",   14, 14},
    {"Framework.MenuItem",      14, 14},
    {"Framework.ListBox",        1,  3},
    {"Framework.Slider",         3,  3},
    {"Framework.ScrollChannel",  2,  2},
    {"Framework.Label",          1, UINT32_MAX},
};
// clang-format on

// The controls drawn after everything else, over their neighbours.
const std::set<std::string> kDrawnOnTop = {"listBox", "toolTip", "contextMenu"};

// Adds at most one fault: a missing control, or one of the wrong class when type is given. The
// skin's prefix in where starts the line, as in Standard:
// mainControl/viewDevice/labelVersionNumber is missing.
void CheckType(const std::string& where, const std::string& path, const VX::LControlDescriptor* control,
               const char* type, Faults& faults)
{
    if (!control)
        faults.push_back(where + path + " is missing");
    else if (type && Narrow(control->GetClassName()) != type)
        faults.push_back(where + path + " is a " + Narrow(control->GetClassName()) + ", not a " + type);
}

// A control without a skin or look list counts as 0 looks, which is below every minimum in use and
// so gets reported.
uint32_t LookCountOf(const VX::LControlDescriptor& control)
{
    const VX::LSkinDescriptor* skin = control.GetSkinDescriptor().Get();
    return skin && skin->GetLookDescriptors() ? skin->GetLookDescriptors()->GetCount() : 0;
}

// Takes the range from kLookCounts and falls back to exactly one look for an unlisted type. A
// Framework.ComboBox with 6 looks lies outside its range of 7 to 7 and is reported.
void CheckLookCount(const std::string& what, const std::string& type, uint32_t looks, Faults& faults)
{
    LookCount count{nullptr, 1, 1};
    for (const LookCount& listed : kLookCounts)
        if (type == listed.type)
            count = listed;
    if (looks >= count.least && looks <= count.most)
        return;
    // The wording follows the range: 14 for a button, 1 to 3 for a list box, 1 or more for a
    // label.
    std::string wanted = std::to_string(count.least);
    if (count.most == UINT32_MAX)
        wanted += " or more";
    else if (count.most != count.least)
        wanted += " to " + std::to_string(count.most);
    faults.push_back(what + " has " + std::to_string(looks) + " looks, not " + wanted);
}

// The label count and the set of skins already counted are local, so they start afresh for each
// skin and the two are judged apart.
void CheckSkin(const VX::LAppSkin& skin, Faults& faults)
{
    const std::string where = Where(skin);
    // The rows whose path joins two names with | have a null type, so no class is checked for
    // them.
    for (const LookedUp& lookedUp : kLookedUp)
        CheckType(where, lookedUp.path, FindControl(skin, lookedUp.path), lookedUp.type, faults);
    int sampleRateLabels = 0;
    std::set<std::string> countedSkins;
    ForEachControl(skin, [&](const std::string& path, const VX::LControlDescriptor& control) {
        const std::string type = Narrow(control.GetClassName());
        const std::string name = Narrow(control.GetControlName());
        // rfind with position 0 matches only at the start of the path, so the label may sit at any
        // depth below the view but not elsewhere in the skin.
        if (name == "labelSampleRate" && path.rfind("mainControl/viewDevice/", 0) == 0)
            ++sampleRateLabels;
        // Every control of an owner type is checked, so each combo box needs its own listBox. The
        // loop goes on after a match because a type can own two parts, as the slider does.
        for (const ChildPart& part : kChildParts)
            if (type == part.ownerType)
                CheckType(where, path + "/" + part.name, FindChild(control, part.name), part.type, faults);
        // The key pairs class and skin name, as in Framework.ComboBox Main, so a skin used by many
        // controls is counted and reported once, under the path where it was first met.
        const std::string skinKey = type + " " + SkinName(control);
        if (countedSkins.insert(skinKey).second)
            CheckLookCount(where + path + " (" + skinKey + ")", type, LookCountOf(control), faults);
        // A control without a layout is skipped, and that test must come before its fields are
        // read. With one, it needs mClip off and a z-order of at least 1; 0 is already reported.
        if (kDrawnOnTop.count(name) && control.mLayout && (control.mLayout->mClip || control.mLayout->mZOrder <= 0))
            faults.push_back(where + path + " is clipped to its parent or not above it (z-order " +
                             std::to_string(control.mLayout->mZOrder) + ")");
    });
    // The label is counted over the whole tree, so the total can be judged only after the pass;
    // none at all is a fault just as two are.
    if (sampleRateLabels != 1)
        faults.push_back(where + std::to_string(sampleRateLabels) +
                         " controls are named labelSampleRate below mainControl/viewDevice, not exactly one");
}
}

// Returns a copy of the table, which is itself visible in this file only.
std::vector<LookedUp> LookedUpNames()
{
    return {std::begin(kLookedUp), std::end(kLookedUp)};
}

Faults CheckLookedUpNames(const VX::LApplicationDescriptor& application)
{
    Faults faults;
    for (const VX::LAppSkin* skin : FirstTwoSkins(application, faults))
        CheckSkin(*skin, faults);
    return faults;
}
}
