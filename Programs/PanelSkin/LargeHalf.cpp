/*
 * Rebuilds the doubled half of a skin description from its standard half and saves the result over
 * the same file. WriteLargeHalf parses the file, lets Twins derive a new document, loads that
 * document through the skin model and only then saves it. Twins first collects the names of the
 * parts that get a twin, since the later steps need them to decide which references take the
 * suffix. Old twins are dropped before new ones are made, so a second run doesn't pile up
 * suffixes.
 */
#include "Programs/PanelSkin/LargeHalf.h"

#include "ZIZizuzorir/ControlBase/JsonSkinReader.h"
#include "ZIZizuzorir/ControlBase/JsonSkinStore.h"
#include "ZIZizuzorir/ControlBase/JsonSkinWriter.h"
#include "ZIZizuzorir/ControlBase/SkinFileRead.h"

#include <set>
#include <vector>

namespace PanelSkin
{
using VX::JsonSkin::Json;

namespace
{
const std::string kTwin = ".2x";

// A name that is nothing but the suffix is no twin, as no standard name would remain.
bool IsTwin(const std::string& name)
{
    return name.size() > kTwin.size() && name.compare(name.size() - kTwin.size(), kTwin.size(), kTwin) == 0;
}

// A missing key stays missing, and a whole number stays whole: 12 becomes 24, and 1.5 becomes 3.0.
void Double(Json& record, const char* key)
{
    if (record.contains(key))
        record[key] = record[key].is_number_integer() ? Json(record[key].get<int64_t>() * 2)
                                                      : Json(record[key].get<double>() * 2);
}

class Twins
{
public:
    explicit Twins(const Json& document)
    {
        // Parts without an image get no twin and are shared by both halves. Twins from an earlier
        // run are passed over.
        for (const Json& part : document.at("parts"))
            if (part.contains("imageFile") && !IsTwin(part.at("name")))
                mTwinnedParts.insert(part.at("name").get<std::string>());
    }

    // The document with its twins made anew from the records that are none.
    Json Document(const Json& standard) const
    {
        Json document = standard;
        Twin(document, "parts", [this](Json& part) { return Part(part); });
        Twin(document, "nonClientLists", [this](Json& list) { return NonClientList(list); });
        Twin(document, "looks", [this](Json& look) { return Look(look); });
        Twin(document, "controls", [this](Json& control) { return ControlSkin(control); });
        Json& skins = document.at("skins");
        // Everything after the first skin goes, and the Large one is made from a copy of the
        // first, so hand edits to the second skin don't last.
        skins.erase(skins.begin() + 1, skins.end());
        Json large = skins[0];
        large["name"] = "Large";
        Double(large["font"], "size");
        SubControls(large);
        skins.push_back(large);
        return document;
    }

private:
    // Drops the section's twins and adds one for each record the function accepts.
    template <typename MakeTwin>
    static void Twin(Json& document, const char* section, MakeTwin makeTwin)
    {
        // Control records are known by "skin" instead of "name". The twins follow all the kept
        // records in the same order: a, b, a.2x gives a, b, a.2x, b.2x.
        Json records = Json::array();
        for (const Json& record : document.at(section))
            if (!IsTwin(record.at(record.contains("name") ? "name" : "skin")))
                records.push_back(record);
        Json twins = Json::array();
        // Taken by value, because makeTwin rewrites the record it gets and the original must stay
        // as it is.
        for (Json record : records)
            if (makeTwin(record))
                twins.push_back(record);
        records.insert(records.end(), twins.begin(), twins.end());
        document[section] = records;
    }

    // The suffix is added only where a twin exists; a reference to a shared part keeps its name,
    // or it would point at nothing.
    std::string PartName(const std::string& name) const { return mTwinnedParts.count(name) ? name + kTwin : name; }

    // False for a part without an image, which makes Twin leave it out. "led.png" becomes
    // "led_2x.png", and the location within the image doubles along with the size.
    bool Part(Json& part) const
    {
        if (!mTwinnedParts.count(part.at("name")))
            return false;
        part["name"] = part["name"].get<std::string>() + kTwin;
        for (const char* key : {"width", "height", "imageLocX", "imageLocY"})
            Double(part, key);
        std::string file = part.at("imageFile");
        part["imageFile"] = file.substr(0, file.rfind(".png")) + "_2x.png";
        return true;
    }

    void Docked(Json& docked) const
    {
        docked["name"] = PartName(docked.at("name"));
        for (const char* key : {"offsetLeft", "offsetTop", "offsetRight", "offsetBottom", "width", "height"})
            Double(docked, key);
    }

    // Every list gets a twin, even one whose parts are all shared, because the doubled offsets
    // differ. Look can therefore add the suffix to a list's name without a lookup.
    bool NonClientList(Json& list) const
    {
        list["name"] = list["name"].get<std::string>() + kTwin;
        for (Json& docked : list.at("parts"))
            Docked(docked);
        return true;
    }

    bool Look(Json& look) const
    {
        look["name"] = look["name"].get<std::string>() + kTwin;
        if (look.contains("clientPart"))
            Docked(look["clientPart"]);
        if (look.contains("nonClientList"))
            look["nonClientList"] = look["nonClientList"].get<std::string>() + kTwin;
        if (look.contains("text"))
        {
            Json& text = look["text"];
            // Each of these is an array, so every element is doubled, not the key as a whole.
            for (const char* key : {"xAbsOffset", "yAbsOffset"})
                for (Json& offset : text.at(key))
                    offset = offset.get<int64_t>() * 2;
            text["part"] = PartName(text.at("part"));
        }
        return true;
    }

    bool ControlSkin(Json& control) const
    {
        control["skin"] = control["skin"].get<std::string>() + kTwin;
        // Only an entry that names a look by a string is redirected to its twin; an entry of
        // another kind is kept unchanged.
        for (Json& look : control.at("lookList"))
            if (look.is_string())
                look = look.get<std::string>() + kTwin;
        SubControls(control);
        return true;
    }

    // Serves the control twins and the Large skin alike, as both may own sub-controls. The suffix
    // needs no lookup, since each control skin has a twin.
    static void SubControls(Json& owner)
    {
        if (!owner.contains("subControls"))
            return;
        for (Json& sub : owner["subControls"])
        {
            if (sub.contains("skin"))
                sub["skin"] = sub["skin"].get<std::string>() + kTwin;
            if (!sub.contains("layout"))
                continue;
            // Only absOffset doubles; whatever else a placement record holds is carried over
            // unchanged.
            for (const char* axis : {"xPlacement", "yPlacement"})
                for (const char* record : {"position", "size", "minSize", "maxSize"})
                    Double(sub["layout"][axis][record], "absOffset");
        }
    }

    std::set<std::string> mTwinnedParts;
};
}

std::string WriteLargeHalf(const std::string& skinFolder)
{
    const std::string path = skinFolder + "/AppSkins/Application.dsc";
    // Read as the skin readers read a skin file: only a regular file of a skin's size, parsed
    // within the readers' bounds of nesting and keys, without recursing.
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!VX::SkinFiles::ReadDocument(VX::StringW(path.c_str()), u"VXJSON", bytes, reason))
        return "cannot read " + path + ": " + reason;
    // A missing key or a value of the wrong type throws in ParseDocument or Twins, and the handler
    // turns that into the returned text. Nothing has been saved by then.
    try
    {
        const Json standard = VX::JsonSkin::ParseDocument(bytes);
        const std::string text = Twins(standard).Document(standard).dump(1, '\t');
        // Through the skin model, so that the file takes the writer's form and holds only what
        // loads.
        VX::RCPtr<VX::LApplicationDescriptor> application;
        std::string error;
        const VX::StringW root(skinFolder.c_str());
        // Loaded before it is saved, so a description the model rejects leaves the file on disk
        // untouched. Results below zero are failures.
        if (VX::JsonSkinReader::ReadApplicationDescriptor(application, std::vector<uint8_t>(text.begin(), text.end()),
                                                          root, &error) < 0)
            return "the description with its Large half does not load: " + error;
        if (VX::JsonSkinWriter::SaveApplicationFiles(application, root, VX::JsonSkinStore::ApplicationDescriptionName(),
                                                     true) < 0)
            return "cannot write " + path;
        return "";
    }
    catch (const std::exception& error)
    {
        return path + ": " + VX::JsonSkin::ErrorText(error);
    }
}
}
