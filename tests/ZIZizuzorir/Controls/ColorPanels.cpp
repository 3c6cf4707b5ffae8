#include "tests/ZIZizuzorir/Controls/ColorPanels.h"

#include <algorithm>

namespace EditorTests
{
std::string Narrow(const StringW& text)
{
    return text.ToNarrow().GetString();
}

SelectorParts::SelectorParts(const RCPtr<LColorizerColorSelectorPanel>& panel)
    : panel(panel), combo(PartAt<LCheckedComboBox>(panel, "comboBoxColor")),
      hex(PartAt<LTextBox>(panel, "hexPanel/textBox")), red(PartAt<LNumericUpDown>(panel, "rgbPanel/numericUpDownR")),
      green(PartAt<LNumericUpDown>(panel, "rgbPanel/numericUpDownG")),
      blue(PartAt<LNumericUpDown>(panel, "rgbPanel/numericUpDownB")),
      alpha(PartAt<LNumericUpDown>(panel, "rgbPanel/numericUpDownA"))
{
}

uint32_t SelectorParts::Color() const
{
    ColorRGBA color;
    EXPECT_EQ(panel->GetColor(color), S_OK);
    return color.ToARGB();
}

std::string SelectorParts::HexText() const
{
    return Narrow(hex->GetText());
}

std::string SelectorParts::ComboText() const
{
    return Narrow(combo->GetText());
}

double SelectorParts::Shown(const RCPtr<LNumericUpDown>& input)
{
    return input->GetMappedValue();
}

void SelectorParts::Enter(const RCPtr<LNumericUpDown>& input, double value)
{
    input->SetValue(input->ValueToNormalized(value));
}

void ColorPanels::TearDown()
{
    for (RCPtr<LControl>& made : mMade)
        if (made)
            Destroy(made);
    mMade.clear();
    EditorSkinFixture::TearDown();
}

void ColorPanels::Destroy(RCPtr<LControl> panel)
{
    auto kept = std::find(mMade.begin(), mMade.end(), panel);
    if (kept != mMade.end())
        *kept = nullptr;
    panel->Close();
    panel->ReleaseInternalReferences();
}
}
