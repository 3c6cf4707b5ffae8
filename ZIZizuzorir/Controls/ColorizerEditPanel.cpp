/*
 * Edits an optional colorizer together with an alpha modifier. SetColorizer loads both into the
 * inputs, GetColorizer works them out again from what the inputs show, and a change by the user is
 * reported with a notification after which the host reads the values back. While mUpdating is set
 * the handlers report nothing, so loading is silent. Initialize must have succeeded before the
 * other methods are called, as they use the bound parts unchecked. The enable button and the fill
 * type together decide which sub-panels are expanded.
 */
#include "ZIZizuzorir/Controls/ColorizerEditPanel.h"
#include "ZIZizuzorir/Controls/UpdatingScope.h"

#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ColorizerColorSelectorPanel.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/EditorInputs.h"
#include "ZIZizuzorir/Controls/NumericUpDown.h"
#include "ZIZizuzorir/ObjectBase/Exception.h"
#include "ZIZizuzorir/Utilities/Graphics/Colorizer.h"

namespace VX
{
namespace
{
const WCHAR kColorizerValueChange[] = u"NID_VALUE_CHANGE";
// The direction of every collapse and expand in this panel. The four parts animated with it are
// the four the contract lists with it.
constexpr int32_t kVertical = 1;
constexpr double kPointLimit = 9999.0;
}

LColorizerEditPanel::LColorizerEditPanel(const RCPtr<LControl>& parent, const StringW& name)
    : LHandlingControl(parent, name)
{
}

LColorizerEditPanel::~LColorizerEditPanel() = default;

const SkinContract& LColorizerEditPanel::Contract()
{
    using Self = LColorizerEditPanel;
    // Built on the first call and shared by all panels. Each bound part ties a skin path to the
    // member that BindSkinParts fills.
    static const SkinContract contract{
        "LColorizerEditPanel",
        {
            BoundPart<Self, LPanel, &Self::mEditPanel>(u"panelEditColorizer"),
            BoundPart<Self, LPanel, &Self::mHeaderPanel>(u"panelHeader"),
            BoundPart<Self, LButton, &Self::mEnableButton>(u"panelHeader/buttonEnabled"),
            BoundPart<Self, LPanel, &Self::mFillTypeRow>(u"panelEditColorizer/panelFillType"),
            BoundPart<Self, LComboBox, &Self::mFillType>(u"panelEditColorizer/panelFillType/comboBoxFillType"),
            BoundPart<Self, LColorizerColorSelectorPanel, &Self::mColorSelector>(u"panelEditColorizer/colorSelector"),
            BoundPart<Self, LPanel, &Self::mGradientPanel>(u"panelEditColorizer/gradientEditPanel"),
            BoundPart<Self, LColorizerColorSelectorPanel, &Self::mEndColorSelector>(
                u"panelEditColorizer/gradientEditPanel/colorSelectorPanelGradientEndColor"),
            BoundPart<Self, LPanel, &Self::mAlphaModifierRow>(u"panelEditColorizer/panelAlphaMod"),
            BoundPart<Self, LNumericUpDown, &Self::mAlphaModifier>(
                u"panelEditColorizer/panelAlphaMod/numericUpDownAlphaMod"),
            BoundPart<Self, LNumericUpDown, &Self::mStartX>(
                u"panelEditColorizer/gradientEditPanel/xyValuesPanelGradientStart/numericUpDownX"),
            BoundPart<Self, LNumericUpDown, &Self::mStartY>(
                u"panelEditColorizer/gradientEditPanel/xyValuesPanelGradientStart/numericUpDownY"),
            BoundPart<Self, LNumericUpDown, &Self::mEndX>(
                u"panelEditColorizer/gradientEditPanel/xyValuesPanelGradientEnd/numericUpDownX"),
            BoundPart<Self, LNumericUpDown, &Self::mEndY>(
                u"panelEditColorizer/gradientEditPanel/xyValuesPanelGradientEnd/numericUpDownY"),
        },
        // The fill types, in the order of the colorizer's type codes.
        {
            {u"panelEditColorizer/panelFillType/comboBoxFillType", u"ITEM.0", nullptr},
            {u"panelEditColorizer/panelFillType/comboBoxFillType", u"ITEM.1", nullptr},
            {u"panelEditColorizer/panelFillType/comboBoxFillType", u"ITEM.2", nullptr},
        },
        {},
        {
            {u"panelHeader", kVertical},
            {u"panelEditColorizer/colorSelector", kVertical},
            {u"panelEditColorizer/panelFillType", kVertical},
            {u"panelEditColorizer/gradientEditPanel", kVertical},
        },
    };
    return contract;
}

HRESULT LColorizerEditPanel::Initialize()
{
    HRESULT result = LPanel::Initialize();
    if (result < 0)
        return result;
    try
    {
        mNotificationHandler = new LNotificationHandler<LColorizerEditPanel>(this);
        // Everything below uses the parts without a null check, so a failed binding has to end
        // here.
        if (BindSkinParts(*this, Contract()) < 0)
            return E_FAIL;
        // The modifier is a factor from 0 to 1. Its step of 0.005 needs the three decimal places:
        // with two, 0.005 and 0.010 could not be told apart.
        mAlphaModifier->SetValueRange(0.0, 1.0, 0);
        mAlphaModifier->SetDecimalPlaces(3);
        mAlphaModifier->SetIncrement(0.005);
        for (LNumericUpDown* point : {mStartX.Get(), mStartY.Get(), mEndX.Get(), mEndY.Get()})
            point->SetValueRange(-kPointLimit, kPointLimit, 0);

        using Self = LColorizerEditPanel;
        // The button and the fill type share a handler of their own because they change which
        // sub-panels show; the other inputs only need reporting.
        mNotificationHandler->RegisterHandler(&Self::OnEnabledOrFillTypeChanged, 0, mEnableButton,
                                              kColorizerValueChange, 0);
        mNotificationHandler->RegisterHandler(&Self::OnEnabledOrFillTypeChanged, 0, mFillType, u"NID_SELECTION_CHANGE",
                                              0);
        // The alpha modifier is reported like the other inputs, so that the host never keeps an
        // old one.
        for (const RCPtr<LNumericUpDown>& input : {mStartX, mStartY, mEndX, mEndY, mAlphaModifier})
            mNotificationHandler->RegisterHandler(&Self::OnInputChanged, 0, input, kColorizerValueChange, 0);
        for (const RCPtr<LColorizerColorSelectorPanel>& selector : {mColorSelector, mEndColorSelector})
            mNotificationHandler->RegisterHandler(&Self::OnInputChanged, 0, selector, kColorizerValueChange, 0);

        // No colorizer is loaded yet, so the panel starts with its sub-panels collapsed until
        // SetColorizer or the enable button opens them.
        UpdateSubPanels(false);
    }
    catch (const ExceptionBase&)
    {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT LColorizerEditPanel::SetColorizer(const RCPtr<LColorizer>& colorizer, float alphaModifier)
{
    // Held to the end of the method, since setting the inputs can raise the same notifications as
    // the user's changes.
    const UpdatingScope updating(mUpdating);
    // Kept so that GetColorizer can hand back this very object when the inputs still describe the
    // same values.
    mLoadedColorizer = colorizer;
    mLoadedAlpha.Show(*mAlphaModifier, alphaModifier);
    // Null only unticks the button: fill type, colours and points keep what they showed, and
    // ticking it again makes a colorizer from them.
    mEnableButton->SetChecked(bool(colorizer));
    if (colorizer)
    {
        // A solid colorizer leaves the end colour and the points as they were. A type other than
        // the three handled here changes neither the fill type nor the colours.
        const int32_t type = colorizer->GetType();
        if (type == LColorizer::Solid)
        {
            mFillType->SetSelectedIndex(0);
            mColorSelector->SetColor(colorizer->GetColor());
        }
        else if (type == LColorizer::LinearGradient || type == LColorizer::RadialGradient)
        {
            // The type code serves directly as the item index, which is why the contract's items
            // must stay in the order of the codes; GetColorizer relies on the same match the other
            // way round.
            mFillType->SetSelectedIndex(type);
            mColorSelector->SetColor(colorizer->GetColor());
            mEndColorSelector->SetColor(colorizer->GetGradientEndColor());
            mLoadedStartX.Show(*mStartX, colorizer->GetGradientStartX());
            mLoadedStartY.Show(*mStartY, colorizer->GetGradientStartY());
            mLoadedEndX.Show(*mEndX, colorizer->GetGradientEndX());
            mLoadedEndY.Show(*mEndY, colorizer->GetGradientEndY());
        }
    }
    // Called directly so that the sub-panels fit the loaded state even if none of the setters
    // above raised a notification.
    UpdateSubPanels(IsEnabledChecked());
    return S_OK;
}

HRESULT LColorizerEditPanel::GetColorizer(RCPtr<LColorizer>& colorizer, float& alphaModifier) const
{
    // Null is the answer for a panel whose enable button is off, and S_OK is returned with it.
    colorizer = nullptr;
    // The alpha modifier belongs to the host's part, with or without a colorizer.
    alphaModifier = float(mLoadedAlpha.Read(*mAlphaModifier));
    if (!IsEnabledChecked())
        return S_OK;
    ColorRGBA color;
    mColorSelector->GetColor(color);
    const int32_t type = mFillType->GetSelectedIndex();
    // An index of -1, with no fill type chosen, is also taken as solid, so an enabled panel does
    // not pass a negative type to the registry. End colour and points are fixed values here, so
    // leftover gradient inputs do not make two equal solid fills differ.
    if (type <= LColorizer::Solid)
        colorizer = LColorizer::FindOrCreate(color, LColorizer::Solid, ColorRGBA(), 0, 0, 0, 0);
    else
    {
        ColorRGBA endColor;
        mEndColorSelector->GetColor(endColor);
        // The points are read through the same loaded values that showed them in SetColorizer, so
        // the pairs of value and input must match in both methods.
        colorizer = LColorizer::FindOrCreate(color, type, endColor, float(mLoadedStartX.Read(*mStartX)),
                                             float(mLoadedStartY.Read(*mStartY)), float(mLoadedEndX.Read(*mEndX)),
                                             float(mLoadedEndY.Read(*mEndY)));
    }
    // The registry gives the first colorizer of the value, which may be another record of the
    // same value (the editor's own among them): the loaded one's value keeps the loaded one.
    if (colorizer->HasSameValues(mLoadedColorizer.Get()))
        colorizer = mLoadedColorizer;
    return S_OK;
}

HRESULT LColorizerEditPanel::SetDisableAllowed(bool allowed)
{
    // A colorizer that may not be disabled has to be on, so the button is ticked before it is
    // locked. Allowing it again only unlocks the button and leaves it ticked. This runs outside
    // the updating scope, so a value change raised by the tick is reported to the host.
    if (!allowed)
        mEnableButton->SetChecked(true);
    mEnableButton->SetEnabled(allowed);
    return S_OK;
}

HRESULT LColorizerEditPanel::SetHidden(bool hidden)
{
    // Hiding collapses the sub-panels whatever the button says; showing brings them back only if
    // it is ticked. The inputs are not changed, so GetColorizer gives the same answer for a hidden
    // panel.
    UpdateSubPanels(!hidden && IsEnabledChecked());
    // The alpha modifier belongs to the host's part whether or not the colorizer is on, so it
    // shows as long as the panel does and goes with the panel.
    mAlphaModifierRow->SetVisible(!hidden);
    if (hidden)
        mHeaderPanel->StartCollapseAnimation(kVertical);
    else
        mHeaderPanel->StartExpandAnimation(kVertical);
    return S_OK;
}

bool LColorizerEditPanel::IsEnabledChecked() const
{
    // The button's value is a number, split at the middle: 0.5 and above is on, 0.49 is off.
    return mEnableButton->GetValue() >= 0.5;
}

void LColorizerEditPanel::UpdateSubPanels(bool show)
{
    // The gradient panel is collapsed along with the others, whatever the fill type.
    if (!show)
    {
        mColorSelector->StartCollapseAnimation(kVertical);
        mGradientPanel->StartCollapseAnimation(kVertical);
        mFillTypeRow->StartCollapseAnimation(kVertical);
        return;
    }
    mColorSelector->StartExpandAnimation(kVertical);
    mFillTypeRow->StartExpandAnimation(kVertical);
    // Only a gradient has an end colour and points to edit: index 1 or 2 expands the panel, while
    // 0 or -1 collapses it.
    if (mFillType->GetSelectedIndex() > 0)
        mGradientPanel->StartExpandAnimation(kVertical);
    else
        mGradientPanel->StartCollapseAnimation(kVertical);
}

int32_t LColorizerEditPanel::OnEnabledOrFillTypeChanged(const RCPtr<LNotificationDistributor>&,
                                                        const RCPtr<LNotification>&, int32_t)
{
    // Done during loading too, because the layout must follow the inputs; only the report is held
    // back.
    UpdateSubPanels(IsEnabledChecked());
    if (!mUpdating)
        ReportChange();
    return 1;
}

int32_t LColorizerEditPanel::OnInputChanged(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&,
                                            int32_t)
{
    // The colour selectors report their own changes to this handler, which passes them on as a
    // change of the whole panel.
    if (!mUpdating)
        ReportChange();
    return 1;
}

void LColorizerEditPanel::ReportChange()
{
    // The notification carries no value, so the host has to call GetColorizer to learn the new
    // state.
    Distribute(LNotification::Create(kColorizerValueChange, nullptr));
}
}
