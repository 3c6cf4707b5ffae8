/*
 * Loads a skin description through the control factory and prints it as indented text lines, one
 * for each item. A Writer walks the application, its skins and their controls, and on the way
 * collects the looks they use by name. Resources then follows those looks to non-client lists,
 * visual parts and colorizers, so it has to run after the walk. DumpSkinSource does this for a
 * source on disk and adds the images and the shared resources; DumpApplicationDescriptor does it
 * for a descriptor already in memory.
 */
#include "Programs/SkinTool/SkinDump.h"

#include "Programs/SkinTool/QuotedText.h"
#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/ControlBase/SkinTreeWalk.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <ostream>
#include <sstream>
#include <vector>

namespace SkinTool
{
using namespace VX;

namespace
{
// The number as "%g" writes it, with as many more digits as it takes to read back as the same
// value: two values apart only past the sixth digit dump apart. A negative zero is the zero it
// equals (a save writes no value for it where zero is the default).
template <class T>
std::string Number(T value)
{
    // Negative zero compares equal to 0 and so ends here too, without its sign.
    if (value == 0)
        return "0";
    char text[40];
    // The float 16777216 gives 1.67772e+07 at six digits and 1.677722e+07 at seven, which both
    // read back as other values; at eight it gives 16777216 and stops. A NaN equals nothing, so
    // the max_digits10 bound is what ends the loop for it.
    for (int precision = 6;; ++precision)
    {
        std::snprintf(text, sizeof text, "%.*g", precision, double(value));
        if (precision >= std::numeric_limits<T>::max_digits10 || static_cast<T>(std::strtod(text, nullptr)) == value)
            return text;
    }
}

// Sorting a copy makes the order of the lines independent of the order in which the factory lists
// its names.
std::vector<StringW> Sorted(const StringArrayT& names)
{
    std::vector<StringW> sorted;
    for (uint32_t i = 0; i < names.GetCount(); ++i)
        sorted.push_back(*names.GetAt(i));
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

std::string Color(const ColorRGBA& color)
{
    // Components are clamped to 0..1 before scaling, so each one fits two hexadecimal digits: 0.5
    // gives 127.5, rounded to 128 and written 80, and 1.7 gives FF.
    auto byte = [](float component) {
        return static_cast<unsigned>(std::lround(std::fmin(std::fmax(component, 0.0f), 1.0f) * 255));
    };
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", byte(color.red), byte(color.green), byte(color.blue),
                  byte(color.alpha));
    return text;
}

// The path relative to the folder `rootPrefix` (ending in "/") when it lies below it.
std::string BelowRoot(std::string path, const std::string& rootPrefix)
{
    if (path.compare(0, rootPrefix.size(), rootPrefix) == 0)
        path.erase(0, rootPrefix.size());
    return path;
}

// Writes the lines as they are made: a description may expand to many controls, whose text
// is never held whole.
class Writer
{
public:
    // `heading`, when given, is written before the first line, if any.
    Writer(const StringW& rootFolder, std::ostream& out, const char* heading = "")
        : mRootPrefix(rootFolder.ToNarrow().GetString()), mOut(out), mHeading(heading)
    {
        // The separator stops a root "/a/skin" from matching a file in "/a/skins".
        mRootPrefix += "/";
    }

    // Each line the Writer produces goes through here, which is what lets the heading wait for the
    // first one. A depth of 3 indents by six spaces.
    void Line(int depth, const std::string& text)
    {
        if (mHeading && *mHeading)
            mOut << mHeading << '\n';
        // Cleared after the first line, so that the heading appears once.
        mHeading = nullptr;
        mOut << std::string(size_t(depth) * 2, ' ') << text << '\n';
    }

    // The text in quotes, escaped (QuotedText): texts and names exactly as they are.
    static std::string Quote(const StringW& text) { return QuotedText(text.ToNarrow().GetString()); }

    // A path in quotes, relative to the root when it lies below it.
    std::string QuotePath(const StringW& path) const
    {
        return QuotedText(BelowRoot(path.ToNarrow().GetString(), mRootPrefix));
    }

    // Writes the application's own lines, then each skin with its controls, and the resources
    // last, because the skins' controls fill the map of looks that Resources starts from.
    void Application(const LApplicationDescriptor& application, int32_t storageKind)
    {
        Line(0, "storage kind " + std::to_string(storageKind));
        Line(0, "application " + Quote(application.GetName()));
        // The word is written even when the application has no locales.
        std::string locales = "locales";
        for (uint32_t i = 0; i < application.GetLocales().GetCount(); ++i)
            locales += " " + std::to_string(*application.GetLocales().GetAt(i));
        Line(0, locales);
        const RCPtrArray<LAppSkin>& skins = application.GetSkins();
        for (uint32_t i = 0; i < skins.GetCount(); ++i)
            Skin(**skins.GetAt(i));
        Resources();
    }

    // The shared looks, non-client lists and visual parts the factory reads from the skin source
    // tree, each under its file's name, with what they are made of.
    void SharedResources(LControlFactory& factory)
    {
        for (const StringW& name : Sorted(LControlFactory::GetLookNames()))
        {
            if (RCPtr<LLookDescriptor> look = factory.GetLookDescriptor(name))
                mLooks.emplace(name, look->mBase);
            else
                Line(0, "look " + Quote(name) + " unreadable");
        }
        for (const StringW& name : Sorted(LControlFactory::GetNonClientListNames()))
        {
            if (RCPtr<LNonClientList> list = factory.GetNonClientList(name))
                mNonClientLists.emplace(name, list);
            else
                Line(0, "nonclient " + Quote(name) + " unreadable");
        }
        for (const StringW& name : Sorted(LControlFactory::GetVisualPartNames()))
        {
            if (RCPtr<LVisualPartDescriptor> part = factory.GetVisualPartDescriptor(name))
                mParts.emplace(name, part);
            else
                Line(0, "part " + Quote(name) + " unreadable");
        }
        Resources();
    }

private:
    void Skin(const LAppSkin& skin)
    {
        std::string line = "skin " + Quote(skin.GetName().mName) + " suffixes";
        for (uint32_t i = 0; i < skin.GetName().mSuffixes.GetCount(); ++i)
            line += " " + Quote(*skin.GetName().mSuffixes.GetAt(i));
        Line(0, line);
        if (skin.GetFont())
            Font(1, "font", *skin.GetFont());
        // A skin without a string table passes null here, and Strings then writes nothing.
        Strings(1, skin.GetStringTable().Get());
        const RCPtrArray<LControlDescriptor>& controls = skin.GetControlDescriptors();
        for (uint32_t i = 0; i < controls.GetCount(); ++i)
            Control(1, **controls.GetAt(i));
    }

    void Font(int depth, const std::string& label, const LFontDescriptor& font)
    {
        Line(depth, label + " family " + Quote(font.mFamily) + " size " + Number(font.mSize) + " relative " +
                        std::to_string(font.mSizeIsRelative) + " style " + std::to_string(font.mStyle) + " overflow " +
                        std::to_string(font.mXOverflow) + " " + std::to_string(font.mYOverflow));
    }

    // Takes null for a missing table, so callers need not check. Each entry is one line: the id,
    // the help text, then pairs of language number and text.
    void Strings(int depth, const LStringTable* table)
    {
        if (!table)
            return;
        Line(depth, "strings");
        for (const auto& [id, entry] : table->entries)
        {
            std::string line = Quote(id) + " help " + Quote(entry.help);
            for (const auto& [language, text] : entry.texts)
                line += " " + std::to_string(language) + " " + Quote(text);
            Line(depth + 1, line);
        }
    }

    // The control and everything below it, walked without recursion: a deep description must not
    // take the tool's stack.
    void Control(int depth, const LControlDescriptor& control)
    {
        ControlLines(depth, control);
        // The level the walk reports is added to this control's depth, so indentation shows
        // nesting without a call for each level.
        ForEachSubControl(control, [&](const LControlDescriptor&, const LControlDescriptor& child, uint32_t level) {
            ControlLines(depth + static_cast<int>(level), child);
        });
    }

    // The lines of the control itself.
    void ControlLines(int depth, const LControlDescriptor& control)
    {
        const LSkinDescriptor* skin = control.GetSkinDescriptor().Get();
        std::string line = "control " + Quote(control.GetControlName()) + " class " + Quote(control.GetClassName());
        if (skin)
            line += " skin " + Quote(skin->GetSkinIdentifier()->GetSkinName());
        if (control.GetIdentifier())
            line += " id " + Quote(control.GetIdentifier()->ToString());
        Line(depth, line);
        if (control.mLayout)
            Layout(depth + 1, *control.mLayout);
        // The inheritance flag is part of the label, which lets Font write both a skin's font and
        // a control's.
        if (control.mFont)
            Font(depth + 1, "font inherits " + std::to_string(control.mFontInheritsFromParent), *control.mFont);
        if (control.mCreateParams)
        {
            Line(depth + 1, "params");
            for (const auto& [name, entry] : control.mCreateParams->GetParams())
                Line(depth + 2, Quote(name) + " " + Quote(entry.mTypeName) + " " + Quote(entry.mValue));
        }
        Strings(depth + 1, control.mStringTable.Get());
        // Looks belong to the skin descriptor, so a control without one ends here and has no
        // "looks" line.
        if (!skin)
            return;
        std::string looks = "looks";
        if (const LookDescriptorList* list = skin->GetLookDescriptors().Get())
        {
            for (uint32_t i = 0; i < list->GetCount(); ++i)
            {
                const LLookDescriptor* look = list->GetAt(i)->Get();
                // An empty slot is written as "-" to keep the later looks at their positions: with
                // the second of three missing, the line reads looks "A" - "B".
                looks += " " + (look ? Quote(look->mBase->GetName()) : std::string("-"));
                if (look)
                    mLooks.emplace(look->mBase->GetName(), look->mBase);
            }
        }
        Line(depth + 1, looks);
    }

    void Layout(int depth, const LLayoutDescriptor& layout)
    {
        Line(depth, "layout clip " + std::to_string(layout.mClip) + " visible " + std::to_string(layout.mVisible) +
                        " z " + std::to_string(layout.mZOrder) + " order " + std::to_string(layout.mLayoutOrder) +
                        " tab " + std::to_string(layout.mTabStop));
        const char* axes[] = {"x", "y"};
        // Index 0 is the x axis and 1 the y axis. Each gets one line with its position, size,
        // minimum and maximum, set apart by semicolons.
        for (int i = 0; i < 2; ++i)
        {
            const LayoutAxis& axis = layout.mAxes[i];
            const char* positions[] = {"parent", "client"};
            // Sizes know one more keyword than positions: kind 2 is "self" for a size, but for a
            // position it is past the array and the reference name is written.
            const char* sizes[] = {"parent", "client", "self"};
            Line(depth + 1, std::string(axes[i]) + " position " +
                                Reference(axis.position.reference, positions, axis.position.referenceName) +
                                " anchor " + Number(axis.position.anchor) + " docked " +
                                std::to_string(axis.position.docked) +
                                Offsets(axis.position.relOffset, axis.position.absOffset) + "; size " +
                                Reference(axis.size.reference, sizes, axis.size.referenceName) +
                                Offsets(axis.size.relOffset, axis.size.absOffset) + "; min " + Limit(axis.minimum) +
                                "; max " + Limit(axis.maximum));
        }
    }

    // N is taken from the array passed in, so the range check follows the list of keywords.
    // Keywords are written bare and names in quotes, which keeps a reference named "parent" apart
    // from the keyword parent.
    template <size_t N>
    std::string Reference(int32_t kind, const char* (&names)[N], const StringW& name) const
    {
        return kind >= 0 && static_cast<size_t>(kind) < N ? names[kind] : Quote(name);
    }

    static std::string Offsets(float relative, double absolute)
    {
        return " rel " + Number(relative) + " abs " + Number(absolute);
    }

    // A limit carries a flag where the other references carry a kind: without a name it is "self",
    // and the offsets follow either way.
    std::string Limit(const LayoutLimit& limit) const
    {
        return (limit.named ? Quote(limit.referenceName) : std::string("self")) +
               Offsets(limit.relOffset, limit.absOffset);
    }

    // The looks the controls use, then what they are made of.
    void Resources()
    {
        // A local copy takes the lists found through looks, on top of those SharedResources
        // collected; mNonClientLists itself stays as it was.
        std::map<StringW, RCPtr<LNonClientList>> nonClientLists = mNonClientLists;
        for (const auto& [name, look] : mLooks)
        {
            // Docked also enters the client part in mParts, as PartName does below for the text's
            // foreground part.
            std::string line =
                "look " + Quote(name) + " client " + (look->GetClientPart() ? Docked(*look->GetClientPart()) : "-");
            if (const LNonClientList* list = look->GetNonClientList().Get())
            {
                line += " nonclient " + Quote(list->GetName());
                // A list already present under this name is kept, so several looks can share one
                // list and it is still printed once.
                nonClientLists.emplace(list->GetName(), look->GetNonClientList());
            }
            if (const LLookTextDescriptor* text = look->GetTextDescriptor().Get())
            {
                const TextPlacement& p = text->mPlacement;
                line += " text x " + Number(p.mAlignX) + " " + Number(p.mLeftRel) + " " + Number(p.mRightRel) + " " +
                        std::to_string(p.mLeftAbs) + " " + std::to_string(p.mRightAbs) + " y " + Number(p.mAlignY) +
                        " " + Number(p.mTopRel) + " " + Number(p.mBottomRel) + " " + std::to_string(p.mTopAbs) + " " +
                        std::to_string(p.mBottomAbs) + " part " + PartName(text->mForegroundPart.Get());
            }
            Line(0, line);
        }
        for (const auto& [name, list] : nonClientLists)
        {
            Line(0, "nonclient " + Quote(name));
            // The parts docked here join mParts, which is printed only after this loop.
            for (uint32_t i = 0; i < list->GetDockedParts().GetCount(); ++i)
                Line(1, Docked(**list->GetDockedParts().GetAt(i)));
        }
        std::map<StringW, RCPtr<LColorizer>> colorizers;
        // Nothing in this loop adds to mParts, so it runs over a settled map.
        for (const auto& [name, part] : mParts)
        {
            std::string line = "part " + Quote(name) + " size " + std::to_string(part->GetSize().x) + " " +
                               std::to_string(part->GetSize().y) + " resize " + std::to_string(part->GetResizeType()) +
                               " alpha " + Number(part->GetAlphaModifier());
            // Image and mask are written only when the region has an image, each with its own
            // label, so a part with a mask alone still reads clearly.
            if (part->GetImage().HasImage())
                line += " image " + Region(part->GetImage());
            if (part->GetMask().HasImage())
                line += " mask " + Region(part->GetMask());
            if (const LColorizer* colorizer = part->GetColorizer().Get())
            {
                line += " colorizer " + Quote(colorizer->GetName());
                colorizers.emplace(colorizer->GetName(), part->GetColorizer());
            }
            Line(0, line);
        }
        for (const auto& [name, colorizer] : colorizers)
        {
            std::string line = "colorizer " + Quote(name) + " type " + std::to_string(colorizer->GetType()) + " " +
                               Color(colorizer->GetColor());
            // A solid colorizer has one color, so its end color and gradient points are left out.
            // Otherwise the first "to" gives the end color, "from" the start point and the second
            // "to" the end point.
            if (colorizer->GetType() != LColorizer::Solid)
                line += " to " + Color(colorizer->GetGradientEndColor()) + " from " +
                        Number(colorizer->GetGradientStartX()) + " " + Number(colorizer->GetGradientStartY()) + " to " +
                        Number(colorizer->GetGradientEndX()) + " " + Number(colorizer->GetGradientEndY());
            Line(0, line);
        }
    }

    // The part's name; the part is listed with the resources.
    std::string PartName(const LVisualPartDescriptor* part)
    {
        if (!part)
            return "-";
        // The map holds pointers to non-const parts, hence the cast; the dump only reads from
        // them.
        mParts.emplace(part->GetName(), RCPtr<LVisualPartDescriptor>(const_cast<LVisualPartDescriptor*>(part)));
        return Quote(part->GetName());
    }

    // A missing descriptor gives "-" in place of the name, still followed by the offsets.
    std::string Docked(const LDockedPart& docked)
    {
        return PartName(docked.GetDescriptor().Get()) + " " + docked.GetOffsets().ToString().ToNarrow().GetString();
    }

    // The rectangle follows the path as x, y, width and height.
    std::string Region(const ImageRegion& region) const
    {
        return QuotePath(region.mFileName) + " " + std::to_string(region.mRect.x) + " " +
               std::to_string(region.mRect.y) + " " + std::to_string(region.mRect.width) + " " +
               std::to_string(region.mRect.height);
    }

    std::string mRootPrefix;
    std::ostream& mOut;
    // Null once the first line has been written.
    const char* mHeading;
    // These maps are ordered by name and hold one entry for each, so resources print in the same
    // order whichever control mentioned them first.
    std::map<StringW, RCPtr<LLookDescriptorBase>> mLooks;
    std::map<StringW, RCPtr<LVisualPartDescriptor>> mParts;
    std::map<StringW, RCPtr<LNonClientList>> mNonClientLists;
};
}

// Writes the application, then the images, then the shared resources to `out`. On failure it sets
// `error` and returns E_FAIL with nothing written; `passedOver` may be null and is filled only
// after a successful load.
HRESULT DumpSkinSource(const StringW& source, std::ostream& out, std::string& error,
                       std::vector<std::string>* passedOver)
{
    // A folder is the skin source tree, whose root the factory then reads from.
    if (!(source == u"::"))
        SkinUtils::SetSkinSourceRoot(source);
    // Paths are shortened against the root when there is one, and otherwise against the source as
    // given.
    StringW root = SkinUtils::HasSkinSourceRoot() ? SkinUtils::GetSkinSourceRoot() : source;
    RCPtr<LControlFactory> factory = LControlFactory::Create(source);
    if (factory->LoadApplicationDescriptor(source, kLcidEnglish) < 0)
    {
        error = "no skin description could be loaded: " + factory->GetLoadError();
        return E_FAIL;
    }
    if (passedOver)
        *passedOver = factory->GetPassedOverFiles();
    // This Writer and the one for the shared part each have maps of their own, so a look that a
    // control uses and that is also shared is described in both parts.
    Writer(root, out).Application(*factory->GetApplicationDescriptor(), factory->GetStorageKind());
    // The images the skin storage lists (the image folders of a JSON skin, the images an XML
    // skins document named), with where they were found.
    const std::string rootPrefix = root.ToNarrow().GetString() + std::string("/");
    // Images are written in the factory's order, unsorted. The listed name stays whole, and only
    // the path where it was found is shortened.
    StringArrayT images = factory->GetImageFileNames();
    for (uint32_t i = 0; i < images.GetCount(); ++i)
        out << "image " << QuotedText(images.GetAt(i)->ToNarrow().GetString()) << " "
            << QuotedText(BelowRoot(factory->GetImagePath(*images.GetAt(i)).ToNarrow().GetString(), rootPrefix))
            << "\n";
    // With no shared resource to list, no line is written and the heading does not appear either.
    Writer(root, out, "shared").SharedResources(*factory);
    return 0;
}

// Needs no factory: the caller supplies the storage kind and the root folder. The text matches the
// application part of DumpSkinSource, without images or shared resources, and is held whole in
// memory.
std::string DumpApplicationDescriptor(const LApplicationDescriptor& application, int32_t storageKind,
                                      const StringW& rootFolder)
{
    std::ostringstream text;
    Writer(rootFolder, text).Application(application, storageKind);
    return text.str();
}
}
