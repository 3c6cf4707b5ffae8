#pragma once
// VX::LColorizerEditPanel ("Framework.ColorizorPanel"): the skin editor's panel for one
// colorizer and the alpha modifier that goes with it. A header row with the enable button
// switches the colorizer on or off; the body holds the fill type (solid, linear or radial
// gradient), the colour, for gradients the end colour and the start and end points, and the
// alpha modifier. Rows that do not apply are collapsed with the vertical size animation.
//
// It only holds values: SetColorizer shows a colorizer and reports nothing; every change the
// user makes is reported with "NID_VALUE_CHANGE" from the panel itself (no parameter), after
// which the host reads GetColorizer, a colorizer of the registry.
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Controls/EditorInputs.h"
#include "ZIZizuzorir/Controls/Panel.h"
#include "ZIZizuzorir/Controls/SkinContract.h"

namespace VX
{
class LButton;
class LColorizer;
class LColorizerColorSelectorPanel;
class LComboBox;
class LNumericUpDown;

class LColorizerEditPanel : public LHandlingControl<LColorizerEditPanel, LPanel>
{
public:
    LColorizerEditPanel(const RCPtr<LControl>& parent, const StringW& name);
    ~LColorizerEditPanel() override;

    static const SkinContract& Contract();

    // The panel's base, its parts bound (E_FAIL when one is missing) and their ranges set, the
    // body collapsed. E_FAIL when anything on the way throws the framework's runtime error.
    HRESULT Initialize() override;

    // Shows the colorizer (null: switched off) and the alpha modifier, each clamped by its
    // input; a solid colorizer leaves the end colour and the points as they were. Reports
    // nothing. 0. The alpha modifier and the points read back as loaded, also outside their
    // inputs' ranges, until the user changes them.
    HRESULT SetColorizer(const RCPtr<LColorizer>& colorizer, float alphaModifier);
    // The registry's colorizer of the shown values (no fill type chosen counts as solid), the
    // loaded one itself while they are its values (another record of the same value never takes
    // its place), and the alpha modifier, which belongs to the host's part; while switched off a
    // null colorizer. 0.
    HRESULT GetColorizer(RCPtr<LColorizer>& colorizer, float& alphaModifier) const;
    // Not allowed: the colorizer is switched on and the button locked. Allowed: the button is
    // unlocked as it is. 0.
    HRESULT SetDisableAllowed(bool allowed);
    // Hidden collapses the header and the body's rows and hides the alpha modifier's row, which
    // the skin gives no size to animate; shown brings back that row and what the enable button
    // and the fill type ask for. 0.
    HRESULT SetHidden(bool hidden);

private:
    bool IsEnabledChecked() const;
    // The body's rows as the enable button (`show`) and the fill type ask.
    void UpdateSubPanels(bool show);
    int32_t OnEnabledOrFillTypeChanged(const RCPtr<LNotificationDistributor>& sender,
                                       const RCPtr<LNotification>& notification, int32_t extra);
    int32_t OnInputChanged(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                           int32_t extra);
    void ReportChange();

    RCPtr<LColorizerColorSelectorPanel> mColorSelector;
    RCPtr<LColorizerColorSelectorPanel> mEndColorSelector;
    RCPtr<LNumericUpDown> mAlphaModifier;
    RCPtr<LNumericUpDown> mStartX;
    RCPtr<LNumericUpDown> mStartY;
    RCPtr<LNumericUpDown> mEndX;
    RCPtr<LNumericUpDown> mEndY;
    RCPtr<LComboBox> mFillType;
    RCPtr<LButton> mEnableButton;
    RCPtr<LPanel> mEditPanel;
    RCPtr<LPanel> mGradientPanel;
    RCPtr<LPanel> mHeaderPanel;
    RCPtr<LPanel> mFillTypeRow;
    RCPtr<LPanel> mAlphaModifierRow;
    RCPtr<LColorizer> mLoadedColorizer; // as SetColorizer showed it
    LoadedValue mLoadedAlpha, mLoadedStartX, mLoadedStartY, mLoadedEndX, mLoadedEndY;
    bool mUpdating = false;
};
}
