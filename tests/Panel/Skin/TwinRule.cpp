/*
 * Works out from the Standard skin what the Large one must hold and reports where the two differ.
 * CheckLargeHalf hands both to TwinRule::Skins, which compares fonts and strings and then walks
 * the two control trees side by side, pairing controls by position. A control leads to its layout
 * and looks, a look to its docked parts, non-client list and text, and these to the image parts.
 * Looks and parts can be met through several controls, so the names already compared are
 * remembered.
 */
#include "tests/Panel/Skin/SkinTree.h"

#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/LookDescriptor.h"
#include "ZIZizuzorir/ControlBase/NonClientList.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace PanelSkinChecks
{
namespace
{
const std::string kLarge = "Large: ";
const std::string kTwin = ".2x";

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Two missing tables are the same, but a missing table and an empty one are not.
bool SameStrings(const VX::LStringTable* a, const VX::LStringTable* b)
{
    return (!a && !b) || (a && b && VX::LStringTable::EntriesEqual(a->entries, b->entries));
}

// Works on a copy, so the Standard descriptor keeps its values. Width and height double along with
// the edges: left 3 and width 20 become 6 and 40.
VX::LDockedPart::Offsets Doubled(VX::LDockedPart::Offsets offsets)
{
    for (int32_t* value :
         {&offsets.mLeft, &offsets.mTop, &offsets.mRight, &offsets.mBottom, &offsets.mWidth, &offsets.mHeight})
        *value *= 2;
    return offsets;
}

// Only the absolute values double. The rest of the placement is carried over as it is, so
// comparing the result with Large's also holds the rest to Standard's.
VX::TextPlacement Doubled(VX::TextPlacement placement)
{
    for (int32_t* value : {&placement.mLeftAbs, &placement.mRightAbs, &placement.mTopAbs, &placement.mBottomAbs})
        *value *= 2;
    return placement;
}

// Shows just the four doubled values, hence the words "or another value differs" in the fault that
// uses it.
std::string Text(const VX::TextPlacement& p)
{
    return "x " + std::to_string(p.mLeftAbs) + " " + std::to_string(p.mRightAbs) + " y " + std::to_string(p.mTopAbs) +
           " " + std::to_string(p.mBottomAbs);
}

// Serves one pair of skins, since the names it remembers would hide looks and parts of a second
// pair. Its methods take the Standard side first and the Large side second; swapping them would
// ask for half the size.
class TwinRule
{
public:
    explicit TwinRule(Faults& faults) : mFaults(faults) {}

    void Skins(const VX::LAppSkin& standard, const VX::LAppSkin& large)
    {
        const VX::LFontDescriptor* font = standard.GetFont().Get();
        const VX::LFontDescriptor* largeFont = large.GetFont().Get();
        // A font missing on either side is a fault, even when both lack it. The null tests come
        // first because the rest reads both fonts; a Standard size of 9 asks for 18.
        if (!font || !largeFont || !(font->mFamily == largeFont->mFamily) || font->mStyle != largeFont->mStyle ||
            largeFont->mSize != font->mSize * 2)
            Fault("the skin font is not Standard's at twice the size");
        if (!SameStrings(standard.GetStringTable().Get(), large.GetStringTable().Get()))
            Fault("the skin's strings differ from Standard's");
        const VX::RCPtrArray<VX::LControlDescriptor>& controls = standard.GetControlDescriptors();
        const VX::RCPtrArray<VX::LControlDescriptor>& largeControls = large.GetControlDescriptors();
        // After a differing count the controls both sides have are still compared. As pairs are
        // made by position, one control inserted in the middle also puts those after it out of
        // step.
        if (controls.GetCount() != largeControls.GetCount())
            Fault("the skin has " + std::to_string(largeControls.GetCount()) + " top-level controls, Standard " +
                  std::to_string(controls.GetCount()));
        for (uint32_t i = 0; i < std::min(controls.GetCount(), largeControls.GetCount()); ++i)
            Control(Narrow((*controls.GetAt(i))->GetControlName()), **controls.GetAt(i), **largeControls.GetAt(i));
    }

private:
    void Fault(const std::string& text) { mFaults.push_back(kLarge + text); }

    void Control(const std::string& path, const VX::LControlDescriptor& standard, const VX::LControlDescriptor& large)
    {
        // A pair with different names or classes is left at once, because comparing the layouts,
        // looks and children of two unrelated controls would only add faults that follow from the
        // first.
        if (!(standard.GetControlName() == large.GetControlName()) ||
            !(standard.GetClassName() == large.GetClassName()))
            return Fault(path + " is " + Narrow(large.GetControlName()) + " (" + Narrow(large.GetClassName()) +
                         ") in this skin");
        const std::string skin = SkinName(standard), largeSkin = SkinName(large);
        if (largeSkin != skin + kTwin)
            Fault(path + " uses the skin " + largeSkin + ", not " + skin + kTwin);
        Layout(path, standard.mLayout.Get(), large.mLayout.Get());
        // A control's own font must equal Standard's and is not doubled; only the skin's font
        // grows. Where Standard has none, Large must have none.
        if (standard.mFontInheritsFromParent != large.mFontInheritsFromParent ||
            (standard.mFont ? !(*standard.mFont == large.mFont.Get()) : bool(large.mFont)))
            Fault(path + "'s font differs from Standard's");
        // Unlike with strings, a missing table equals one without parameters, since both are
        // compared as an empty map.
        if ((standard.mCreateParams ? standard.mCreateParams->GetParams() : VX::LCreateParamTable::ParamMap()) !=
            (large.mCreateParams ? large.mCreateParams->GetParams() : VX::LCreateParamTable::ParamMap()))
            Fault(path + "'s create parameters differ from Standard's");
        if (!SameStrings(standard.mStringTable.Get(), large.mStringTable.Get()))
            Fault(path + "'s strings differ from Standard's");
        LookList(path, standard, large);
        std::vector<const VX::LControlDescriptor*> children = Children(standard);
        std::vector<const VX::LControlDescriptor*> largeChildren = Children(large);
        if (children.size() != largeChildren.size())
            Fault(path + " has " + std::to_string(largeChildren.size()) + " children, Standard " +
                  std::to_string(children.size()));
        // The path is built from Standard's names, so a renamed child is reported under the name
        // it should have.
        for (size_t i = 0; i < std::min(children.size(), largeChildren.size()); ++i)
            Control(path + "/" + Narrow(children[i]->GetControlName()), *children[i], *largeChildren[i]);
    }

    void Layout(const std::string& path, const VX::LLayoutDescriptor* standard, const VX::LLayoutDescriptor* large)
    {
        if (!standard || !large)
        {
            if (standard || large)
                Fault(path + " has a layout in one skin only");
            return;
        }
        // The offsets are doubled on a clone, so the loaded Standard layout stays as it was. An
        // offset of 12 must be 24 in Large, while the other values of the layout must match
        // undoubled.
        VX::RCPtr<VX::LLayoutDescriptor> expected = standard->Clone();
        for (VX::LayoutAxis& axis : expected->mAxes)
            for (double* offset :
                 {&axis.position.absOffset, &axis.size.absOffset, &axis.minimum.absOffset, &axis.maximum.absOffset})
                *offset *= 2;
        // Equality of the whole layouts decides; what follows only finds out which value to name
        // in the fault.
        if (*expected == *large)
            return;
        // Stays false when none of the values tried below explains the difference, and then the
        // general fault at the end reports it.
        bool named = false;
        for (int i = 0; i < 2; ++i)
        {
            const std::string axis = i == 0 ? "x " : "y ";
            const VX::LayoutAxis& want = expected->mAxes[i];
            const VX::LayoutAxis& have = large->mAxes[i];
            const VX::LayoutAxis& was = standard->mAxes[i];
            // Compares a whole position or size but prints only its absolute offset, so a fault
            // may show 24 against 12 when another field of that value is what differs.
            auto record = [&](const char* name, bool same, double value, double standardValue) {
                if (same)
                    return;
                named = true;
                Fault(path + ": " + axis + name + " " + Number(value) + " is not twice Standard's " +
                      Number(standardValue) + " (or another value differs)");
            };
            record("position", want.position == have.position, have.position.absOffset, was.position.absOffset);
            record("size", want.size == have.size, have.size.absOffset, was.size.absOffset);
            record("minSize", want.minimum == have.minimum, have.minimum.absOffset, was.minimum.absOffset);
            record("maxSize", want.maximum == have.maximum, have.maximum.absOffset, was.maximum.absOffset);
        }
        if (!named)
            Fault(path + "'s layout differs from Standard's");
    }

    void LookList(const std::string& path, const VX::LControlDescriptor& standard, const VX::LControlDescriptor& large)
    {
        const VX::LSkinDescriptor* skin = standard.GetSkinDescriptor().Get();
        const VX::LSkinDescriptor* largeSkin = large.GetSkinDescriptor().Get();
        const VX::LookDescriptorList* looks = skin ? skin->GetLookDescriptors().Get() : nullptr;
        const VX::LookDescriptorList* largeLooks = largeSkin ? largeSkin->GetLookDescriptors().Get() : nullptr;
        // A missing skin or look list counts as no looks, so a control without looks on both sides
        // passes.
        uint32_t count = looks ? looks->GetCount() : 0;
        uint32_t largeCount = largeLooks ? largeLooks->GetCount() : 0;
        // Looks are paired by index, so a differing count ends the comparison. Equal counts above
        // zero also mean that both lists exist, which the loop relies on.
        if (count != largeCount)
            return Fault(path + " has " + std::to_string(largeCount) + " looks, Standard " + std::to_string(count));
        for (uint32_t i = 0; i < count; ++i)
        {
            const VX::LLookDescriptor* look = looks->GetAt(i)->Get();
            const VX::LLookDescriptor* largeLook = largeLooks->GetAt(i)->Get();
            const VX::LLookDescriptorBase* base = look ? look->mBase.Get() : nullptr;
            const VX::LLookDescriptorBase* largeBase = largeLook ? largeLook->mBase.Get() : nullptr;
            // A place without a base look on both sides is passed over; on one side only it is a
            // fault.
            if (!base || !largeBase)
            {
                if (base || largeBase)
                    Fault(path + "'s look " + std::to_string(i) + " is missing in one skin");
                continue;
            }
            // The contents are compared only when the name is the twin's, so a wrong look gives
            // one fault instead of one for each value in it.
            if (!(largeBase->GetName() == base->GetName() + VX::StringW(kTwin.c_str())))
                Fault(path + "'s look " + std::to_string(i) + " is " + Narrow(largeBase->GetName()) + ", not " +
                      Narrow(base->GetName()) + kTwin);
            else
                Look(*base, *largeBase);
        }
    }

    void Look(const VX::LLookDescriptorBase& standard, const VX::LLookDescriptorBase& large)
    {
        const std::string look = "look " + Narrow(large.GetName());
        // A look that several controls use is compared at its first meeting only, which keeps its
        // faults from being repeated for each control.
        if (!mLooks.insert(look).second)
            return;
        const VX::LDockedPart* client = standard.GetClientPart().Get();
        const VX::LDockedPart* largeClient = large.GetClientPart().Get();
        // A client part on one side only does not end the method, so the list and the text are
        // still compared. When both exist, each goes to DockedParts as a list of one and falls
        // under the same rules as a non-client list.
        if (!client || !largeClient)
        {
            if (client || largeClient)
                Fault(look + " has a client part in one skin only");
        }
        else
            DockedParts(look + " client part", {client}, {largeClient});
        NonClientList(look, standard.GetNonClientList().Get(), large.GetNonClientList().Get());
        const VX::LLookTextDescriptor* text = standard.GetTextDescriptor().Get();
        const VX::LLookTextDescriptor* largeText = large.GetTextDescriptor().Get();
        // Leaving here skips nothing else, because the text is the last thing compared; a new
        // comparison belongs above this point.
        if (!text || !largeText)
        {
            if (text || largeText)
                Fault(look + " has text in one skin only");
            return;
        }
        if (!(Doubled(text->mPlacement) == largeText->mPlacement))
            Fault(look + " text: " + Text(largeText->mPlacement) + " is not twice Standard's " +
                  Text(text->mPlacement) + " (or another value differs)");
        if (text->mForegroundPart && largeText->mForegroundPart)
            Part(look + " text", *text->mForegroundPart, *largeText->mForegroundPart);
    }

    void NonClientList(const std::string& look, const VX::LNonClientList* standard, const VX::LNonClientList* large)
    {
        if (!standard || !large)
        {
            if (standard || large)
                Fault(look + " has a non-client list in one skin only");
            return;
        }
        const std::string list = "non-client list " + Narrow(large->GetName());
        // With another list's name the parts are not compared, since they would be measured
        // against the wrong Standard list.
        if (!(large->GetName() == standard->GetName() + VX::StringW(kTwin.c_str())))
            return Fault(look + " uses " + list + ", not " + Narrow(standard->GetName()) + kTwin);
        std::vector<const VX::LDockedPart*> parts, largeParts;
        for (uint32_t i = 0; i < standard->GetDockedParts().GetCount(); ++i)
            parts.push_back(standard->GetDockedParts().GetAt(i)->Get());
        for (uint32_t i = 0; i < large->GetDockedParts().GetCount(); ++i)
            largeParts.push_back(large->GetDockedParts().GetAt(i)->Get());
        DockedParts(list, parts, largeParts);
    }

    // The name a part has in the Large skin: its twin's when it has an image.
    static std::string TwinName(const VX::LVisualPartDescriptor& part)
    {
        // "knob" with an image becomes "knob.2x". Without an image the name stays, because Part
        // wants such a part shared by both skins.
        return Narrow(part.GetName()) + (part.GetImage().HasImage() ? kTwin : "");
    }

    // Joins name and offsets into one text that serves both as the key compared in DockedParts and
    // as the wording of its faults.
    static std::string Placed(const std::string& name, const VX::LDockedPart::Offsets& offsets)
    {
        return name + " " + Narrow(offsets.ToString());
    }

    // The parts, in any order (their lists sort them), are the Standard ones' twins placed at
    // twice the offsets.
    void DockedParts(const std::string& owner, const std::vector<const VX::LDockedPart*>& standard,
                     const std::vector<const VX::LDockedPart*>& large)
    {
        // A misplaced part gives two faults. With "knob" at left 3 in Standard, "knob.2x" is
        // expected at left 6; found at 7 instead, it is reported as lacking at 6 and as unexpected
        // at 7.
        std::multiset<std::string> expected, found;
        for (const VX::LDockedPart* part : standard)
            expected.insert(Placed(TwinName(*part->GetDescriptor()), Doubled(part->GetOffsets())));
        for (const VX::LDockedPart* part : large)
            found.insert(Placed(Narrow(part->GetDescriptor()->GetName()), part->GetOffsets()));
        for (const std::string& part : expected)
            if (!found.count(part))
                Fault(owner + " lacks " + part);
        for (const std::string& part : found)
            if (!expected.count(part))
                Fault(owner + " has " + part + ", which is no Standard part's twin at twice its offsets");
        // Pairs by name alone, without the offsets, so a twin in the wrong place still has its
        // image and size compared.
        for (const VX::LDockedPart* part : standard)
            for (const VX::LDockedPart* largePart : large)
                if (Narrow(largePart->GetDescriptor()->GetName()) == TwinName(*part->GetDescriptor()))
                    Part(owner, *part->GetDescriptor(), *largePart->GetDescriptor());
    }

    void Part(const std::string& owner, const VX::LVisualPartDescriptor& standard,
              const VX::LVisualPartDescriptor& large)
    {
        const std::string part = "part " + Narrow(large.GetName());
        if (!standard.GetImage().HasImage())
        {
            // Compares addresses, not contents: without an image both skins must use the very same
            // part object, and an equal copy is a fault.
            if (&standard != &large)
                Fault(owner + " uses " + part + ", not the shared " + Narrow(standard.GetName()));
            return;
        }
        // Keyed by the Large part's name, so a part placed in several lists is compared once and
        // reported under the owner that reached it first.
        if (!mParts.insert(part).second)
            return;
        // DockedParts already pairs by this name, so the test matters for a text's foreground
        // part, which Look passes on without comparing names.
        if (Narrow(large.GetName()) != TwinName(standard))
            return Fault(owner + " uses " + part + ", not " + TwinName(standard));
        const VX::ImageRegion& image = standard.GetImage();
        const VX::ImageRegion& largeImage = large.GetImage();
        std::string file = Narrow(image.mFileName);
        const std::string png = ".png";
        // Puts "_2x" before the ending, so "knob.png" must become "knob_2x.png". A name without
        // that ending, or with nothing before it, must be the same in both skins.
        if (file.size() > png.size() && file.compare(file.size() - png.size(), png.size(), png) == 0)
            file.insert(file.size() - png.size(), "_2x");
        if (Narrow(largeImage.mFileName) != file)
            Fault(part + " shows " + Narrow(largeImage.mFileName) + ", not " + file);
        // Both the part's size and its rectangle in the image double, the corner included: 16 x 16
        // at (32, 0) must become 32 x 32 at (64, 0).
        if (large.GetSize().x != standard.GetSize().x * 2 || large.GetSize().y != standard.GetSize().y * 2 ||
            largeImage.mRect.x != image.mRect.x * 2 || largeImage.mRect.y != image.mRect.y * 2 ||
            largeImage.mRect.width != image.mRect.width * 2 || largeImage.mRect.height != image.mRect.height * 2)
            Fault(part + " is " + std::to_string(large.GetSize().x) + " x " + std::to_string(large.GetSize().y) +
                  " at (" + std::to_string(largeImage.mRect.x) + ", " + std::to_string(largeImage.mRect.y) +
                  "), not twice Standard's " + std::to_string(standard.GetSize().x) + " x " +
                  std::to_string(standard.GetSize().y) + " at (" + std::to_string(image.mRect.x) + ", " +
                  std::to_string(image.mRect.y) + ")");
        // The colorizer is compared by address, so both parts must use the same object. The mask
        // is looked at in Large only, where there must be none.
        if (large.GetResizeType() != standard.GetResizeType() ||
            large.GetAlphaModifier() != standard.GetAlphaModifier() ||
            large.GetColorizer().Get() != standard.GetColorizer().Get() || large.GetMask().HasImage())
            Fault(part + " differs from Standard's in more than its size");
    }

    // Refers to the caller's list, which must outlive this object.
    Faults& mFaults;
    std::set<std::string> mLooks;
    std::set<std::string> mParts;
};
}

Faults CheckLargeHalf(const VX::LApplicationDescriptor& application)
{
    Faults faults;
    std::vector<const VX::LAppSkin*> skins = FirstTwoSkins(application, faults);
    // With fewer than two skins nothing is compared, but FirstTwoSkins has already added a fault,
    // so the result is not empty. The order in the description alone decides which skin is taken
    // as Standard.
    if (skins.size() == 2)
        TwinRule(faults).Skins(*skins[0], *skins[1]);
    return faults;
}
}
