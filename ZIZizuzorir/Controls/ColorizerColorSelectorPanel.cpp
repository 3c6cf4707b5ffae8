#include "ZIZizuzorir/Controls/ColorizerColorSelectorPanel.h"
#include "ZIZizuzorir/Controls/UpdatingScope.h"

#include "ZIZizuzorir/ControlBase/ControlLook.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/CheckedComboBox.h"
#include "ZIZizuzorir/Controls/CheckedListBox.h"
#include "ZIZizuzorir/Controls/NumericUpDown.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "ZIZizuzorir/ObjectBase/Exception.h"
#include "ZIZizuzorir/ObjectBase/StringableArray.h"
#include "ZIZizuzorir/ObjectBase/TaggableConstWrapper.h"
#include "ZIZizuzorir/Utilities/Graphics/Colorizer.h"

#include <climits>
#include <cmath>

namespace VX
{
namespace
{
// A named colour of the list: its swatch, shown under the colour's name. The swatch's colorizer
// is the one registered under that name, or, when a skin holds the name with other values, the
// solid colorizer of the colour that the registry hands out.
class NamedSwatch : public LTaggableConstWrapper
{
public:
    NamedSwatch(const RCPtr<LBitmap>& swatch, const StringW& name)
        : LTaggableConstWrapper(ConstRCPtr<LRefCountedObject>(swatch.Get())), mName(name)
    {
    }
    StringW ToString() const override { return mName; }

private:
    const StringW mName;
};

// The swatch an entry of a combo box holds; null for another item.
const LBitmap* SwatchOf(const RCPtr<LTaggableObject>& item)
{
    auto* wrapper = dynamic_cast<const LTaggableConstWrapper*>(item.Get());
    return wrapper ? dynamic_cast<const LBitmap*>(wrapper->GetObject().Get()) : nullptr;
}

// The named colours of the process. The list lives while a colour selector does: the panels'
// combo boxes copy its entries, and SetColor looks names up in it.
RCPtr<LTaggableArray>& NamedColorList()
{
    static RCPtr<LTaggableArray> list = LTaggableArray::Create(0, LColorizerColorSelectorPanel::kNamedColorCount);
    return list;
}
int32_t gLivingPanels = 0;

RCPtr<LColorizer> SolidColorizer(const ColorRGBA& color)
{
    return LColorizer::FindOrCreate(color, LColorizer::Solid, ColorRGBA(), 0, 0, 0, 0);
}

// An up-down keeps its value as a fraction of its range, which may read back a hair below the
// whole number it shows: the byte is that number.
constexpr double kByteTolerance = 1.0 / 1024;

uint32_t ComponentByte(const LNumericUpDown& input)
{
    const double value = std::trunc(input.NormalizedToValue(input.GetValue()) + kByteTolerance);
    return uint32_t(int64_t(value)) & 0xFF;
}

void ShowComponent(LNumericUpDown& input, float component)
{
    input.SetValue(input.ValueToNormalized(double(component) * 255.0));
}

// Rounded half away from zero, held within the 32-bit range.
int32_t RoundedSize(double size)
{
    const double rounded = std::round(size);
    if (!(rounded > INT_MIN))
        return INT_MIN;
    return rounded < INT_MAX ? int32_t(rounded) : INT_MAX;
}

const WCHAR kColorValueChange[] = u"NID_VALUE_CHANGE";
}

LColorizerColorSelectorPanel::LColorizerColorSelectorPanel(const RCPtr<LControl>& parent, const StringW& name)
    : LHandlingControl(parent, name)
{
    ++gLivingPanels;
}

LColorizerColorSelectorPanel::~LColorizerColorSelectorPanel()
{
    if (--gLivingPanels == 0)
        NamedColorList()->Clear();
}

const SkinContract& LColorizerColorSelectorPanel::Contract()
{
    using Self = LColorizerColorSelectorPanel;
    static const SkinContract contract{
        "LColorizerColorSelectorPanel",
        {
            BoundPart<Self, LCheckedComboBox, &Self::mColorComboBox>(u"comboBoxColor"),
            CheckedPart<LCheckedListBox>(u"comboBoxColor/listBox"),
            BoundPart<Self, LTextBox, &Self::mHexTextBox>(u"hexPanel/textBox"),
            BoundPart<Self, LNumericUpDown, &Self::mRed>(u"rgbPanel/numericUpDownR"),
            BoundPart<Self, LNumericUpDown, &Self::mGreen>(u"rgbPanel/numericUpDownG"),
            BoundPart<Self, LNumericUpDown, &Self::mBlue>(u"rgbPanel/numericUpDownB"),
            BoundPart<Self, LNumericUpDown, &Self::mAlpha>(u"rgbPanel/numericUpDownA"),
        },
        {},
        {},
        {},
    };
    return contract;
}

HRESULT LColorizerColorSelectorPanel::Initialize()
{
    HRESULT result = LPanel::Initialize();
    if (result < 0)
        return result;
    try
    {
        mNotificationHandler = new LNotificationHandler<LColorizerColorSelectorPanel>(this);
        const RCPtr<LCheckedListBox> list =
            BindSkinParts(*this, Contract()) < 0 ? nullptr : mColorComboBox->GetCheckedListBox();
        if (!list)
            return E_FAIL;
        // A click on a swatch chooses its colour rather than ticking the item.
        if (RCPtr<LButton> checkBox = mColorComboBox->GetCheckBox())
            checkBox->SetDisplayOnly(true);
        list->SetCheckBoxesClickThrough(true);

        if (NamedColorList()->GetCount() == 0)
            FillNamedColors();
        const RCPtr<LTaggableArray>& named = NamedColorList();
        mColorComboBox->SetItems(named);
        for (uint32_t i = 0; i < named->GetCount(); ++i)
            mColorComboBox->SetItemIcon(int32_t(i), RCPtr<LBitmap>(const_cast<LBitmap*>(SwatchOf(*named->GetAt(i)))));

        mHexTextBox->SetCharacterFilter(u"0123456789ABCDEF", true);
        mHexTextBox->SetMaxLength(8);
        for (LNumericUpDown* input : {mRed.Get(), mGreen.Get(), mBlue.Get(), mAlpha.Get()})
            input->SetValueRange(0.0, 255.0, 0);
        mAlpha->SetValue(mAlpha->ValueToNormalized(255.0));

        using Self = LColorizerColorSelectorPanel;
        mNotificationHandler->RegisterHandler(&Self::OnColorInputChanged, 0, mColorComboBox, u"NID_SELECTION_CHANGE",
                                              0);
        for (const RCPtr<LNumericUpDown>& input : {mRed, mGreen, mBlue, mAlpha})
            mNotificationHandler->RegisterHandler(&Self::OnColorInputChanged, 0, input, kColorValueChange, 0);
        mNotificationHandler->RegisterHandler(&Self::OnColorInputChanged, 0, mHexTextBox, u"NID_TEXTBOX_VALIDATED", 0);

        ColorRGBA color;
        GetColor(color);
        SetColor(color);
    }
    catch (const ExceptionBase&)
    {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT LColorizerColorSelectorPanel::GetColor(ColorRGBA& color) const
{
    const uint32_t argb =
        ComponentByte(*mAlpha) << 24 | ComponentByte(*mRed) << 16 | ComponentByte(*mGreen) << 8 | ComponentByte(*mBlue);
    color = ColorRGBA::FromARGB(argb);
    // A component still showing the byte it was loaded as is the loaded one, which may lie
    // between two bytes.
    if (ComponentByte(*mRed) == mLoadedBytes[0])
        color.red = mLoaded.red;
    if (ComponentByte(*mGreen) == mLoadedBytes[1])
        color.green = mLoaded.green;
    if (ComponentByte(*mBlue) == mLoadedBytes[2])
        color.blue = mLoaded.blue;
    if (ComponentByte(*mAlpha) == mLoadedBytes[3])
        color.alpha = mLoaded.alpha;
    // Every colour the panel hands out is one of the registry's solid colorizers.
    SolidColorizer(color);
    return S_OK;
}

HRESULT LColorizerColorSelectorPanel::SetColor(const ColorRGBA& color)
{
    ShowColor(color);
    mLoaded = color;
    mLoadedBytes = {ComponentByte(*mRed), ComponentByte(*mGreen), ComponentByte(*mBlue), ComponentByte(*mAlpha)};
    return S_OK;
}

void LColorizerColorSelectorPanel::ShowColor(const ColorRGBA& color)
{
    UpdatingScope updating(mUpdating);
    ShowComponent(*mRed, color.red);
    ShowComponent(*mGreen, color.green);
    ShowComponent(*mBlue, color.blue);
    ShowComponent(*mAlpha, color.alpha);
    mHexTextBox->SetText(StringW::Format(u"%08X", color.ToARGB()));

    int32_t width = 0, height = 0;
    FaceSize(width, height);
    if (width < 1 || height < 1)
        return;
    const RCPtr<LColorizer> key = SolidColorizer(color);
    const RCPtr<LTaggableArray>& named = NamedColorList();
    RCPtr<LBitmap> swatch;
    for (uint32_t i = 0; i < named->GetCount() && !swatch; ++i)
        if (const LBitmap* entry = SwatchOf(*named->GetAt(i)); entry && entry->GetColorizer()->IsSame(key.Get()))
        {
            mColorComboBox->SetSelectedIndex(int32_t(i));
            swatch = const_cast<LBitmap*>(entry);
        }
    if (!swatch)
    {
        swatch = LBitmap::ApplyColorizer(key, 1.0f, {width, height}, nullptr, nullptr);
        mColorComboBox->SetSelectedIndex(-1);
        mColorComboBox->SetText(StringW());
    }
    mColorComboBox->SetAllLooksBitmap(swatch, 1, true);
}

int32_t LColorizerColorSelectorPanel::OnColorInputChanged(const RCPtr<LNotificationDistributor>& sender,
                                                          const RCPtr<LNotification>&, int32_t)
{
    if (mUpdating)
        return 1;
    ColorRGBA color;
    if (sender.Get() == mColorComboBox.Get() && mColorComboBox->GetSelectedIndex() >= 0)
        color = ChosenNamedColor();
    else if (sender.Get() == mHexTextBox.Get())
        color.FromHexText(mHexTextBox->GetText().ToNarrow().GetString());
    else
        GetColor(color);
    ShowColor(color);
    Distribute(LNotification::Create(kColorValueChange, nullptr));
    return 1;
}

ColorRGBA LColorizerColorSelectorPanel::ChosenNamedColor() const
{
    const LBitmap* swatch = SwatchOf(mColorComboBox->GetItem(mColorComboBox->GetSelectedIndex()));
    ColorRGBA color = swatch ? swatch->GetColorizer()->GetColor() : ColorRGBA();
    // A named colour keeps the alpha the user set, unless that is 0.
    if (const uint32_t alpha = ComponentByte(*mAlpha))
        color.alpha = ColorRGBA::FromARGB(alpha << 24).alpha;
    return color;
}

void LColorizerColorSelectorPanel::FaceSize(int32_t& width, int32_t& height) const
{
    if (RCPtr<IControlLook> look = mColorComboBox->GetLook(-1))
    {
        width = look->GetSize().x;
        height = look->GetSize().y;
        return;
    }
    width = RoundedSize(mColorComboBox->GetRect().width);
    height = RoundedSize(mColorComboBox->GetRect().height);
}

void LColorizerColorSelectorPanel::FillNamedColors()
{
    const RCPtr<LCheckedListBox>& list = mColorComboBox->GetCheckedListBox();
    // The check box of an item gives the swatch size: one is made for the measure.
    mColorComboBox->InsertItem(list->GetItemCount(), LListBox::CreateTextItem(StringW()));
    int32_t width = 0, height = 0;
    mColorComboBox->GetCheckBoxSize(width, height);
    mColorComboBox->SetSelectedIndex(-1);
    list->RemoveAllItems();

    // Built aside, so that an error on the way leaves the list empty for the next panel.
    RCPtr<LTaggableArray> swatches = LTaggableArray::Create(0, kNamedColorCount);
    for (const NamedColor& named : NamedColors())
    {
        const ColorRGBA color = ColorRGBA::FromARGB(named.argb);
        RCPtr<LColorizer> colorizer =
            LColorizer::RegisterNamed(named.name, color, LColorizer::Solid, ColorRGBA(), 0, 0, 0, 0);
        // A skin's colorizer of that name with other values keeps the name.
        if (!colorizer)
            colorizer = SolidColorizer(color);
        RCPtr<LBitmap> swatch = LBitmap::ApplyColorizer(colorizer, 1.0f, {width, height}, nullptr, nullptr);
        swatches->Add(RCPtr<LTaggableObject>(new NamedSwatch(swatch, named.name)));
    }
    NamedColorList()->Append(*swatches);
}
}
