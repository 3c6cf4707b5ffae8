/*
 * Walks the looks of the controls in the first two skins and collects a line for each breach of
 * the drawing rules: looks, parts, colorizers and non-client lists need names of their own, parts
 * take no mask and only solid colorizers, and text needs a plain colour part as ink. Each look
 * leads on to the parts it draws with. One Rules object serves both skins, so a look or part name
 * that comes up again, in either skin, is checked at its first use only.
 */
#include "tests/Panel/Skin/SkinTree.h"

#include "ZIZizuzorir/ControlBase/LookDescriptor.h"
#include "ZIZizuzorir/ControlBase/NonClientList.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"

#include <set>

namespace PanelSkinChecks
{
namespace
{
class Rules
{
public:
    explicit Rules(Faults& faults) : mFaults(faults) {}

    void Look(const VX::LLookDescriptorBase& look)
    {
        const std::string name = Narrow(look.GetName());
        if (!mLooks.insert(name).second)
            return;
        Named("look", name);
        if (look.GetClientPart())
            Part(*look.GetClientPart()->GetDescriptor());
        if (const VX::LNonClientList* list = look.GetNonClientList().Get())
        {
            Named("non-client list", Narrow(list->GetName()));
            for (uint32_t i = 0; i < list->GetDockedParts().GetCount(); ++i)
                Part(*(*list->GetDockedParts().GetAt(i))->GetDescriptor());
        }
        if (const VX::LLookTextDescriptor* text = look.GetTextDescriptor().Get())
            Ink(name, text->mForegroundPart.Get());
    }

private:
    // Empty names and names starting with * count as missing: Accent passes, *Accent is reported.
    void Named(const std::string& kind, const std::string& name)
    {
        if (name.empty() || name[0] == '*')
            mFaults.push_back(kind + " \"" + name + "\" has no name of its own");
    }

    void Part(const VX::LVisualPartDescriptor& part)
    {
        const std::string name = Narrow(part.GetName());
        if (!mParts.insert(name).second)
            return;
        Named("part", name);
        if (part.GetMask().HasImage())
            mFaults.push_back("part " + name + " has a mask");
        if (const VX::LColorizer* colorizer = part.GetColorizer().Get())
        {
            Named("colorizer", Narrow(colorizer->GetName()));
            if (colorizer->GetType() != VX::LColorizer::Solid)
                mFaults.push_back("part " + name + " has the gradient colorizer " + Narrow(colorizer->GetName()));
        }
    }

    // Text is drawn in the colour of a plain colour part.
    void Ink(const std::string& look, const VX::LVisualPartDescriptor* ink)
    {
        // The null test comes first because the later ones read the part. Ink that passes goes on
        // to Part, so a mask or gradient on it is reported there.
        if (!ink)
            mFaults.push_back("look " + look + " has text without ink");
        else if (ink->GetImage().HasImage() || !ink->GetColorizer() || ink->GetSize().x < 1 || ink->GetSize().y < 1)
            mFaults.push_back("look " + look + " draws its text with " + Narrow(ink->GetName()) +
                              ", which is no colour part of at least 1 x 1");
        else
            Part(*ink);
    }

    // Owned by the caller, which must keep the list alive as long as this object.
    Faults& mFaults;
    std::set<std::string> mLooks;
    std::set<std::string> mParts;
};
}

Faults CheckAuthorRules(const VX::LApplicationDescriptor& application)
{
    Faults faults;
    Rules rules(faults);
    for (const VX::LAppSkin* skin : FirstTwoSkins(application, faults))
        ForEachControl(*skin, [&](const std::string&, const VX::LControlDescriptor& control) {
            const VX::LSkinDescriptor* controlSkin = control.GetSkinDescriptor().Get();
            const VX::LookDescriptorList* looks = controlSkin ? controlSkin->GetLookDescriptors().Get() : nullptr;
            // A control without a skin or a look list leaves looks null and is passed over.
            for (uint32_t i = 0; looks && i < looks->GetCount(); ++i)
                if (const VX::LLookDescriptor* look = looks->GetAt(i)->Get(); look && look->mBase)
                    rules.Look(*look->mBase);
        });
    return faults;
}
}
