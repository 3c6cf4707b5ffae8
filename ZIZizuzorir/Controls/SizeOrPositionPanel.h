#pragma once
// VX::LSizeOrPositionPanel ("Framework.ControlEditorDialog.LayoutEditPanel.PositionPanel",
// "...SizeToControlPanel", "...MinMaxSizeToControlPanel"): the skin editor's panel for one layout
// record of one axis: a position, a size or a minimum or maximum size. Each measures against a
// reference, picked in the reference box, plus a relative and an absolute offset; a position adds
// an anchor and a docked flag. A panel whose skin has "comboBoxPositionToControl" edits positions
// only; one with "comboBoxSizeToControl" edits sizes or limits, whichever it was last loaded with.
// A host loads a record with a Set operation, reads it back with the Get operation of the mode,
// and hears of each change the user makes by "NID_VALUE_CHANGE" distributed from the panel;
// loading reports nothing.
//
// The reference box lists the fixed references first, then the names of the siblings (a
// position's and a size's), and reads back as the record's kind the index, at most that of the
// first name. A reference the list lacks (a sibling not among those given, a limit naming one
// child) is added as an item of its own and reads back as loaded: the host writes what it reads
// into the saved skin, even when the user changed something else. So do the boxes' values: one
// the user left reads back exactly as loaded, one the user changed to the box's decimal places.
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/ControlBase/LayoutDescriptor.h"
#include "ZIZizuzorir/Controls/EditorInputs.h"
#include "ZIZizuzorir/Controls/Panel.h"
#include "ZIZizuzorir/Controls/SkinContract.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

#include <initializer_list>

namespace VX
{
class LComboBox;

class LSizeOrPositionPanel : public LHandlingControl<LSizeOrPositionPanel, LPanel>
{
public:
    enum Mode : int32_t
    {
        kPositionMode = 0,
        kSizeMode = 1,
        kLimitMode = 2,
    };
    // The boxes' ranges and steps; the absolute box keeps the decimal places its skin gives it.
    static constexpr double kMinAnchor = 0.0, kMaxAnchor = 1.0;
    static constexpr double kMinAbsolute = -9999.0, kMaxAbsolute = 9999.0;
    static constexpr double kMinRelative = -9.9999, kMaxRelative = 9.9999;
    static constexpr int32_t kFractionDecimalPlaces = 4;
    static constexpr double kFractionIncrement = 0.05;
    static constexpr double kAbsoluteIncrement = 1.0;

    LSizeOrPositionPanel(const RCPtr<LControl>& parent, const StringW& name);
    ~LSizeOrPositionPanel() override;

    // Two create functions of the one class, so that the skin check holds the records of the
    // position type to the parts of a position panel and those of the size types to the parts of
    // a size panel.
    static RCPtr<LControl> CreatePositionPanel(const RCPtr<LControl>& parent,
                                               const RCPtr<LControlDescriptor>& descriptor);
    static RCPtr<LControl> CreateSizePanel(const RCPtr<LControl>& parent, const RCPtr<LControlDescriptor>& descriptor);
    // The parts each mode binds.
    static const SkinContract& PositionContract();
    static const SkinContract& SizeContract();

    // Fixes the mode (position exactly when "comboBoxPositionToControl" is there), binds the
    // mode's parts and gives the boxes their ranges: the panel base's failure unchanged; E_FAIL
    // when a part is missing or of another class, or the set-up raises a runtime error.
    HRESULT Initialize() override;
    Mode GetMode() const { return mMode; }

    // Loads a position with the references of a control among `siblings`, or of a top-level
    // control (the screen's references; the docked flag then off and disabled). 0; E_INVALIDARG
    // for no record, E_FAIL unless in position mode (nothing changes).
    HRESULT SetPosition(const LayoutPosition* position, const StringArrayT& siblings, bool topLevel);
    // Loads a size and puts the panel in size mode. 0; E_INVALIDARG for no record, E_FAIL in
    // position mode (nothing changes).
    HRESULT SetSize(const LayoutSize* size, const StringArrayT& siblings, bool topLevel);
    // Loads a limit and puts the panel in limit mode; the names are not used. 0; E_INVALIDARG
    // for no record, E_FAIL in position mode (nothing changes).
    HRESULT SetMinMaxSize(const LayoutLimit* limit, const StringArrayT& siblings);

    // The record as the panel shows it. 0; E_INVALIDARG for no record, E_FAIL in another mode
    // (the record left as it was).
    HRESULT GetPosition(LayoutPosition* position) const;
    HRESULT GetSize(LayoutSize* size) const;
    HRESULT GetMinMaxSize(LayoutLimit* limit) const;

private:
    // Any part's change reaches the host unless the panel is loading. 1.
    int32_t OnChildValueChange(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                               int32_t extra);
    void ShowOffsets(float relative, double absolute);
    // The reference box holds the fixed references, then the names, nothing chosen.
    void FillReferences(std::initializer_list<const WCHAR*> fixed, const StringArrayT& names);
    // Selects the last item after the fixed ones of exactly that text, one added for it when
    // there is none; the first item for the empty name.
    void SelectName(const StringW& name);
    // The selected index, and its text when the index is at least `named`.
    int32_t SelectedReference(int32_t named, StringW& name) const;

    Mode mMode = kSizeMode;
    int32_t mFixedReferences = 0;
    bool mUpdating = false;
    RCPtr<LComboBox> mReferenceBox;
    RCPtr<LButton> mDocked;
    RCPtr<LNumericUpDown> mAnchor;
    RCPtr<LNumericUpDown> mAbsolute;
    RCPtr<LNumericUpDown> mRelative;
    // What each box was loaded with, read back unchanged while the box holds it.
    LoadedValue mAnchorValue;
    LoadedValue mAbsoluteValue;
    LoadedValue mRelativeValue;
};
}
