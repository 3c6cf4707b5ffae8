/*
 * Presents a loaded skin as a tree of named controls. The top level comes from the skin's own
 * control list, each deeper level from the sub-controls of the skin a control uses. The walk and
 * the path search both go down through Children. The pointers handed out are borrowed, so the
 * application description must outlive them.
 */
#include "tests/Panel/Skin/SkinTree.h"

#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"

namespace PanelSkinChecks
{
std::string Narrow(const VX::StringW& text)
{
    return text.ToNarrow().GetString();
}

std::string Where(const VX::LAppSkin& skin)
{
    return Narrow(skin.GetName().mName) + ": ";
}

std::vector<const VX::LAppSkin*> FirstTwoSkins(const VX::LApplicationDescriptor& application, Faults& faults)
{
    // With one skin, that skin is still returned beside the fault, so a caller must test the size
    // before indexing. Skins after the second are ignored.
    std::vector<const VX::LAppSkin*> skins;
    for (uint32_t i = 0; i < application.GetSkins().GetCount() && i < 2; ++i)
        skins.push_back(application.GetSkins().GetAt(i)->Get());
    if (skins.size() < 2)
        faults.push_back("the description holds " + std::to_string(skins.size()) + " skins, not two");
    return skins;
}

// Empty when the control has no skin or its skin has no identifier.
std::string SkinName(const VX::LControlDescriptor& control)
{
    const VX::LSkinDescriptor* skin = control.GetSkinDescriptor().Get();
    return skin && skin->GetSkinIdentifier() ? Narrow(skin->GetSkinIdentifier()->GetSkinName()) : "";
}

std::vector<const VX::LControlDescriptor*> Children(const VX::LControlDescriptor& control)
{
    std::vector<const VX::LControlDescriptor*> children;
    const VX::LSkinDescriptor* skin = control.GetSkinDescriptor().Get();
    // A control without a skin or a sub-control list counts as a leaf, which is where the
    // recursive walks end.
    if (!skin || !skin->GetSubControls())
        return children;
    const VX::ControlDescriptorList& list = *skin->GetSubControls();
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        children.push_back(list.GetAt(i)->Get());
    return children;
}

const VX::LControlDescriptor* FindChild(const VX::LControlDescriptor& control, const std::string& name)
{
    for (const VX::LControlDescriptor* child : Children(control))
        if (Narrow(child->GetControlName()) == name)
            return child;
    return nullptr;
}

// Depth first: a child's whole subtree is visited before its next sibling. The control passed in
// is not visited; ForEachControl does that for the top level.
void ForEachControlBelow(const std::string& path, const VX::LControlDescriptor& control, const ControlVisitor& visit)
{
    for (const VX::LControlDescriptor* child : Children(control))
    {
        const std::string childPath = path + "/" + Narrow(child->GetControlName());
        visit(childPath, *child);
        ForEachControlBelow(childPath, *child, visit);
    }
}

void ForEachControl(const VX::LAppSkin& skin, const ControlVisitor& visit)
{
    const VX::RCPtrArray<VX::LControlDescriptor>& controls = skin.GetControlDescriptors();
    for (uint32_t i = 0; i < controls.GetCount(); ++i)
    {
        const VX::LControlDescriptor& control = **controls.GetAt(i);
        const std::string path = Narrow(control.GetControlName());
        visit(path, control);
        ForEachControlBelow(path, control, visit);
    }
}
}

namespace PanelSkinChecks
{
const VX::LControlDescriptor* FindControl(const VX::LAppSkin& skin, const std::string& path)
{
    // Null while the search is still at the skin's top level, afterwards the control whose
    // children are searched next.
    const VX::LControlDescriptor* control = nullptr;
    size_t begin = 0;
    while (true)
    {
        // For "mainControl/labelStatus|buttonStatus" the first pass takes "mainControl", with the
        // slash at 11, and the second starts at 12 and tries both names in turn.
        size_t end = path.find('/', begin);
        const std::string names = path.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        const VX::LControlDescriptor* next = nullptr;
        for (size_t at = 0; !next && at <= names.size();)
        {
            size_t bar = names.find('|', at);
            const std::string name = names.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
            if (control)
                next = FindChild(*control, name);
            else
                for (uint32_t i = 0; !next && i < skin.GetControlDescriptors().GetCount(); ++i)
                    if (Narrow((*skin.GetControlDescriptors().GetAt(i))->GetControlName()) == name)
                        next = skin.GetControlDescriptors().GetAt(i)->Get();
            // One past the size fails the loop's <= test, which ends the search after the last
            // alternative.
            at = bar == std::string::npos ? names.size() + 1 : bar + 1;
        }
        // The alternative found first is final: when a later name is not below it, the result is
        // null and the others are not tried.
        if (!next || end == std::string::npos)
            return next;
        control = next;
        begin = end + 1;
    }
}
}
