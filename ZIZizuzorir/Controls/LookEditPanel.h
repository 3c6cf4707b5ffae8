#pragma once
// VX::LLookEditPanel ("Framework.LookEditorPanel", "Framework.ControlEditorDialog.LookEditorPanel"):
// the skin editor's panel for one look of a control: its client part (a visual part docked inside
// four client offsets), its non-client list and its text descriptor (four edges, the alignments,
// the text colour and the font).
//
// In base mode it shows the parts of a look's base and hands back a new look over the registered
// base of the edited parts (GetLookDescriptor); in override mode it shows what one look overrides
// of its base, a button per part saying whether the part is overridden, and writes the overrides
// into a look the host gives it (UpdateLookDescriptor).
//
// Skin objects are shared registry objects: an edit of the client part takes the docked part the
// inputs describe from the registry, an edit of the text builds a new text descriptor, and each
// reports "NID_VALUE_CHANGE"; the host then reads what it needs. An edit changes only what it
// edits, since the host writes what it reads into the description: the part an edit does not
// touch is handed back as loaded (an empty non-client list too, which the list panel shows as
// none), and so is what the inputs cannot show of an edited one (a named or gradient text part, a
// client part's mask, values finer than an input's places) until the input that shows it is
// edited. Loading a look with SetLookDescriptor reports nothing. Copy text asks the host by
// "NID_COPY_TEXT_DESCRIPTOR_REQ" to give the text to the control's other looks.
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/ControlBase/LookTextDescriptor.h"
#include "ZIZizuzorir/Controls/EditorInputs.h"
#include "ZIZizuzorir/Controls/Panel.h"
#include "ZIZizuzorir/Controls/SkinContract.h"

#include <array>

namespace VX
{
class LButton;
class LColorizerColorSelectorPanel;
class LDockedPart;
class LFontDescriptor;
class LFontSelectionPanel;
class LLookDescriptor;
class LLookDescriptorBase;
class LNonClientList;
class LNonClientListEditPanel;
class LNumericUpDown;
class LPartEditPanel;

class LLookEditPanel : public LHandlingControl<LLookEditPanel, LPanel>
{
public:
    // The client offsets' bound: left and top run from 0 up to it, right and bottom from minus
    // it up to 0; the text's absolute edges from minus it to it.
    static constexpr int32_t kMaxOffset = 9999;
    // The placement a look without text shows.
    static const TextPlacement kDefaultPlacement;

    LLookEditPanel(const RCPtr<LControl>& parent, const StringW& name);
    ~LLookEditPanel() override;

    static const SkinContract& Contract();

    // The panel base's failure unchanged; E_FAIL when a part is missing or of another class, or
    // the set-up raises a runtime error. The inputs get their ranges, the client part's label
    // its text.
    HRESULT Initialize() override;

    // Loads the look (may be null) in the mode without a report: in base mode its base's parts,
    // in override mode its overrides, the base's parts shown where it overrides none. The font
    // panel shows `inheritedFont` where the text's font sets nothing. 0.
    HRESULT SetLookDescriptor(const RCPtr<LLookDescriptor>& look, bool editingOverride,
                              const RCPtr<LFontDescriptor>& inheritedFont);
    // Base mode: a new look over the registered base of the current parts into `look` (null
    // while there is no client part): the loaded base while they draw as it does, the text's
    // font aside, which a skin file does not keep. 0; E_INVALIDARG in override mode, `look`
    // untouched.
    HRESULT GetLookDescriptor(RCPtr<LLookDescriptor>& look) const;
    // Override mode: the current overrides written into the look. 0; E_INVALIDARG for null or in
    // base mode, nothing written.
    HRESULT UpdateLookDescriptor(const RCPtr<LLookDescriptor>& look) const;
    // The text as the panel shows it (null: none); in base mode also a font edited alone, which
    // the look GetLookDescriptor builds does not take.
    const RCPtr<LLookTextDescriptor>& GetShownText() const { return mTextDescriptor; }
    // Whether the user changed anything since the last SetLookDescriptor.
    bool IsEdited() const { return mEdited; }

private:
    // The edges' and alignments' inputs in the order of ShowPlacement's values.
    static constexpr size_t kPlacementInputs = 10;
    std::array<LNumericUpDown*, kPlacementInputs> PlacementInputs() const;
    void ShowPlacement(const TextPlacement& placement);
    // The client offsets' inputs: left, top, right, bottom.
    std::array<LNumericUpDown*, 4> ClientOffsetInputs() const;
    TextPlacement ShownPlacement() const;
    // The text colour of a loaded text descriptor; false when it has no part with a colorizer.
    static bool TextColorOf(const LLookTextDescriptor& text, ColorRGBA& color);
    // The parts as the inputs describe them.
    RCPtr<LDockedPart> BuildClientPart();
    RCPtr<LLookTextDescriptor> BuildTextDescriptor() const;
    bool IsClientInput(const LNotificationDistributor* sender) const;
    bool IsTextInput(const LNotificationDistributor* sender) const;

    int32_t OnOverrideChanged(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                              int32_t extra);
    int32_t OnValueChanged(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                           int32_t extra);
    int32_t OnCopyToAllOtherLooksClicked(const RCPtr<LNotificationDistributor>& sender,
                                         const RCPtr<LNotification>& notification, int32_t extra);

    RCPtr<LDockedPart> mClientPart;
    RCPtr<LNonClientList> mNonClientList;
    RCPtr<LLookTextDescriptor> mTextDescriptor;
    bool mEditingOverride = false;

    RCPtr<LControl> mClientArea;
    RCPtr<LControl> mClientPosition;
    RCPtr<LPartEditPanel> mPartEditor;
    RCPtr<LControl> mClientAreaHeader;
    RCPtr<LControl> mPartLabel;
    RCPtr<LButton> mClientOverride;
    RCPtr<LNumericUpDown> mClientBottom;
    RCPtr<LNumericUpDown> mClientLeft;
    RCPtr<LNumericUpDown> mClientRight;
    RCPtr<LNumericUpDown> mClientTop;
    RCPtr<LNonClientListEditPanel> mNonClientListEditor;
    RCPtr<LButton> mTextOverride;
    RCPtr<LButton> mTextEnabled;
    RCPtr<LButton> mCopyText;
    RCPtr<LControl> mTextPanel;
    RCPtr<LPanel> mTextHeader;
    RCPtr<LPanel> mTextEditor;
    RCPtr<LColorizerColorSelectorPanel> mTextColor;
    RCPtr<LFontSelectionPanel> mFontPanel;
    RCPtr<LNumericUpDown> mTopAbsolute;
    RCPtr<LNumericUpDown> mTopRelative;
    RCPtr<LNumericUpDown> mLeftAbsolute;
    RCPtr<LNumericUpDown> mLeftRelative;
    RCPtr<LNumericUpDown> mBottomAbsolute;
    RCPtr<LNumericUpDown> mBottomRelative;
    RCPtr<LNumericUpDown> mRightAbsolute;
    RCPtr<LNumericUpDown> mRightRelative;
    RCPtr<LNumericUpDown> mAlignX;
    RCPtr<LNumericUpDown> mAlignY;
    // The panel fills its own inputs: their changes are not the user's.
    bool mUpdating = false;

    // What the last load showed, of which a rebuild keeps what the user has not edited: the
    // look's base while the parts draw as it does, the client part's visual part until the part
    // panel reports an edit, the text's part until the colour is chosen, its font until the font
    // panel reports an edit, and each placement value and client offset while its input holds it.
    // Null parts: the look had none, so the inputs' are taken.
    RCPtr<LLookDescriptorBase> mLoadedBase;
    RCPtr<LDockedPart> mLoadedClientPart;
    RCPtr<LLookTextDescriptor> mLoadedText;
    bool mEdited = false;
    bool mClientPartEdited = false;
    bool mTextColorEdited = false;
    bool mTextFontEdited = false;
    std::array<LoadedValue, kPlacementInputs> mLoadedPlacement;
    // The client offsets as loaded, in the order left, top, right, bottom.
    std::array<LoadedValue, 4> mLoadedOffsets;
};
}
