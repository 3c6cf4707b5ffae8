/*
 * Edits the three parts of a look: the client part with its offsets, the non-client list and the
 * text descriptor. Initialize binds the controls, SetLookDescriptor fills them from a look, and
 * each edit then passes through OnValueChanged, which rebuilds the part concerned and notifies the
 * host. The host reads the result with GetLookDescriptor when a base look is edited, or has it
 * written by UpdateLookDescriptor when overrides are edited; mEditingOverride decides which of the
 * two is accepted. The values as loaded are kept beside the inputs, so that what the user did not
 * touch comes back unchanged even where an input shows it rounded or clamped.
 */
#include "ZIZizuzorir/Controls/LookEditPanel.h"

#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/DockedPart.h"
#include "ZIZizuzorir/ControlBase/FontDescriptor.h"
#include "ZIZizuzorir/ControlBase/LookDescriptor.h"
#include "ZIZizuzorir/ControlBase/NonClientList.h"
#include "ZIZizuzorir/Controls/ColorizerColorSelectorPanel.h"
#include "ZIZizuzorir/Controls/EditorInputs.h"
#include "ZIZizuzorir/Controls/FontSelectionPanel.h"
#include "ZIZizuzorir/Controls/NonClientListEditPanel.h"
#include "ZIZizuzorir/Controls/PartEditPanel.h"
#include "ZIZizuzorir/Controls/UpdatingScope.h"
#include "ZIZizuzorir/ObjectBase/Exception.h"

namespace VX
{
namespace
{
// The same id is used both ways: the inputs send it to this panel, and the panel sends it on to
// its host.
const WCHAR kLookValueChange[] = u"NID_VALUE_CHANGE";
const WCHAR kLookCopyTextRequest[] = u"NID_COPY_TEXT_DESCRIPTOR_REQ";
const WCHAR kLookPartLabelId[] = u"LABEL_CLIENT_AREA_DEFINITION";
constexpr int32_t kLookHorizontal = 0;
constexpr int32_t kLookVertical = 1;
constexpr int32_t kRelativeDecimalPlaces = 4;
// Three places are needed to show the increment of 0.005.
constexpr int32_t kAlignmentDecimalPlaces = 3;
constexpr double kAlignmentIncrement = 0.005;
// The text part the panel makes: a solid square of the text colour, stretched, opaque.
constexpr int32_t kTextPartExtent = 4;
constexpr int32_t kStretch = 0;

void AnimateLook(LControl& control, bool expand, int32_t axis)
{
    if (expand)
        control.StartExpandAnimation(axis);
    else
        control.StartCollapseAnimation(axis);
}
}

// Shown when a look has no text, so that switching the text on builds one from usable values: 2
// and 0 for top and left, -2 and 1 for bottom and right. The alignments keep the defaults of
// TextPlacement.
const TextPlacement LLookEditPanel::kDefaultPlacement = [] {
    TextPlacement placement;
    placement.mTopAbs = 2;
    placement.mTopRel = 0;
    placement.mLeftAbs = 2;
    placement.mLeftRel = 0;
    placement.mBottomAbs = -2;
    placement.mBottomRel = 1;
    placement.mRightAbs = -2;
    placement.mRightRel = 1;
    return placement;
}();

LLookEditPanel::LLookEditPanel(const RCPtr<LControl>& parent, const StringW& name) : LHandlingControl(parent, name) {}

LLookEditPanel::~LLookEditPanel() = default;

// Ties the paths of the skin's controls to this class's members, with the type expected at each
// path. The table is a function-local static, built on the first call and shared by all panels. A
// control renamed or moved in the skin has to be changed here too.
const SkinContract& LLookEditPanel::Contract()
{
    using Self = LLookEditPanel;
    // The last list gives the axis of each control that is animated. It has to agree with the axes
    // passed in SetLookDescriptor and OnOverrideChanged: vertical for the two editing areas,
    // horizontal for the two override buttons.
    static const SkinContract contract{
        "LLookEditPanel",
        {
            BoundPart<Self, LControl, &Self::mClientArea>(u"panelClientAreaDefinition"),
            BoundPart<Self, LControl, &Self::mClientAreaHeader>(u"panelClientAreaDefinition/panelHeader"),
            BoundPart<Self, LControl, &Self::mClientPosition>(u"panelClientAreaDefinition/panelClientPosition"),
            BoundPart<Self, LPartEditPanel, &Self::mPartEditor>(u"panelClientAreaDefinition/panelPart"),
            BoundPart<Self, LNonClientListEditPanel, &Self::mNonClientListEditor>(u"panelNonClientList"),
            BoundPart<Self, LControl, &Self::mTextPanel>(u"panelTextDescriptor"),
            CheckedPart<LControl>(u"panelClientAreaDefinition/panelPart/panelHeader"),
            BoundPart<Self, LControl, &Self::mPartLabel>(u"panelClientAreaDefinition/panelPart/panelHeader/labelPart"),
            BoundPart<Self, LButton, &Self::mClientOverride>(
                u"panelClientAreaDefinition/panelHeader/buttonOverrideClientAreaDefinition"),
            CheckedPart<LControl>(u"panelClientAreaDefinition/panelClientPosition/panelEditPosition"),
            BoundPart<Self, LNumericUpDown, &Self::mClientBottom>(
                u"panelClientAreaDefinition/panelClientPosition/panelEditPosition/numericUpDownClientOffsetBottom"),
            BoundPart<Self, LNumericUpDown, &Self::mClientLeft>(
                u"panelClientAreaDefinition/panelClientPosition/panelEditPosition/numericUpDownClientOffsetLeft"),
            BoundPart<Self, LNumericUpDown, &Self::mClientRight>(
                u"panelClientAreaDefinition/panelClientPosition/panelEditPosition/numericUpDownClientOffsetRight"),
            BoundPart<Self, LNumericUpDown, &Self::mClientTop>(
                u"panelClientAreaDefinition/panelClientPosition/panelEditPosition/numericUpDownClientOffsetTop"),
            BoundPart<Self, LPanel, &Self::mTextHeader>(u"panelTextDescriptor/panelHeader"),
            BoundPart<Self, LButton, &Self::mTextEnabled>(u"panelTextDescriptor/panelHeader/buttonIsEnabled"),
            BoundPart<Self, LButton, &Self::mCopyText>(u"panelTextDescriptor/panelHeader/buttonCopyToAllOtherLooks"),
            BoundPart<Self, LButton, &Self::mTextOverride>(
                u"panelTextDescriptor/panelHeader/buttonOverrideTextDescriptor"),
            BoundPart<Self, LPanel, &Self::mTextEditor>(u"panelTextDescriptor/panelEditTextDescriptor"),
            BoundPart<Self, LColorizerColorSelectorPanel, &Self::mTextColor>(
                u"panelTextDescriptor/panelEditTextDescriptor/colorSelectorPanelFontPartColorizor"),
            BoundPart<Self, LFontSelectionPanel, &Self::mFontPanel>(
                u"panelTextDescriptor/panelEditTextDescriptor/font"),
            CheckedPart<LPanel>(u"panelTextDescriptor/panelEditTextDescriptor/relativeAbsolutePanelTextBottom"),
            CheckedPart<LPanel>(u"panelTextDescriptor/panelEditTextDescriptor/relativeAbsolutePanelTextLeft"),
            CheckedPart<LPanel>(u"panelTextDescriptor/panelEditTextDescriptor/relativeAbsolutePanelTextRight"),
            CheckedPart<LPanel>(u"panelTextDescriptor/panelEditTextDescriptor/relativeAbsolutePanelTextTop"),
            BoundPart<Self, LNumericUpDown, &Self::mTopAbsolute>(
                u"panelTextDescriptor/panelEditTextDescriptor/relativeAbsolutePanelTextTop/numericUpDownAbsSize"),
            BoundPart<Self, LNumericUpDown, &Self::mTopRelative>(
                u"panelTextDescriptor/panelEditTextDescriptor/relativeAbsolutePanelTextTop/numericUpDownRelativeSize"),
            BoundPart<Self, LNumericUpDown, &Self::mLeftAbsolute>(
                u"panelTextDescriptor/panelEditTextDescriptor/relativeAbsolutePanelTextLeft/numericUpDownAbsSize"),
            BoundPart<Self, LNumericUpDown, &Self::mLeftRelative>(
                u"panelTextDescriptor/panelEditTextDescriptor/relativeAbsolutePanelTextLeft/numericUpDownRelativeSize"),
            BoundPart<Self, LNumericUpDown, &Self::mBottomAbsolute>(
                u"panelTextDescriptor/panelEditTextDescriptor/relativeAbsolutePanelTextBottom/numericUpDownAbsSize"),
            BoundPart<Self, LNumericUpDown, &Self::mBottomRelative>(
                u"panelTextDescriptor/panelEditTextDescriptor/relativeAbsolutePanelTextBottom/"
                u"numericUpDownRelativeSize"),
            BoundPart<Self, LNumericUpDown, &Self::mRightAbsolute>(
                u"panelTextDescriptor/panelEditTextDescriptor/relativeAbsolutePanelTextRight/numericUpDownAbsSize"),
            BoundPart<Self, LNumericUpDown, &Self::mRightRelative>(
                u"panelTextDescriptor/panelEditTextDescriptor/relativeAbsolutePanelTextRight/"
                u"numericUpDownRelativeSize"),
            BoundPart<Self, LNumericUpDown, &Self::mAlignX>(
                u"panelTextDescriptor/panelEditTextDescriptor/numericUpDownHAlignment"),
            BoundPart<Self, LNumericUpDown, &Self::mAlignY>(
                u"panelTextDescriptor/panelEditTextDescriptor/numericUpDownVAlignment"),
        },
        {
            {u"panelClientAreaDefinition/panelPart/panelHeader/labelPart", kLookPartLabelId, nullptr},
        },
        {},
        {
            {u"panelClientAreaDefinition/panelClientPosition", kLookVertical},
            {u"panelTextDescriptor/panelEditTextDescriptor", kLookVertical},
            {u"panelClientAreaDefinition/panelHeader/buttonOverrideClientAreaDefinition", kLookHorizontal},
            {u"panelTextDescriptor/panelHeader/buttonOverrideTextDescriptor", kLookHorizontal},
        },
    };
    return contract;
}

// Runs the base initialization, binds the controls, sets their ranges and registers the handlers.
// The order matters, as everything after the binding dereferences the bound members.
HRESULT LLookEditPanel::Initialize()
{
    HRESULT result = LPanel::Initialize();
    if (result < 0)
        return result;
    try
    {
        mNotificationHandler = new LNotificationHandler<LLookEditPanel>(this);
        // A failed binding ends the initialization here, before a member that was not bound could
        // be used.
        if (BindSkinParts(*this, Contract()) < 0)
            return E_FAIL;
        // Stays empty if there is no string table, and the label is then set to the empty text.
        StringW label;
        if (RCPtr<LStringTable> strings = mPartLabel->GetStringTable())
            strings->GetString(kLookPartLabelId, label);
        mPartLabel->SetText(label);
        // Held only to be named.
        mPartLabel = nullptr;

        // Client offsets are positive at the top and left and negative at the bottom and right. A
        // loaded offset outside its range is shown clamped, which is why mLoadedOffsets keeps the
        // real one.
        mClientTop->SetValueRange(0, kMaxOffset, 0);
        mClientLeft->SetValueRange(0, kMaxOffset, 0);
        mClientBottom->SetValueRange(-kMaxOffset, 0, 0);
        mClientRight->SetValueRange(-kMaxOffset, 0, 0);
        // The absolute text edges may have either sign. They get no decimal places, and
        // ShownPlacement relies on that when it converts them to integers.
        for (LNumericUpDown* absolute :
             {mTopAbsolute.Get(), mLeftAbsolute.Get(), mBottomAbsolute.Get(), mRightAbsolute.Get()})
            absolute->SetValueRange(-kMaxOffset, kMaxOffset, 0);
        for (LNumericUpDown* relative :
             {mTopRelative.Get(), mLeftRelative.Get(), mBottomRelative.Get(), mRightRelative.Get()})
        {
            relative->SetValueRange(-1, 1, 0);
            relative->SetDecimalPlaces(kRelativeDecimalPlaces);
        }
        for (LNumericUpDown* alignment : {mAlignX.Get(), mAlignY.Get()})
        {
            alignment->SetValueRange(0, 1, 0);
            alignment->SetDecimalPlaces(kAlignmentDecimalPlaces);
            alignment->SetIncrement(kAlignmentIncrement);
        }

        using Self = LLookEditPanel;
        // These three buttons go to OnOverrideChanged, which shows or hides the areas and then
        // calls OnValueChanged itself. Registering them for both would build the part and notify
        // the host twice.
        for (const RCPtr<LButton>& button : {mClientOverride, mTextOverride, mTextEnabled})
            mNotificationHandler->RegisterHandler(&Self::OnOverrideChanged, 0, button, kLookValueChange, 0);
        for (const RCPtr<LControl>& panel :
             std::initializer_list<RCPtr<LControl>>{mPartEditor, mNonClientListEditor, mTextColor, mFontPanel})
            mNotificationHandler->RegisterHandler(&Self::OnValueChanged, 0, panel, kLookValueChange, 0);
        // All number inputs share one handler, which tells them apart by the sender.
        for (const RCPtr<LNumericUpDown>& input :
             {mTopAbsolute, mTopRelative, mLeftAbsolute, mLeftRelative, mBottomAbsolute, mBottomRelative,
              mRightAbsolute, mRightRelative, mClientTop, mClientLeft, mClientBottom, mClientRight, mAlignX, mAlignY})
            mNotificationHandler->RegisterHandler(&Self::OnValueChanged, 0, input, kLookValueChange, 0);
        mNotificationHandler->RegisterHandler(&Self::OnCopyToAllOtherLooksClicked, 0, mCopyText, u"NID_LEFT_CLICK", 0);
    }
    catch (const ExceptionBase&)
    {
        // Exceptions end here, as callers expect a result code.
        return E_FAIL;
    }
    return S_OK;
}

// Loads a look into the inputs and forgets all earlier edits. With editingOverride false the
// look's base is edited, in which each part counts as present; with true, the parts the look sets
// over its base are edited, and the others show the base's.
HRESULT LLookEditPanel::SetLookDescriptor(const RCPtr<LLookDescriptor>& look, bool editingOverride,
                                          const RCPtr<LFontDescriptor>& inheritedFont)
{
    // Lasts to the end of the method. Filling the inputs can make them send change notifications,
    // and OnValueChanged ignores these while mUpdating is set; otherwise loading would count as
    // editing.
    UpdatingScope updating(mUpdating);
    // Cleared first, so that a null look leaves no part of the one loaded before.
    mClientPart = nullptr;
    mNonClientList = nullptr;
    mTextDescriptor = nullptr;
    mEditingOverride = editingOverride;
    mEdited = false;
    mClientPartEdited = false;
    mTextColorEdited = false;
    mTextFontEdited = false;
    if (!editingOverride)
    {
        // The shared empty look, which stands in for a look while a reader defines one, has no
        // base: it loads as no parts.
        if (look)
            look->GetBaseParts(mClientPart, mNonClientList, mTextDescriptor);
        mPartEditor->SetVisualPart(mClientPart ? mClientPart->GetDescriptor() : nullptr);
        // Every part of a base is present: the override buttons are on and out of sight.
        for (LButton* button : {mClientOverride.Get(), mTextOverride.Get()})
        {
            // They must be checked even though they are hidden: OnValueChanged builds a client
            // part or a text only while the button concerned is checked.
            button->SetChecked(true);
            button->StartCollapseAnimation(kLookHorizontal);
        }
        mNonClientListEditor->SetNonClientList(mNonClientList, false, true);
    }
    else
    {
        // These stay false for a null look, which then shows no parts and no overrides.
        bool clientOverridden = false;
        bool listOverridden = false;
        bool textOverridden = false;
        if (look)
        {
            clientOverridden = bool(look->mClientPart);
            listOverridden = bool(look->mNonClientList);
            textOverridden = bool(look->mTextDescriptor);
            // What is not overridden shows the base's part.
            RCPtr<LDockedPart> baseClientPart;
            RCPtr<LNonClientList> baseNonClientList;
            RCPtr<LLookTextDescriptor> baseTextDescriptor;
            look->GetBaseParts(baseClientPart, baseNonClientList, baseTextDescriptor);
            // The inherited part is kept as well, so that the inputs can show it.
            // UpdateLookDescriptor leaves it out again as long as its override button is off.
            mClientPart = clientOverridden ? look->mClientPart : baseClientPart;
            mNonClientList = listOverridden ? look->mNonClientList : baseNonClientList;
            mTextDescriptor = textOverridden ? look->mTextDescriptor : baseTextDescriptor;
        }
        mPartEditor->SetVisualPart(mClientPart ? mClientPart->GetDescriptor() : nullptr);
        mClientOverride->SetChecked(clientOverridden);
        mTextOverride->SetChecked(textOverridden);
        mNonClientListEditor->SetNonClientList(mNonClientList, true, listOverridden);
        // An inherited list is shown and then dropped. The list has no override button in this
        // panel, and UpdateLookDescriptor passes mNonClientList on as it is, so keeping it would
        // turn the base's list into an override.
        if (!listOverridden)
            mNonClientList = nullptr;
    }

    // Kept so that GetLookDescriptor can return this very base if the parts still draw the same.
    mLoadedBase = look ? look->mBase : nullptr;
    // May be the inherited part. When its override is switched on, BuildClientPart starts from
    // this part's descriptor and offsets.
    mLoadedClientPart = mClientPart;
    // A look without a client part loads no offsets: one built for it takes what the inputs
    // show, not what the look before held and they showed clamped.
    mLoadedOffsets = {};
    if (mClientPart)
    {
        const LDockedPart::Offsets& offsets = mClientPart->GetOffsets();
        // The order left, top, right, bottom must match that of ClientOffsetInputs, as the loop
        // pairs them by index.
        const int32_t values[] = {offsets.mLeft, offsets.mTop, offsets.mRight, offsets.mBottom};
        const std::array<LNumericUpDown*, 4> inputs = ClientOffsetInputs();
        for (size_t i = 0; i < inputs.size(); ++i)
            mLoadedOffsets[i].Show(*inputs[i], values[i]);
    }

    // A look can lack text in two ways: with no descriptor at all, or with the shared no-text
    // object, which is recognised by its address. Both show the text as switched off.
    const bool hasText = mTextDescriptor && mTextDescriptor.Get() != LLookTextDescriptor::GetNoText().Get();
    mLoadedText = hasText ? mTextDescriptor : nullptr;
    mTextEnabled->SetChecked(hasText);
    if (hasText)
    {
        ShowPlacement(mTextDescriptor->mPlacement);
        ColorRGBA color;
        // A text without a coloured part has no colour to show: the selector keeps its own.
        if (TextColorOf(*mTextDescriptor, color))
            mTextColor->SetColor(color);
        mFontPanel->SetFontDescriptor(mTextDescriptor->GetFontDescriptor(), inheritedFont, nullptr, false);
    }
    else
    {
        // The inputs are filled even without a text, so that switching it on does not pick up the
        // values of the look loaded before.
        ShowPlacement(kDefaultPlacement);
        mFontPanel->SetFontDescriptor(LFontDescriptor::Create(), inheritedFont, nullptr, false);
    }
    // A null sender only brings the visible areas into line with the buttons; nothing is rebuilt
    // and the host is not notified.
    OnOverrideChanged(nullptr, nullptr, 0);
    return S_OK;
}

// Gives the edited base as a look. It is refused while overrides are edited, as mClientPart and
// mTextDescriptor may then be parts inherited from the base; the argument is left untouched in
// that case.
HRESULT LLookEditPanel::GetLookDescriptor(RCPtr<LLookDescriptor>& look) const
{
    if (mEditingOverride)
        return E_INVALIDARG;
    // Parts that draw as the loaded look keep it: the registry may hold other looks of the same
    // values under other names, and a text differing in its font alone would be saved as one of
    // them, since a skin file keeps no text font.
    if (mLoadedBase && mLoadedBase->DrawsAs(mClientPart, mNonClientList, mTextDescriptor))
        look = LLookDescriptor::Create(mLoadedBase);
    else
        look = LLookDescriptor::Create(LLookDescriptorBase::FindOrCreate(mClientPart, mNonClientList, mTextDescriptor));
    return S_OK;
}

// Writes the overrides into the given look. A part whose button is off is passed as null, which is
// how SetLookDescriptor recognises a part that is not overridden. The list needs no such test, as
// an inherited one was dropped on loading.
HRESULT LLookEditPanel::UpdateLookDescriptor(const RCPtr<LLookDescriptor>& look) const
{
    if (!look || !mEditingOverride)
        return E_INVALIDARG;
    look->SetParts(IsButtonChecked(*mClientOverride) ? mClientPart : nullptr, mNonClientList,
                   IsButtonChecked(*mTextOverride) ? mTextDescriptor : nullptr);
    return S_OK;
}

// The order is shared by the values in ShowPlacement, the entries of mLoadedPlacement and the
// indices in ShownPlacement: index 4, for example, is the absolute bottom edge in all of them. A
// change here has to be made there too.
std::array<LNumericUpDown*, LLookEditPanel::kPlacementInputs> LLookEditPanel::PlacementInputs() const
{
    return {mTopAbsolute.Get(),    mTopRelative.Get(),    mLeftAbsolute.Get(),  mLeftRelative.Get(),
            mBottomAbsolute.Get(), mBottomRelative.Get(), mRightAbsolute.Get(), mRightRelative.Get(),
            mAlignX.Get(),         mAlignY.Get()};
}

// Left, top, right, bottom: SetLookDescriptor and BuildClientPart index their values in this
// order.
std::array<LNumericUpDown*, 4> LLookEditPanel::ClientOffsetInputs() const
{
    return {mClientLeft.Get(), mClientTop.Get(), mClientRight.Get(), mClientBottom.Get()};
}

// Fills the placement inputs and records each loaded value beside its input, for ShownPlacement to
// read back.
void LLookEditPanel::ShowPlacement(const TextPlacement& placement)
{
    const double values[kPlacementInputs] = {double(placement.mTopAbs),
                                             placement.mTopRel,
                                             double(placement.mLeftAbs),
                                             placement.mLeftRel,
                                             double(placement.mBottomAbs),
                                             placement.mBottomRel,
                                             double(placement.mRightAbs),
                                             placement.mRightRel,
                                             placement.mAlignX,
                                             placement.mAlignY};
    const std::array<LNumericUpDown*, kPlacementInputs> inputs = PlacementInputs();
    for (size_t i = 0; i < kPlacementInputs; ++i)
        mLoadedPlacement[i].Show(*inputs[i], values[i]);
}

TextPlacement LLookEditPanel::ShownPlacement() const
{
    const std::array<LNumericUpDown*, kPlacementInputs> inputs = PlacementInputs();
    double values[kPlacementInputs];
    // An input that was not edited gives back the loaded value and not the rounded one it shows: a
    // relative edge of 0.33333 appears as 0.3333 but is read as 0.33333.
    for (size_t i = 0; i < kPlacementInputs; ++i)
        values[i] = mLoadedPlacement[i].Read(*inputs[i]);
    // Absolute edges read back whole: as loaded, or as shown without decimal places.
    TextPlacement placement;
    placement.mTopAbs = int32_t(values[0]);
    placement.mTopRel = float(values[1]);
    placement.mLeftAbs = int32_t(values[2]);
    placement.mLeftRel = float(values[3]);
    placement.mBottomAbs = int32_t(values[4]);
    placement.mBottomRel = float(values[5]);
    placement.mRightAbs = int32_t(values[6]);
    placement.mRightRel = float(values[7]);
    placement.mAlignX = float(values[8]);
    placement.mAlignY = float(values[9]);
    return placement;
}

// Finds the colour a text is drawn in. It returns false and leaves the argument alone if the text
// has no foreground part or the part has no colorizer.
bool LLookEditPanel::TextColorOf(const LLookTextDescriptor& text, ColorRGBA& color)
{
    if (!text.mForegroundPart || !text.mForegroundPart->GetColorizer())
        return false;
    color = text.mForegroundPart->GetColorizer()->GetColor();
    return true;
}

// Makes a client part from the part editor and the four offset inputs. OnValueChanged calls it
// only while the client override button is checked.
RCPtr<LDockedPart> LLookEditPanel::BuildClientPart()
{
    RCPtr<LVisualPartDescriptor> part;
    // If only an offset or the button changed, the loaded descriptor is used again, so that
    // reading it back through the editor cannot alter it.
    if (mLoadedClientPart && !mClientPartEdited)
        part = mLoadedClientPart->GetDescriptor();
    else
        mPartEditor->GetVisualPart(part);
    LDockedPart::Offsets offsets;
    // Docked to all four sides, the part needs only its offsets; width and height are therefore
    // marked as not given below.
    offsets.mFlags = LDockedPart::DockLeft | LDockedPart::DockTop | LDockedPart::DockRight | LDockedPart::DockBottom;
    // Each offset as loaded while its input holds it; edited, as shown.
    const std::array<LNumericUpDown*, 4> inputs = ClientOffsetInputs();
    int32_t values[4];
    for (size_t i = 0; i < inputs.size(); ++i)
        values[i] = int32_t(std::lround(mLoadedOffsets[i].Read(*inputs[i])));
    offsets.mLeft = values[0];
    offsets.mTop = values[1];
    offsets.mRight = values[2];
    offsets.mBottom = values[3];
    offsets.mHasWidth = false;
    offsets.mWidth = 0;
    offsets.mHasHeight = false;
    offsets.mHeight = 0;
    return LDockedPart::FindOrCreate(part, offsets);
}

// Builds the text from the colour, the font and the placement. At each step it prefers the loaded
// object to an equal new one, so that an edit that is taken back ends with the loaded descriptor
// itself.
RCPtr<LLookTextDescriptor> LLookEditPanel::BuildTextDescriptor() const
{
    RCPtr<LVisualPartDescriptor> part;
    // With the colour untouched the loaded part is kept as it is, even if it is null or has no
    // colour to show.
    if (mLoadedText && !mTextColorEdited)
        part = mLoadedText->mForegroundPart;
    else
    {
        ColorRGBA color;
        mTextColor->GetColor(color);
        const RCPtr<LVisualPartDescriptor> loaded = mLoadedText ? mLoadedText->mForegroundPart : nullptr;
        const LColorizer* was = loaded ? loaded->GetColorizer().Get() : nullptr;
        // The colour is all the panel edits of the text's part: its other values, and the
        // colorizer's, stay as loaded, and the loaded colour gives back the loaded part.
        const ColorRGBA& wasColor = was ? was->GetColor() : color;
        // Changing the colour from red to blue and back to red ends here, with the loaded part and
        // not a copy of it.
        if (was && wasColor.red == color.red && wasColor.green == color.green && wasColor.blue == color.blue &&
            wasColor.alpha == color.alpha)
            part = loaded;
        else if (loaded && was)
        {
            // Only the main colour is replaced. The type, the gradient's end colour and its start
            // and end points are carried over, so a gradient stays a gradient.
            const RCPtr<LColorizer> colorizer =
                LColorizer::FindOrCreate(color, was->GetType(), was->GetGradientEndColor(), was->GetGradientStartX(),
                                         was->GetGradientStartY(), was->GetGradientEndX(), was->GetGradientEndY());
            // Image parts and colour parts have separate factories. The colour part needs a size
            // given explicitly, while the image part takes the image region instead.
            part = loaded->GetImage().HasImage()
                       ? LVisualPartDescriptor::FindOrCreateImagePart(loaded->GetImage(), loaded->GetResizeType(),
                                                                      colorizer, loaded->GetAlphaModifier(),
                                                                      loaded->GetMask())
                       : LVisualPartDescriptor::FindOrCreateColorPart(colorizer, loaded->GetSize(),
                                                                      loaded->GetResizeType(),
                                                                      loaded->GetAlphaModifier(), loaded->GetMask());
        }
        else
        {
            // Reached if there is no loaded part, or if it has no colorizer whose values could be
            // carried over.
            RCPtr<LColorizer> colorizer =
                LColorizer::FindOrCreate(color, LColorizer::Solid, ColorRGBA{0, 0, 0, 0}, 0, 0, 0, 0);
            part = LVisualPartDescriptor::FindOrCreateColorPart(colorizer, {kTextPartExtent, kTextPartExtent}, kStretch,
                                                                1.0f, ImageRegion());
        }
    }
    RCPtr<LFontDescriptor> font;
    if (mLoadedText && !mTextFontEdited)
        font = mLoadedText->mFont;
    else
    {
        bool inheritsFromParent = false;
        mFontPanel->GetFontDescriptor(font, inheritsFromParent);
        // No font and one with nothing set are the same text: an override switched on and
        // showing nothing set keeps the loaded one.
        const auto shown = [](const RCPtr<LFontDescriptor>& f) {
            // A null font is compared as a default descriptor, so both give the same string.
            return f ? f->ToString() : LFontDescriptor().ToString();
        };
        if (mLoadedText && shown(font) == shown(mLoadedText->mFont))
            font = mLoadedText->mFont;
    }
    // Never registered: every rebuild is a text descriptor of its own, unless it holds the
    // loaded text's values, which keep the loaded text and so the look it belongs to.
    RCPtr<LLookTextDescriptor> built(new LLookTextDescriptor(ShownPlacement(), part, font.Get()));
    // Compared by their text form. Equal values return the loaded object, which OnValueChanged
    // then stores as the current text.
    if (mLoadedText && built->ToString() == mLoadedText->ToString())
        return mLoadedText;
    return built;
}

// Tells whether a notification came from an input that shapes the client part. The sender arrives
// as an LNotificationDistributor, so each control is converted to that base before the addresses
// are compared.
bool LLookEditPanel::IsClientInput(const LNotificationDistributor* sender) const
{
    for (const LControl* input :
         std::initializer_list<const LControl*>{mClientOverride.Get(), mPartEditor.Get(), mClientTop.Get(),
                                                mClientLeft.Get(), mClientBottom.Get(), mClientRight.Get()})
        if (sender == static_cast<const LNotificationDistributor*>(input))
            return true;
    return false;
}

// The counterpart for the text: its two buttons, the colour, the font and the placement inputs.
// The copy button is not among them, as it changes nothing in the look.
bool LLookEditPanel::IsTextInput(const LNotificationDistributor* sender) const
{
    for (const LControl* input : std::initializer_list<const LControl*>{mTextOverride.Get(), mTextEnabled.Get(),
                                                                        mTextColor.Get(), mFontPanel.Get()})
        if (sender == static_cast<const LNotificationDistributor*>(input))
            return true;
    for (const LNumericUpDown* input : PlacementInputs())
        if (sender == static_cast<const LNotificationDistributor*>(input))
            return true;
    return false;
}

// Shows or hides the editing areas to suit the buttons, then treats the click as an edit.
// SetLookDescriptor also calls it, with a null sender, for the first half alone.
int32_t LLookEditPanel::OnOverrideChanged(const RCPtr<LNotificationDistributor>& sender,
                                          const RCPtr<LNotification>& notification, int32_t extra)
{
    const bool clientOverride = IsButtonChecked(*mClientOverride);
    const bool textOverride = IsButtonChecked(*mTextOverride);
    // The text inputs and the copy button need both buttons on: the text must be overridden and
    // also enabled. The enable button itself needs only the override.
    const bool textShown = textOverride && IsButtonChecked(*mTextEnabled);
    AnimateLook(*mClientPosition, clientOverride, kLookVertical);
    mPartEditor->SetHidden(!clientOverride);
    mCopyText->SetVisible(textShown);
    AnimateLook(*mTextEditor, textShown, kLookVertical);
    mTextEnabled->SetVisible(textOverride);
    // Each button changes a part: the host hears of it as of any other edit, or it would keep
    // the look as it was.
    if (sender)
        OnValueChanged(sender, notification, extra);
    return 1;
}

// Takes in each edit: it notes which input changed, rebuilds the part concerned and notifies the
// host.
int32_t LLookEditPanel::OnValueChanged(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>&,
                                       int32_t)
{
    // The inputs are being filled by SetLookDescriptor; this is no edit.
    if (mUpdating)
        return 1;
    mEdited = true;
    const LNotificationDistributor* from = sender.Get();
    // The three flags stay set until the next load. Once the colour has been edited, a later
    // change of the placement still takes the colour from the selector and not from the loaded
    // text.
    mClientPartEdited = mClientPartEdited || from == static_cast<LNotificationDistributor*>(mPartEditor.Get());
    mTextColorEdited = mTextColorEdited || from == static_cast<LNotificationDistributor*>(mTextColor.Get());
    mTextFontEdited = mTextFontEdited || from == static_cast<LNotificationDistributor*>(mFontPanel.Get());
    // Only the part whose input changed is built anew: the others stay what they are. A look
    // without client part has nothing to keep: it takes the inputs' one, as a look needs one.
    if (IsClientInput(from) || !mClientPart)
        mClientPart = IsButtonChecked(*mClientOverride) ? BuildClientPart() : nullptr;
    // The list panel shows an empty list as none: read back after another edit, the look's empty
    // list would become none.
    if (from == static_cast<LNotificationDistributor*>(mNonClientListEditor.Get()))
        mNonClientListEditor->GetNonClientList(mNonClientList);
    if (IsTextInput(from))
    {
        RCPtr<LLookTextDescriptor> text;
        // With the override off the text is null. With it on but the text disabled, an override
        // stores the shared no-text object, which hides the base's text, whereas a base simply has
        // none. With both on, a descriptor is built from the inputs.
        if (IsButtonChecked(*mTextOverride))
        {
            if (IsButtonChecked(*mTextEnabled))
                text = BuildTextDescriptor();
            else if (mEditingOverride)
                text = LLookTextDescriptor::GetNoText();
        }
        mTextDescriptor = text;
    }
    // Sent last, when the parts are up to date, so a handler can read the new look at once.
    Distribute(LNotification::Create(kLookValueChange, nullptr));
    return 1;
}

// The panel holds a single look and cannot reach the others, so it only passes the request on by
// notification.
int32_t LLookEditPanel::OnCopyToAllOtherLooksClicked(const RCPtr<LNotificationDistributor>&,
                                                     const RCPtr<LNotification>&, int32_t)
{
    Distribute(LNotification::Create(kLookCopyTextRequest, nullptr));
    // The click goes on to the panel as well.
    return 0;
}
}
