#pragma once
// An application skin: the skins of one application are told apart by a name and a list of
// suffixes ("Main" with "Large" and "Dark"); each has a font, a string table and the control
// descriptors of the application's windows. GUI thread only.
// The descriptors are held in an array whose members need the complete class.
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/ObjectBase/TaggableObject.h"
#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

#include <string>

namespace VX
{
class LFontDescriptor;
class LStringTable;

class AppSkinName
{
public:
    AppSkinName() = default;
    AppSkinName(const StringW& name, const StringArrayT& suffixes);
    virtual ~AppSkinName() = default;

    // The display name: the name, and with suffixes "--" and the suffixes joined by "_"
    // ("Main--Large_Dark").
    StringW GetFullName() const;
    // The same number of suffixes, the names and each suffix equal ignoring case.
    bool MatchesIgnoringCase(const AppSkinName& other) const;
    // The same skin to the skin editor: as MatchesIgnoringCase.
    bool operator==(const AppSkinName& other) const { return MatchesIgnoringCase(other); }
    // Whether the full names are one, ignoring case: ("Dup--X") and ("Dup", ["X"]), or ("a",
    // ["b_c"]) and ("a", ["b", "c"]). A skin's controls are identified under its full name, so
    // two such skins would share their controls: a description holds no two.
    bool SharesFullName(const AppSkinName& other) const;

    // The skin editor's own skin is the one named "Framework.Skinning", in any letter case,
    // without suffixes: so the editor finds it, and its file keeps that name
    // ("Framework.Skinning.appskin"), apart from the application's description.
    static const WCHAR kEditorSkinName[];
    bool IsEditorSkin() const;
    // The editor skin's name with any suffixes: a skin of the author's that takes it would be
    // a suffix away from the editor's own.
    bool HasEditorSkinName() const;

    StringW mName;
    StringArrayT mSuffixes;
};

class LAppSkin;

// "skins <full name> and <full name> have one full name" for the first two skins of one full
// name (AppSkinName::SharesFullName), null skins passed over; empty when every full name is its
// own. Two such skins would share the identities of their controls, so no reader or writer
// takes them.
std::string DescribeFullNameTwins(const RCPtrArray<LAppSkin>& skins);

class LAppSkin : public LTaggableObject
{
public:
    // A new skin in `out` holding a copy of the name and of the descriptor array and the font
    // and string table (either may be null); every descriptor is then identified as a control
    // of the new skin (LControlDescriptor::AttachToSkin). 0.
    static HRESULT Create(RCPtr<LAppSkin>& out, const AppSkinName& name, const RCPtr<LFontDescriptor>& font,
                          const RCPtr<LStringTable>& stringTable,
                          const RCPtrArray<LControlDescriptor>& controlDescriptors);

    const AppSkinName& GetName() const { return mName; }
    const RCPtr<LFontDescriptor>& GetFont() const { return mFont; }
    // The skin's font (null: none), as the skin editor sets it.
    void SetFont(const RCPtr<LFontDescriptor>& font) { mFont = font; }
    const RCPtr<LStringTable>& GetStringTable() const { return mStringTable; }
    const RCPtrArray<LControlDescriptor>& GetControlDescriptors() const { return mControlDescriptors; }

    // The name without suffixes.
    StringW ToString() const override;

    // A new skin holding a copy of the source (CopyFrom); null for a null source.
    static RCPtr<LAppSkin> Clone(const RCPtr<LAppSkin>& source);
    // Makes this skin a copy of the source that shares nothing an edit of one would change in
    // the other: the name, a copy of the font, of the string table (entries and language) and
    // of every child (CopyControlDescriptor), each child identified in this skin. Copying a
    // skin onto itself changes nothing. This skin.
    LAppSkin& CopyFrom(const LAppSkin& source);
    // Renames the skin and identifies every child, and its skin descriptor, under the new
    // display name. The name now held.
    const AppSkinName& SetName(const AppSkinName& name);
    // The index of the last child whose control name is the name exactly; -1 when none.
    int32_t FindChildIndex(const StringW& controlName) const;
    // The child list, for the editor to add, take out and reorder children in place.
    RCPtrArray<LControlDescriptor>& GetControlDescriptors() { return mControlDescriptors; }

private:
    LAppSkin(const AppSkinName& name, const RCPtr<LFontDescriptor>& font, const RCPtr<LStringTable>& stringTable,
             const RCPtrArray<LControlDescriptor>& controlDescriptors);
    ~LAppSkin() override;

    AppSkinName mName;
    RCPtr<LFontDescriptor> mFont;
    RCPtr<LStringTable> mStringTable;
    RCPtrArray<LControlDescriptor> mControlDescriptors;
};
}
