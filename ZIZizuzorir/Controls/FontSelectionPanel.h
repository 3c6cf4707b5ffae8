#pragma once
// VX::LFontSelectionPanel ("Framework.ControlEditorDialog.LayoutEditPanel.FontEditPanel"): the
// skin editor's panel for one font descriptor. Each property (family, style, size with its
// relative flag, x and y text overflow) is either overridden, its override button on and its box
// enabled, or inherited, its box disabled and showing the value inherited from the parent's font
// ("buttonFromParent" on) or from the application's font. A host loads a descriptor with
// SetFontDescriptor, reads the edit back with GetFontDescriptor, and hears of each change the
// user makes by "NID_VALUE_CHANGE" distributed from the panel; loading reports nothing.
//
// What the user did not touch reads back as it was loaded, since the host writes what it reads
// into the saved skin: a family the box does not list is added to it as an item, and a size the
// box's range does not hold widens the range. An override switched off and on again shows the
// value it held before, not the inherited one it showed meanwhile.
#include "ZIZizuzorir/ControlBase/FontDescriptor.h"
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Controls/EditorInputs.h"
#include "ZIZizuzorir/Controls/Panel.h"
#include "ZIZizuzorir/Controls/SkinContract.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

namespace VX
{
class LComboBox;

class LFontSelectionPanel : public LHandlingControl<LFontSelectionPanel, LPanel>
{
public:
    // The style box's items, whose index is the style code (1 bold, 2 italic, 4 underline, 8
    // strikeout).
    static constexpr int32_t kStyleCount = 16;
    static const WCHAR* const kStyleNames[kStyleCount];
    // The size box's range and steps.
    static constexpr double kMinSize = -10.0;
    static constexpr double kMaxSize = 40.0;
    static constexpr int32_t kSizeDecimalPlaces = 2;
    static constexpr double kSizeIncrement = 0.5;

    // Whether a font family of the name is installed. The panel asks through one process-wide
    // test, EnumerateInstalledFontFamilies unless replaced (tests offer their own families).
    using InstalledFamilyTest = bool (*)(const StringW& name);
    // The test used from now on (null: the installed families); the one it replaces.
    static InstalledFamilyTest SetInstalledFamilyTest(InstalledFamilyTest test);

    LFontSelectionPanel(const RCPtr<LControl>& parent, const StringW& name);
    ~LFontSelectionPanel() override;

    // The parts it binds (the two source buttons inside "inheritsFromPanel").
    static const SkinContract& Contract();

    // Binds the parts and fills the boxes: the panel base's failure unchanged; E_FAIL when a
    // part is missing or of another class, or the set-up raises a runtime error.
    HRESULT Initialize() override;

    // Loads the descriptor with the inherited values of the application's font and, when
    // `inheritsFromParent`, the parent's font (either may be null). Reports nothing. 0;
    // E_INVALIDARG for a null descriptor (nothing changes).
    HRESULT SetFontDescriptor(const RCPtr<LFontDescriptor>& descriptor, const RCPtr<LFontDescriptor>& applicationFont,
                              const RCPtr<LFontDescriptor>& parentFont, bool inheritsFromParent);
    // A new descriptor of the overridden values (the others not set) into `descriptor`, and
    // whether "buttonFromParent" is on. 0.
    HRESULT GetFontDescriptor(RCPtr<LFontDescriptor>& descriptor, bool& inheritsFromParent) const;

    // The families of the panel's fixed list that are installed, in the list's order, appended
    // after clearing `names`: S_OK; E_FAIL when none is.
    static HRESULT GetFontFamilyNames(StringArrayT& names);
    // The overflow names of the axis (0 x: "Clip", "Expand", "Wrap"; 1 y: "Clip", "Expand"),
    // appended: S_OK; E_FAIL for another axis.
    static HRESULT GetTextOverflowNames(int32_t axis, StringArrayT& names);

private:
    // The inherited values of one source.
    struct InheritedFont
    {
        StringW family;
        float size = 0;
        int32_t style = 0;
    };

    // The part's change: the boxes it governs follow it, then the host hears of it unless the
    // panel is loading. 1.
    int32_t OnChildValueChange(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                               int32_t extra);
    // The source the inherited values come from now: the parent's while "buttonFromParent" is on.
    const InheritedFont& Inherited() const;
    // Selects the family in the family box, adding it as an item when the box lacks it; nothing
    // selected for the empty name.
    void ShowFamily(const StringW& family);
    // The family the family box selects; empty for none.
    StringW ShownFamily() const;
    // The size in the size box, whose range widens to hold a size above its maximum.
    void ShowSize(double size);
    void FillBox(LComboBox& box, const StringArrayT& names);

    RCPtr<LButton> mOverrideName;
    RCPtr<LComboBox> mFamilyBox;
    RCPtr<LButton> mOverrideStyle;
    RCPtr<LComboBox> mStyleBox;
    RCPtr<LButton> mOverrideSize;
    RCPtr<LNumericUpDown> mSizeBox;
    // The size shown, read back unchanged while the box holds it.
    LoadedValue mSize;
    RCPtr<LButton> mRelative;
    RCPtr<LButton> mOverrideXOverflow;
    RCPtr<LComboBox> mXOverflowBox;
    RCPtr<LButton> mOverrideYOverflow;
    RCPtr<LComboBox> mYOverflowBox;
    RCPtr<LButton> mFromParent;
    RCPtr<LButton> mFromApp;

    InheritedFont mApplication;
    int32_t mApplicationXOverflow = 0;
    int32_t mApplicationYOverflow = 0;
    InheritedFont mParent;
    RCPtr<LFontDescriptor> mParentFont;
    // Each property's value while it was last overridden (as loaded until the user switches it
    // off), which switching its override on again shows; not set for one never overridden.
    RCPtr<LFontDescriptor> mOverridden = LFontDescriptor::Create();
    // The installed families the family box lists before any item added for a loaded family.
    int32_t mListedFamilies = 0;
    bool mUpdating = false;
};
}
