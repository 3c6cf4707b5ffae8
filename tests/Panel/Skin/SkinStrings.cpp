/*
 * Checks the string tables of the first two skins in two directions: an entry that exists must
 * have an English text, and an id in kTableIds must exist in its table. For each skin CheckSkin
 * goes over the texts, then the ids, then the support address, adding to one shared list without
 * stopping at a fault.
 */
#include "tests/Panel/Skin/SkinTree.h"

#include "ZIZizuzorir/Application/StringTable.h"

namespace PanelSkinChecks
{
namespace
{
// The ids the program reads, by the table it reads them from: the skin's own ("") or a control's.
struct TableIds
{
    const char* control;
    std::vector<const char*> ids;
};

const TableIds kTableIds[] = {
    {"",
     {"STREAMING_STATUS_STREAMING", "STREAMING_STATUS_NOT_STREAMING", "SAMPLE_RATE_LABEL_STREAMING",
      "SAMPLE_RATE_LABEL_NOT_STREAMING", "ATTACHED_STATE_ATTACHED", "ATTACHED_STATE_NOT_ATTACHED", "URL_SUPPORT"}},
    {"mainControl",
     {"LABEL", "HARDWARE_CONFIG_ERROR_TITLE", "HARDWARE_CONFIG_ERROR_MESSAGE", "REGISTRY_STORE_ERROR_MESSAGE"}},
    {"mainControl/viewDevice/panelDriverStandardProperties",
     {"CLOCK_SOURCE_INTERNAL", "CLOCK_SOURCE_SPDIF", "CLOCK_SOURCE_WORDCLOCK", "CLOCK_SOURCE_ADAT",
      "CLOCK_SOURCE_AES"}},
    {"mainControl/viewDevice/panelDriverStandardProperties/panelSampleRate",
     {"SAMPLE_RATE_NOT_SUPPORTED_TITLE", "SAMPLE_RATE_NOT_SUPPORTED_MESSAGE_SEGMENT_1",
      "SAMPLE_RATE_NOT_SUPPORTED_MESSAGE_SEGMENT_2"}},
};

// A missing table is no fault here; the ids that must exist are looked for separately in
// CheckSkin.
void CheckEnglish(const std::string& table, const VX::LStringTable* strings, Faults& faults)
{
    if (!strings)
        return;
    for (const auto& [id, entry] : strings->entries)
        if (!entry.texts.count(VX::kLcidEnglish))
            faults.push_back(table + " string " + Narrow(id) + " has no English text");
}

void CheckSkin(const VX::LAppSkin& skin, Faults& faults)
{
    const std::string where = Where(skin);
    CheckEnglish(where + "the skin's", skin.GetStringTable().Get(), faults);
    ForEachControl(skin, [&](const std::string& path, const VX::LControlDescriptor& control) {
        CheckEnglish(where + path + "'s", control.mStringTable.Get(), faults);
    });
    for (const TableIds& table : kTableIds)
    {
        const std::string owner = *table.control ? where + table.control + "'s" : where + "the skin's";
        const VX::LControlDescriptor* control = *table.control ? FindControl(skin, table.control) : nullptr;
        // A control that is not found ends as a null table, so it shows up as one fault for each
        // of its ids.
        const VX::LStringTable* strings =
            *table.control ? (control ? control->mStringTable.Get() : nullptr) : skin.GetStringTable().Get();
        for (const char* id : table.ids)
            if (!strings || !strings->entries.count(VX::StringW(id)))
                faults.push_back(owner + " table lacks " + id);
    }
    VX::StringW url;
    if (skin.GetStringTable() && skin.GetStringTable()->GetString(u"URL_SUPPORT", url) &&
        Narrow(url).rfind("https://", 0) != 0 && Narrow(url).rfind("http://", 0) != 0)
        faults.push_back(where + "URL_SUPPORT is no http or https address: " + Narrow(url));
}
}

Faults CheckStrings(const VX::LApplicationDescriptor& application)
{
    Faults faults;
    for (const VX::LAppSkin* skin : FirstTwoSkins(application, faults))
        CheckSkin(*skin, faults);
    return faults;
}
}
