/*
 * Turns a set of input controls into a visual part and back. SetVisualPart spreads a part's values
 * over the inputs, and GetVisualPart reads them and asks the registry for the part they describe.
 * A user's edit arrives in OnValueChanged, which first adjusts the inputs that depend on the
 * edited one, then refreshes the shown name and reports to the host. Two flags keep the panel from
 * hearing itself: mUpdating while it fills inputs, mAdjustingRanges while ShowNumbers moves the
 * number ranges. Initialize must have succeeded before the other methods run, since they use the
 * bound controls without a null check.
 */
#include "ZIZizuzorir/Controls/PartEditPanel.h"

#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/VisualPartDescriptor.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ColorizerEditPanel.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/EditorInputs.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/NumericUpDown.h"
#include "ZIZizuzorir/Controls/RenameCommand.h"
#include "ZIZizuzorir/Controls/UpdatingScope.h"
#include "ZIZizuzorir/ObjectBase/Exception.h"
#include "ZIZizuzorir/Utilities/Graphics/Bitmap.h"
#include "ZIZizuzorir/Utilities/Storage/VXFile.h"

#include <algorithm>
#include <cmath>

namespace VX
{
namespace
{
// Used in both directions: the inputs report to the panel under this name, and the panel reports
// to its host under the same one.
const WCHAR kPartValueChange[] = u"NID_VALUE_CHANGE";
const WCHAR kPartSelectionChange[] = u"NID_SELECTION_CHANGE";
constexpr int32_t kPartVertical = 1;
// The part shown for none: opaque black, 16 by 16, tiled.
constexpr int32_t kDefaultExtent = 16;
constexpr int32_t kTile = 1;

// Null when the environment's control creator is not an LControlFactory. The callers then go
// without image names and paths, which leaves colour parts only.
const LControlFactory* Factory()
{
    return dynamic_cast<const LControlFactory*>(GetControlEnvironment().GetControlCreator());
}

// The whole number an input reads back: as loaded until the user changed it.
int32_t Read(const LoadedValue& loaded, const LNumericUpDown& input)
{
    // Rounds to the nearest whole number, where a plain cast would cut off: 15.9999 reads as 16,
    // not 15.
    return int32_t(std::lround(loaded.Read(input)));
}

// Fills the inputs when SetVisualPart is given null. It is not remembered as the shown part:
// mShownPart stays null then.
RCPtr<LVisualPartDescriptor> DefaultPart()
{
    RCPtr<LColorizer> black =
        LColorizer::FindOrCreate(ColorRGBA{0, 0, 0, 1}, LColorizer::Solid, ColorRGBA(), 0, 0, 0, 0);
    return LVisualPartDescriptor::FindOrCreateColorPart(black, {kDefaultExtent, kDefaultExtent}, kTile, 1.0f,
                                                        ImageRegion());
}

}

LPartEditPanel::LPartEditPanel(const RCPtr<LControl>& parent, const StringW& name) : LHandlingControl(parent, name) {}

LPartEditPanel::~LPartEditPanel() = default;

// Ties the member pointers to the paths of the controls in the skin. A path that finds no control,
// or one of another class, makes Initialize return E_FAIL, so a path must match the skin letter
// for letter, and those repeated in the later lists must change together.
const SkinContract& LPartEditPanel::Contract()
{
    using Self = LPartEditPanel;
    // Built once, at the first call, and shared by all panels. That works because it holds
    // pointers to members, not to the controls of one panel.
    static const SkinContract contract{
        "LPartEditPanel",
        {
            BoundPart<Self, LPanel, &Self::mHeaderPanel>(u"panelHeader"),
            BoundPart<Self, LPanel, &Self::mNameRow>(u"panelNameCollapseButton"),
            BoundPart<Self, LPanel, &Self::mEditorPanel>(u"panelPartEditor"),
            BoundPart<Self, LPanel, &Self::mImageHeader>(u"panelPartEditor/paneImageSettingsHeader"),
            BoundPart<Self, LButton, &Self::mUsesImage>(u"panelPartEditor/paneImageSettingsHeader/buttonUsesImageFile"),
            BoundPart<Self, LPanel, &Self::mImageEditor>(u"panelPartEditor/panelImageSettingsEditor"),
            BoundPart<Self, LPanel, &Self::mSizeRow>(u"panelPartEditor/panelPartSize"),
            BoundPart<Self, LPanel, &Self::mResizeRow>(u"panelPartEditor/panelResizeType"),
            BoundPart<Self, LPanel, &Self::mAlphaMaskHeader>(u"panelPartEditor/panelAlphaMaskSettingsHeader"),
            BoundPart<Self, LPanel, &Self::mAlphaMaskEditor>(u"panelPartEditor/panelAlphaMaskSetingsEditor"),
            BoundPart<Self, LButton, &Self::mUsesAlphaMask>(
                u"panelPartEditor/panelAlphaMaskSettingsHeader/buttonUsesAlphaMask"),
            BoundPart<Self, LComboBox, &Self::mNameBox>(u"panelNameCollapseButton/comboTextBoxPartName"),
            BoundPart<Self, LButton, &Self::mExpandButton>(u"panelNameCollapseButton/buttonExpandCollapse"),
            BoundPart<Self, LNumericUpDown, &Self::mWidth>(u"panelPartEditor/panelPartSize/numericUpDownWidth"),
            BoundPart<Self, LNumericUpDown, &Self::mHeight>(u"panelPartEditor/panelPartSize/numericUpDownHeight"),
            BoundPart<Self, LComboBox, &Self::mImageFile>(
                u"panelPartEditor/panelImageSettingsEditor/comboBoxImageFile"),
            CheckedPart<LControl>(u"panelPartEditor/panelImageSettingsEditor/xyValuesPanelOffset"),
            BoundPart<Self, LNumericUpDown, &Self::mLeft>(
                u"panelPartEditor/panelImageSettingsEditor/xyValuesPanelOffset/numericUpDownX"),
            BoundPart<Self, LNumericUpDown, &Self::mTop>(
                u"panelPartEditor/panelImageSettingsEditor/xyValuesPanelOffset/numericUpDownY"),
            BoundPart<Self, LComboBox, &Self::mResizeType>(u"panelPartEditor/panelResizeType/comboBoxResizeType"),
            BoundPart<Self, LColorizerEditPanel, &Self::mColorizerPanel>(u"panelPartEditor/colorizorPanel"),
            // Switching to an image switches the colorizer off through its own button.
            BoundPart<Self, LButton, &Self::mColorizerEnable>(
                u"panelPartEditor/colorizorPanel/panelHeader/buttonEnabled"),
        },
        // The resize types, in the order of their codes.
        {
            {u"panelPartEditor/panelResizeType/comboBoxResizeType", u"ITEM.0", nullptr},
            {u"panelPartEditor/panelResizeType/comboBoxResizeType", u"ITEM.1", nullptr},
            {u"panelPartEditor/panelResizeType/comboBoxResizeType", u"ITEM.2", nullptr},
        },
        {},
        {
            {u"panelHeader", kPartVertical},
            {u"panelNameCollapseButton", kPartVertical},
            {u"panelPartEditor/paneImageSettingsHeader", kPartVertical},
            {u"panelPartEditor/panelImageSettingsEditor", kPartVertical},
            {u"panelPartEditor/panelPartSize", kPartVertical},
            {u"panelPartEditor/panelResizeType", kPartVertical},
            {u"panelPartEditor/panelAlphaMaskSettingsHeader", kPartVertical},
            {u"panelPartEditor/panelAlphaMaskSetingsEditor", kPartVertical},
        },
    };
    return contract;
}

// The steps depend on their order: binding fills the members that all later lines use, and the
// ranges and the first image are set before OnValueChanged is registered, so that these changes
// are not taken for edits.
HRESULT LPartEditPanel::Initialize()
{
    HRESULT result = LPanel::Initialize();
    if (result < 0)
        return result;
    try
    {
        mNotificationHandler = new LNotificationHandler<LPartEditPanel>(this);
        if (BindSkinParts(*this, Contract()) < 0)
            return E_FAIL;
        using Self = LPartEditPanel;
        mExpandButton->SetToggle(true);
        mNotificationHandler->RegisterHandler(&Self::OnExpandCollapse, 0, mExpandButton, kPartValueChange, 0);
        // Provisional ranges: ShowNumbers replaces them as soon as a part is loaded, and there
        // width and height start at 1 instead of 0.
        for (LNumericUpDown* input : {mWidth.Get(), mHeight.Get(), mLeft.Get(), mTop.Get()})
            input->SetValueRange(0, kMaxExtent, 0);
        if (const LControlFactory* factory = Factory())
            mImageFile->SetItemTexts(factory->GetImageFileNames());
        mImageFile->SetSelectedIndex(0);

        mNotificationHandler->RegisterHandler(&Self::OnValueChanged, 0, mNameBox, kPartSelectionChange, 0);
        for (const RCPtr<LNumericUpDown>& input : {mLeft, mTop, mWidth, mHeight})
            mNotificationHandler->RegisterHandler(&Self::OnValueChanged, 0, input, kPartValueChange, 0);
        mNotificationHandler->RegisterHandler(&Self::OnValueChanged, 0, mResizeType, kPartSelectionChange, 0);
        mNotificationHandler->RegisterHandler(&Self::OnValueChanged, 0, mImageFile, kPartSelectionChange, 0);
        mNotificationHandler->RegisterHandler(&Self::OnValueChanged, 0, mColorizerPanel, kPartValueChange, 0);
        mNotificationHandler->RegisterHandler(&Self::OnValueChanged, 0, mUsesImage, kPartValueChange, 0);
        mNotificationHandler->RegisterHandler(&Self::OnValueChanged, 0, mUsesAlphaMask, kPartValueChange, 0);

        mNameBox->SetContextMenu(MakeRenameMenu(u"Rename Part..."));
        mNameBox->SetMenuReceiver(RCPtr<LNotificationReceiver>(this));
        // The panel holds the name box and the name box now holds the panel. This call is paired
        // with DropInternalReference in ReleaseInternalReferences, and mIsMenuReceiver records
        // that the pair is open. The flag is set before the last registration, so that a failure
        // there still leaves the hold to be undone.
        AddInternalReference();
        mIsMenuReceiver = true;
        if (mNotificationHandler->RegisterGlobalHandler(&Self::OnRenamePart, 0, kRenameCommand) < 0)
            return E_FAIL;
    }
    catch (const ExceptionBase&)
    {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT LPartEditPanel::ReleaseInternalReferences()
{
    if (mIsMenuReceiver)
    {
        // Clearing the flag makes a second call skip this block; otherwise the one internal
        // reference would be dropped twice.
        mIsMenuReceiver = false;
        mNameBox->SetMenuReceiver(nullptr);
        DropInternalReference();
    }
    return LPanel::ReleaseInternalReferences();
}

// An empty image path decides for a colour part, even if the image button is checked but no path
// is found. Inputs of left 8, top 4, width 32 and height 16 give the image region (8, 4, 32, 16),
// while a colour part takes only the size 32 by 16. Besides reading, the method writes the found
// part's name into the name box.
HRESULT LPartEditPanel::GetVisualPart(RCPtr<LVisualPartDescriptor>& part)
{
    const StringW imagePath = ImagePath();
    // Reads what was loaded, not what is shown: a colour part 12000 wide shows 9999, the limit,
    // but still gives 12000 until the user edits the width.
    const int32_t width = Read(mLoadedWidth, *mWidth);
    const int32_t height = Read(mLoadedHeight, *mHeight);
    // The selected index is the resize type's code itself: the item at index 1 gives 1, which is
    // kTile. Reordering the items would therefore change the type of the parts built here.
    const int32_t resizeType = mResizeType->GetSelectedIndex();
    RCPtr<LColorizer> colorizer;
    float alphaModifier = 1.0f;
    mColorizerPanel->GetColorizer(colorizer, alphaModifier);
    // The panel edits no mask: every part it builds keeps the mask of the part it was given.
    const ImageRegion& mask = mShownMask;
    if (!imagePath.IsEmpty())
    {
        const int32_t left = Read(mLoadedLeft, *mLeft);
        const int32_t top = Read(mLoadedTop, *mTop);
        ImageRegion image{imagePath, RectT<int32_t>{left, top, width, height}};
        part = LVisualPartDescriptor::FindOrCreateImagePart(image, resizeType, colorizer, alphaModifier, mask);
    }
    else
        part =
            LVisualPartDescriptor::FindOrCreateColorPart(colorizer, {width, height}, resizeType, alphaModifier, mask);
    // The registry gives the first part of the value, which may be another record of the same
    // value (the editor's own among them): the loaded part's value keeps the loaded part.
    if (part && part->HasSameValues(mShownPart.Get()))
        part = mShownPart;
    // The name box is also an input. With mUpdating set, a selection change it may report here is
    // not taken as the user's choice of another part, which would load that part over the current
    // edit.
    if (part)
    {
        UpdatingScope updating(mUpdating);
        mNameBox->SetText(part->GetName());
    }
    // The result is S_OK with a null part as well, so a caller has to test the part itself.
    return S_OK;
}

// Everything runs under mUpdating, so the inputs' reports get no further than the steps
// OnValueChanged takes before it tests that flag. The part given replaces both mShownPart and
// mShownMask, which GetVisualPart relies on later.
HRESULT LPartEditPanel::SetVisualPart(const RCPtr<LVisualPartDescriptor>& given)
{
    UpdatingScope updating(mUpdating);
    RCPtr<LVisualPartDescriptor> part = given ? given : DefaultPart();
    const ImageRegion& image = part->GetImage();
    mShownPart = given;
    mShownMask = part->GetMask();

    // The items are refilled before the selection, so that a part named since the last load can be
    // found among them.
    FillNames();
    SelectRegistryName(*mNameBox, part->GetName());
    mResizeType->SetSelectedIndex(part->GetResizeType());
    mColorizerPanel->SetColorizer(part->GetColorizer(), part->GetAlphaModifier());
    mUsesImage->SetChecked(image.HasImage());
    // Stays null for a colour part and for an image that cannot be loaded; ShowNumbers then
    // applies the wide ranges up to kMaxExtent.
    RCPtr<LBitmap> bitmap;
    if (image.HasImage())
    {
        // The image box lists bare file names while the part stores a path, so the directory is
        // cut off for the lookup. LoadImage turns the name into a path again.
        const StringW imageName = File::GetFileName(image.mFileName);
        if (mImageFile->GetListBox())
            mImageFile->SetSelectedIndex(mImageFile->GetListBox()->SelectString(imageName, -1, /*caseSensitive*/ true));
        mShownImage = mImageFile->GetSelectedIndex();
        // Loaded by the part's own image name and not by the box's text, so the ranges fit the
        // part even if the list has no such item.
        bitmap = LoadImage(imageName);
    }
    // The ranges of the part shown are set before its values, so that no value arrives clamped
    // by the ranges of the part shown before.
    ShowNumbers(bitmap, image.mRect.x, image.mRect.y, part->GetSize().x, part->GetSize().y,
                /*clampToNewRanges*/ false);
    // Set here explicitly, so that it holds whether or not the image button reported a change
    // above. Only a part with an image may have its colorizer switched off.
    mColorizerPanel->SetDisableAllowed(IsButtonChecked(*mUsesImage));
    // Unchecking the button collapses the rows through OnExpandCollapse. A button that is already
    // unchecked has no change to report, so the rows are collapsed directly.
    if (IsButtonChecked(*mExpandButton))
        mExpandButton->SetChecked(false);
    else
        SetExpanded(false);
    return S_OK;
}

// Hiding leaves the expand button's state alone. A panel hidden while expanded therefore comes
// back expanded, because showing it reads that state again.
HRESULT LPartEditPanel::SetHidden(bool hidden)
{
    if (!hidden)
    {
        mHeaderPanel->StartExpandAnimation(kPartVertical);
        mNameRow->StartExpandAnimation(kPartVertical);
        SetExpanded(IsButtonChecked(*mExpandButton));
        return S_OK;
    }
    for (LPanel* row : {mHeaderPanel.Get(), mNameRow.Get(), mImageHeader.Get(), mImageEditor.Get(), mResizeRow.Get(),
                        mSizeRow.Get(), mAlphaMaskHeader.Get(), mAlphaMaskEditor.Get()})
        row->StartCollapseAnimation(kPartVertical);
    mColorizerPanel->SetHidden(true);
    return S_OK;
}

bool LPartEditPanel::UsesImage() const
{
    return IsButtonChecked(*mUsesImage);
}

// Empty has two causes that callers cannot tell apart here: the part uses no image, or there is no
// factory to ask. GetVisualPart builds a colour part in either case.
StringW LPartEditPanel::ImagePath() const
{
    const LControlFactory* factory = Factory();
    if (!UsesImage() || !factory)
        return StringW();
    return factory->GetImagePath(mImageFile->GetText());
}

RCPtr<LBitmap> LPartEditPanel::LoadImage(const StringW& imageName)
{
    const LControlFactory* factory = Factory();
    if (!factory || imageName.IsEmpty())
        return nullptr;
    const StringW path = factory->GetImagePath(imageName);
    return path.IsEmpty() ? nullptr : LBitmap::FindOrLoad(path);
}

// Left and top come first, because the ranges of width and height are what remains of the bitmap
// to the right of and below them. For a bitmap of 64 by 32 with left 16 and top 8, left may be 0
// to 63, top 0 to 31, width 1 to 48 and height 1 to 24.
void LPartEditPanel::ShowNumbers(const RCPtr<LBitmap>& bitmap, int32_t left, int32_t top, int32_t width, int32_t height,
                                 bool clampToNewRanges)
{
    // A new range can change a number and make it report. Without the flag OnValueChanged would
    // answer by calling this method again while only some of the ranges are set.
    UpdatingScope adjusting(mAdjustingRanges);
    const auto rangeOf = [](const LNumericUpDown& input) {
        return std::pair{input.NormalizedToValue(0), input.NormalizedToValue(1)};
    };
    // Taken before any range is changed, as the comparison in show needs the old ones. The order
    // left, top, width, height must match the indices 0 to 3 passed to show.
    const std::pair<double, double> before[] = {rangeOf(*mLeft), rangeOf(*mTop), rangeOf(*mWidth), rangeOf(*mHeight)};
    // A value outside its input's range stays as it is, unless an edit changed that range: the
    // region follows the edit into the image.
    const auto show = [&](LoadedValue& loaded, LNumericUpDown& input, int32_t value, size_t which) {
        const std::pair<double, double> range = rangeOf(input);
        // With a bitmap 64 wide, moving left from 0 to 20 changes the width's range from 1..64 to
        // 1..44, so a width of 64 becomes 44. The height's range is unchanged, so a loaded height
        // beyond it survives this edit. The clamp needs minimum <= maximum, which the std::max
        // calls below ensure.
        if (clampToNewRanges && range != before[which])
            value = int32_t(std::clamp(double(value), range.first, range.second));
        loaded.Show(input, value);
    };
    if (bitmap)
    {
        const int32_t bitmapWidth = bitmap->GetRect().width;
        const int32_t bitmapHeight = bitmap->GetRect().height;
        // A region that lies beyond the bitmap still gets ranges that hold something.
        mLeft->SetValueRange(0, std::max(0, bitmapWidth - 1), 0);
        mTop->SetValueRange(0, std::max(0, bitmapHeight - 1), 0);
        show(mLoadedLeft, *mLeft, left, 0);
        show(mLoadedTop, *mTop, top, 1);
        // Uses the shown left, which is clamped, and not the loaded one: a loaded left of 100 in a
        // bitmap 64 wide shows 63, which leaves a width range of 1 to 1.
        mWidth->SetValueRange(1, std::max(1, bitmapWidth - ShownInteger(*mLeft)), 0);
        mHeight->SetValueRange(1, std::max(1, bitmapHeight - ShownInteger(*mTop)), 0);
    }
    else
    {
        // Without a bitmap nothing limits the region, so left and top do not narrow the size and
        // the order of the calls does not matter.
        mLeft->SetValueRange(0, kMaxExtent, 0);
        mTop->SetValueRange(0, kMaxExtent, 0);
        mWidth->SetValueRange(1, kMaxExtent, 0);
        mHeight->SetValueRange(1, kMaxExtent, 0);
        show(mLoadedLeft, *mLeft, left, 0);
        show(mLoadedTop, *mTop, top, 1);
    }
    show(mLoadedWidth, *mWidth, width, 2);
    show(mLoadedHeight, *mHeight, height, 3);
}

// Fits the current values into the ranges the current image allows. A colour part of 100 by 100
// switched to an image of 64 by 32 has its size ranges cut from 1..9999 to 1..64 and 1..32, and so
// becomes 64 by 32.
void LPartEditPanel::UpdateValueRanges()
{
    RCPtr<LBitmap> bitmap = UsesImage() ? LoadImage(mImageFile->GetText()) : nullptr;
    ShowNumbers(bitmap, Read(mLoadedLeft, *mLeft), Read(mLoadedTop, *mTop), Read(mLoadedWidth, *mWidth),
                Read(mLoadedHeight, *mHeight), /*clampToNewRanges*/ true);
}

void LPartEditPanel::SetExpanded(bool expanded)
{
    for (LPanel* row : {mImageHeader.Get(), mImageEditor.Get(), mResizeRow.Get(), mSizeRow.Get(),
                        mAlphaMaskHeader.Get(), mAlphaMaskEditor.Get()})
        if (expanded)
            row->StartExpandAnimation(kPartVertical);
        else
            row->StartCollapseAnimation(kPartVertical);
    if (expanded)
    {
        // The loop above treated the image and mask editors like the other rows. Each of the two
        // also depends on its own button, so it is started again here in the direction that button
        // asks for.
        if (IsButtonChecked(*mUsesAlphaMask))
            mAlphaMaskEditor->StartExpandAnimation(kPartVertical);
        else
            mAlphaMaskEditor->StartCollapseAnimation(kPartVertical);
        if (UsesImage())
            mImageEditor->StartExpandAnimation(kPartVertical);
        else
            mImageEditor->StartCollapseAnimation(kPartVertical);
    }
    mColorizerPanel->SetHidden(!expanded);
}

// Anonymous parts are left out, since edits can create them in the registry and they would crowd
// the list. Both callers hold mUpdating, because replacing the items can change the selection.
void LPartEditPanel::FillNames()
{
    StringArrayT names;
    LVisualPartDescriptor::GetNames(names, /*includeAnonymous*/ false);
    LeaveOutSkinEditorRecords(names);
    mNameBox->SetItemTexts(names);
}

void LPartEditPanel::ReportChange()
{
    Distribute(LNotification::Create(kPartValueChange, nullptr));
}

// Does not look at mUpdating, which is what lets SetVisualPart collapse the rows by unchecking the
// button.
int32_t LPartEditPanel::OnExpandCollapse(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&, int32_t)
{
    SetExpanded(IsButtonChecked(*mExpandButton));
    return 1;
}

// The sender decides the path. A number refits the ranges, an image file brings its own region, a
// name loads another part, and the image and mask buttons also rearrange the rows. The resize type
// and the colorizer need no adjustment and go on to GetVisualPart. An edit that gets to the end is
// reported once, after the inputs agree with each other.
int32_t LPartEditPanel::OnValueChanged(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>&,
                                       int32_t)
{
    const LNotificationDistributor* from = sender.Get();
    const bool isNumber = from == mLeft.Get() || from == mTop.Get() || from == mWidth.Get() || from == mHeight.Get();
    if (isNumber && mAdjustingRanges)
        return 1;
    // A part without an image always has a colorizer. Switching it on is part of this change:
    // the colorizer panel's own report of it is not another one.
    {
        // This also runs during SetVisualPart, when mUpdating is already set. The scope has to
        // leave the flag as it found it, or the tests below would take the load for an edit.
        UpdatingScope updating(mUpdating);
        mColorizerPanel->SetDisableAllowed(UsesImage());
    }
    if (from == mUsesImage.Get() || from == mUsesAlphaMask.Get())
    {
        // Comes before the mUpdating test, so that loading a part also brings the rows in line
        // with the buttons.
        SetExpanded(IsButtonChecked(*mExpandButton));
        // While a part is being loaded its colorizer is already in place and its numbers follow
        // later. Going on would refit the numbers of the previous part and switch off the
        // colorizer just loaded.
        if (mUpdating)
            return 1;
        // The image's ranges hold while the part uses it, and no longer.
        UpdateValueRanges();
        if (UsesImage())
        {
            // A new image part starts without colorizer; the colorizer's own report of it is
            // part of this change.
            if (mColorizerEnable->IsEnabled(true))
            {
                UpdatingScope updating(mUpdating);
                mColorizerEnable->SetChecked(false);
            }
        }
    }
    if (mUpdating)
        return 1;
    if (from == mImageFile.Get())
    {
        // The bitmap is loaded before anything is changed, so that a failed choice only has to put
        // the selection back, and no report is sent.
        RCPtr<LBitmap> bitmap = LoadImage(mImageFile->GetText());
        // An image that cannot be read has no size to take: the part stays as it was, its image
        // too, or the next edit would build a part of the unreadable file.
        if (!bitmap)
        {
            UpdatingScope updating(mUpdating);
            mImageFile->SetSelectedIndex(mShownImage);
            return 1;
        }
        // Remembered for a colour part too, so that an unreadable choice returns to the last
        // readable one. If the part uses the image, its whole area becomes the region: a bitmap of
        // 64 by 32 gives left 0, top 0, width 64 and height 32.
        mShownImage = mImageFile->GetSelectedIndex();
        // A colour part ignores the image until it is switched on.
        if (UsesImage())
            ShowNumbers(bitmap, 0, 0, bitmap->GetRect().width, bitmap->GetRect().height, /*clampToNewRanges*/ false);
    }
    else if (isNumber)
        UpdateValueRanges();
    // If the lookup gives null, SetVisualPart shows the default part. The host is still told of
    // the change below, since SetVisualPart itself reports nothing.
    if (from == mNameBox.Get())
        SetVisualPart(LVisualPartDescriptor::FindByName(mNameBox->GetText(), /*askStorage*/ true));
    else
    {
        RCPtr<LVisualPartDescriptor> part;
        // The part is dropped again: the call is made for its side effect of showing the name that
        // belongs to the edited values. The host fetches the part itself after the report.
        GetVisualPart(part);
    }
    ReportChange();
    return 1;
}

// Registered as a global handler, so it also receives notifications that are not the rename
// command; those are answered with 0 and left alone.
int32_t LPartEditPanel::OnRenamePart(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification,
                                     int32_t)
{
    if (!IsRenameCommand(notification))
        return 0;
    // A refused name leaves the part under its old name, which stays selected.
    StringW shown;
    if (!RenameRegistryEntry<LVisualPartDescriptor>(u"Visual Part", mNameBox->GetText(), shown))
        return 1;
    // Refilling the list and selecting the new name can look like a choice in the name box. Under
    // mUpdating it neither reloads the part, which would lose the loaded values, nor reports a
    // change.
    UpdatingScope updating(mUpdating);
    FillNames();
    SelectRegistryName(*mNameBox, shown);
    return 1;
}
}
