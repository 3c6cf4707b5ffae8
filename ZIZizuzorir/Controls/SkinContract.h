#pragma once
// What an editor class needs of the editor's skin, written once as data: the child parts it
// takes (by path of names below its control, with the class each must be), the strings it reads
// with the conversions of those it uses as formats, the look counts it indexes and the panels it
// animates. Its initialisation binds its parts from the contract, and the skin check reads the
// same contract, so that what the code takes and what the skin is checked for cannot drift apart.
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/ObjectBase/TypeName.h"

#include <string>
#include <vector>

namespace VX
{
// One child part. A path names children level by level, "/" between them ("tabs/pageHolder/
// looks"). A page is a tab control's page ("<tab control>/pageHolder/<name>"), whose tab button
// "<tab control>/buttonHolder/<name>" must exist too; it may be made on first request.
struct SkinPart
{
    const WCHAR* path;
    std::string className;
    bool page;
    // Whether a control is of the class.
    bool (*isOfClass)(const LControl& control);
    // Stores the part, of its class, in the owner; null for a part only checked.
    void (*bind)(LControl& owner, const RCPtr<LControl>& part);
};

// A string the class reads from the string table of the record at `path` below its own (empty:
// its own), the initial items ("ITEM.<n>") and menu entries ("CONTEXT_MENU...") of a list or menu
// among them; `conversions` are those of a text used as a format (SkinTextFormat.h), null for a
// plain text.
struct SkinText
{
    const WCHAR* path;
    const WCHAR* id;
    const char* conversions;
};

// A record whose look list the class indexes up to `count` looks.
struct SkinLookCount
{
    const WCHAR* path;
    uint32_t count;
};

// A panel the class expands and collapses along the axis (0 horizontal, 1 vertical): its skin
// gives it a size of its own and a maximum above 0.
struct SkinAnimation
{
    const WCHAR* path;
    int32_t axis;
};

struct SkinContract
{
    // The class, for the faults the check names.
    std::string className;
    std::vector<SkinPart> parts;
    std::vector<SkinText> texts;
    std::vector<SkinLookCount> lookCounts;
    std::vector<SkinAnimation> animations;
};

template <class T>
bool IsOfClass(const LControl& control)
{
    if constexpr (std::is_base_of_v<T, LControl>)
        return true;
    else
        return dynamic_cast<const T*>(&control) != nullptr;
}

// A part of class T that the owner keeps in its member.
template <class Owner, class T, RCPtr<T> Owner::*Member>
SkinPart BoundPart(const WCHAR* path, bool page = false)
{
    return {path, TypeName(typeid(T)), page, &IsOfClass<T>, [](LControl& owner, const RCPtr<LControl>& part) {
                static_cast<Owner&>(owner).*Member = RCPtr<T>(dynamic_cast<T*>(part.Get()));
            }};
}

// A part of class T that the owner reaches through another one.
template <class T>
SkinPart CheckedPart(const WCHAR* path, bool page = false)
{
    return {path, TypeName(typeid(T)), page, &IsOfClass<T>, nullptr};
}

// The part below the control, pages made on first request; null when a name on the way is missing.
RCPtr<LControl> FindSkinPart(LControl& owner, const SkinPart& part);

// Finds every part of the contract below the owner and binds it: 0; E_FAIL when a part is
// missing or of another class, the first such part's path then in `missing` (may be null) and
// the parts after it left unbound.
HRESULT BindSkinParts(LControl& owner, const SkinContract& contract, StringW* missing = nullptr);

// The contracts the skin check goes through, each under the create function that makes its class
// (the records whose type the factory resolves to that function carry the class).
struct RegisteredSkinContract
{
    ControlCreateFunction create;
    const SkinContract* contract;
};
// Registering a create function again replaces its contract. GUI thread only.
void RegisterSkinContract(ControlCreateFunction create, const SkinContract& contract);
void UnregisterSkinContract(ControlCreateFunction create);
const std::vector<RegisteredSkinContract>& RegisteredSkinContracts();
}
