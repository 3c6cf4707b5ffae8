#pragma once
// VX::LControlDescriptor: the skin model's description of one control: its class (the control
// factory's type name), its identity in a skin (a control identifier, null until the control
// is placed in a skin), the skin it uses (its looks and sub-controls), its layout, create
// parameters, string table and font. Descriptors copied from one another share layout, create
// parameters, string table and font, so an edit of one of those objects shows in every copy.
//
// Every descriptor is registered in one process-wide list from its construction until its
// last holder outside the list lets go. Setters return 0 for a change, 1 when nothing changed,
// E_INVALIDARG for an empty name or a null object and E_FAIL when the call does not fit the
// descriptor's state. GUI thread only.
#include "ZIZizuzorir/ControlBase/CreateParamTable.h"
#include "ZIZizuzorir/ControlBase/FontDescriptor.h"
#include "ZIZizuzorir/ControlBase/LayoutDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinStringTables.h"
#include "ZIZizuzorir/ControlBase/ControlIdentifier.h"
#include "ZIZizuzorir/ControlBase/RegisteredList.h"
#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"

namespace VX
{
class LAppSkin;
class LApplicationDescriptor;
class LControl;
class LSkinDescriptor;
class LStringTable;
class LControlDescriptor;

// Makes a control of one type from its descriptor, under the parent (null for a top-level
// control).
using ControlCreateFunction = RCPtr<LControl> (*)(const RCPtr<LControl>& parent,
                                                  const RCPtr<LControlDescriptor>& descriptor);

class LControlDescriptor : public virtual LRefCountedObject
{
public:
    // Identified by (skin class, skin name, control name) when the skin name is not empty;
    // without an identifier otherwise.
    LControlDescriptor(const StringW& className, const StringW& controlName, const StringW& skinClassName,
                       const StringW& skinName);
    // A control of an application skin: identified by (empty skin class, the skin's display
    // name, control name).
    LControlDescriptor(const StringW& className, const StringW& controlName, const LAppSkin& appSkin);

    // A new descriptor in `out`: under a parent, identified by (the parent's class, the name of
    // the skin the parent uses, control name); without a parent (null) not identified. 0;
    // E_INVALIDARG, `out` null, for a parent that uses no skin.
    static HRESULT Create(const StringW& className, const StringW& controlName, const LControlDescriptor* parent,
                          RCPtr<LControlDescriptor>& out);
    // A new top-level control of the application skin: identified by (empty skin class, the
    // skin's display name, control name), without skin descriptor or layout yet, with a new
    // default font.
    static RCPtr<LControlDescriptor> CreateInAppSkin(const StringW& className, const StringW& controlName,
                                                     const LAppSkin& appSkin);

    // A copy under the new control name (this one's when empty) in the same skin: the skin
    // descriptor is copied with its look overrides and identifies the copy; layout, create
    // parameters, string table and font are shared.
    RCPtr<LControlDescriptor> Clone(const StringW& newControlName) const;
    // Same identifier, skin, layout, create parameters, string table, font, inheritance of the
    // font, looks (by their bases) and sub-controls (the same objects in the same order); the
    // spare value does not count.
    bool operator==(const LControlDescriptor& other) const;

    // Sub-controls live in the skin descriptor's list, ordered by SubControlLess. Without a
    // skin descriptor these give E_FAIL.
    // Inserts the child at its sorted place (at the end without a layout); the index.
    int32_t AddSubControl(LControlDescriptor* child);
    // Inserts a copy of the child identified under this control's class and skin; the index.
    int32_t AddSubControlCopy(const LControlDescriptor* child);
    // Takes the sub-control at the index out into `out` (the list's "Out of Range" error for a
    // bad index); the new count.
    int32_t RemoveSubControl(uint32_t index, RCPtr<LControlDescriptor>& out);
    // Writes the three orders into the last sub-control of that name and sorts the list again;
    // E_FAIL, nothing changed, when no sub-control has the name or it has no layout.
    HRESULT SetSubControlOrder(const StringW& name, int32_t layoutOrder, int32_t tabOrder, int32_t zOrder);
    // Lower layout order first, then control names by code units; without a layout last.
    static bool SubControlLess(const LControlDescriptor* a, const LControlDescriptor* b);

    // Stores the identifier, which the skin descriptor takes too; E_INVALIDARG for null.
    HRESULT SetIdentifier(const RCPtr<LControlIdentifier>& identifier);
    // Identifies the descriptor as `controlName` under the parent: (parent's class, the name of
    // the skin the parent uses, control name). 1 for an empty name, E_INVALIDARG for a parent
    // that uses no skin.
    HRESULT AttachToParent(const StringW& controlName, const LControlDescriptor& parent);
    // Identifies the descriptor as a control of the application skin: (empty skin class, the
    // skin's display name, this control name); E_INVALIDARG without a control name.
    HRESULT AttachToSkin(const LAppSkin& appSkin);
    // Gives the control the skin: the class becomes the skin's class; a skin of other
    // sub-controls than the current one's is copied with its sub-controls re-identified under
    // this control; a skin that identifies another control is copied to identify this one.
    // E_INVALIDARG for null.
    HRESULT SetSkinDescriptor(const RCPtr<LSkinDescriptor>& skin);
    // Replaces the layout: 0; 1, nothing changed, when the present layout equals it;
    // E_INVALIDARG for null.
    HRESULT SetLayoutDescriptor(const RCPtr<LLayoutDescriptor>& layout);
    // The language of this string table and of the direct sub-controls' tables. 0.
    HRESULT SetStringTableLocale(int32_t languageId);
    // The class name; with a skin descriptor, the skin takes the class too (the identifier,
    // which names the skin holding this control, stays). E_INVALIDARG for an empty name.
    HRESULT SetClassName(const StringW& className);
    // Re-identifies the control under the same skin; the skin descriptor takes the new
    // identifier too. E_INVALIDARG for an empty name, E_FAIL without an identifier. The list
    // holding the control is not sorted again: callers take it out first.
    HRESULT SetName(const StringW& controlName);

    const RCPtr<LControlIdentifier>& GetIdentifier() const { return mIdentifier; }
    const StringW& GetClassName() const { return mClassName; }
    const RCPtr<LSkinDescriptor>& GetSkinDescriptor() const { return mSkinDescriptor; }
    // The identifier's parts; empty without an identifier.
    StringW GetSkinClassName() const;
    StringW GetSkinName() const;
    StringW GetControlName() const;

    // Where skins are defined. The application-wide look-ups take the application descriptor
    // to search (the control factory's).

    // This descriptor when its class and its skin descriptor's skin name are these (exactly),
    // else the first such among its sub-controls, depth first in list order; null when none.
    RCPtr<LControlDescriptor> FindInTree(const StringW& className, const StringW& skinName) const;
    // For a control of an application skin (empty skin class): the first skin whose display
    // name is the descriptor's skin name exactly; null otherwise.
    RCPtr<LAppSkin> FindAppSkin(const LApplicationDescriptor& application) const;
    // For a control in a class's skin: the first descriptor of the application, over every
    // skin's controls in order, that defines that skin (FindInTree); null otherwise.
    RCPtr<LControlDescriptor> FindSkinDefinition(const LApplicationDescriptor& application) const;
    // The stored description of this control: the sub-control of its name in its skin's
    // definition, or the control of its name in its application skin; null when missing.
    RCPtr<LControlDescriptor> FindDefinition(const LApplicationDescriptor& application) const;
    // The class names of every descriptor that exists, each once, sorted by code units, empty
    // ones left out; their number.
    static int32_t GetAllClassNames(StringArrayT& names);
    // Adds this descriptor's table under (skin class, control name) and, below it, those of
    // its sub-controls at every depth; a key already in the map keeps its table.
    void CollectStringTables(SkinStringTables& tables) const;

    // Edits that reach every descriptor that exists, in order of construction, passing over
    // the excluded ones (by identity) and what lacks the identifier, skin descriptor, layout or
    // look an edit reads. Each returns the number of descriptors it counted.

    // Descriptors of the old class take the new one (an empty or equal new name changes
    // nothing), their skin descriptor the skin identifier of (new class, its skin name); each
    // is counted. Descriptors in a skin of the old class are identified in the same skin of the
    // new one, uncounted (not for an empty new name: no class's skin has an empty class).
    static int32_t RenameClass(const StringW& oldClassName, const StringW& newClassName,
                               const RCPtrArray<LControlDescriptor>& excluded);
    // Skin descriptors of the skin take the identifier of (its class, new name), each counted;
    // descriptors identified in the skin are identified in the renamed one, uncounted.
    static int32_t RenameSkin(const RCPtr<LSkinIdentifier>& skin, const StringW& newSkinName,
                              const RCPtrArray<LControlDescriptor>& excluded);
    // Every descriptor of the identifier takes the edited descriptor's contents: one shared copy
    // of its string table and of its create parameters, one shared copy of its layout (a
    // layout equal to it stays), a font copy of its own, the font's inheritance and a copy of
    // its skin descriptor.
    static int32_t PropagateDescriptor(const RCPtr<LControlIdentifier>& identifier, const LControlDescriptor& edited,
                                       const RCPtrArray<LControlDescriptor>& excluded);
    // Every skin descriptor of the skin takes the edited skin's looks (over the same bases,
    // keeping the overrides of its own looks at the positions it had) and its sub-control
    // list, shared.
    static int32_t PropagateSkinDescriptor(const RCPtr<LSkinIdentifier>& skin, const LSkinDescriptor& edited,
                                           const RCPtrArray<LControlDescriptor>& excluded);

    HRESULT ReleaseInternalReferences() override;

    // Every descriptor that exists, in order of construction.
    static const RegisteredList<LControlDescriptor>& GetRegistered();

    RCPtr<LLayoutDescriptor> mLayout;
    RCPtr<LCreateParamTable> mCreateParams;
    RCPtr<LStringTable> mStringTable;
    int32_t mSpare = 0; // carried by Clone; nothing reads it
    RCPtr<LFontDescriptor> mFont;
    bool mFontInheritsFromParent = false;
    // The create function of the class, once the control factory resolved it; a new class
    // name clears it.
    ControlCreateFunction mCreateFunction = nullptr;

protected:
    ~LControlDescriptor() override;

private:
    friend class RegisteredList<LControlDescriptor>;

    LControlDescriptor(const StringW& className, const RCPtr<LControlIdentifier>& identifier);
    // The sub-control list, or null without a skin descriptor.
    LRCPtrArray<LControlDescriptor>* SubControls() const;
    int32_t InsertSubControl(LControlDescriptor* child);

    RCPtr<LControlIdentifier> mIdentifier;
    StringW mClassName;
    RCPtr<LSkinDescriptor> mSkinDescriptor;
};
}
