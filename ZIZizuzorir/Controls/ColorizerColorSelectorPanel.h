#pragma once
// VX::LColorizerColorSelectorPanel ("Framework.ControlEditorDialog.ColorSelectorPanel"): the
// skin editor's colour picker. One colour shown four ways at once: a choice among the 141 named
// colours (a checked combo box whose item icons are swatches), eight hexadecimal digits AARRGGBB
// in a text box, and four up-downs for red, green, blue and alpha (0 to 255). Whatever input the
// user changes, the colour is worked out from it, shown in all the others and reported with
// "NID_VALUE_CHANGE" from the panel itself (no parameter); the host then reads GetColor.
// SetColor shows a colour and reports nothing.
//
// The named colours live once per process: solid colorizers registered under their names, each
// with a swatch bitmap of the list's check box size. The first panel to initialise builds them;
// every panel copies them into its combo box; they go with the last panel.
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Controls/Panel.h"
#include "ZIZizuzorir/Controls/SkinContract.h"
#include "ZIZizuzorir/Utilities/Graphics/ColorRGBA.h"

#include <array>

namespace VX
{
class LCheckedComboBox;
class LNumericUpDown;
class LTextBox;

class LColorizerColorSelectorPanel : public LHandlingControl<LColorizerColorSelectorPanel, LPanel>
{
public:
    struct NamedColor
    {
        const WCHAR* name;
        uint32_t argb;
    };
    static constexpr size_t kNamedColorCount = 141;
    // The named colours in the order of the combo box's items.
    static const std::array<NamedColor, kNamedColorCount>& NamedColors();

    LColorizerColorSelectorPanel(const RCPtr<LControl>& parent, const StringW& name);
    ~LColorizerColorSelectorPanel() override;

    static const SkinContract& Contract();

    // The panel's base, its parts bound (E_FAIL when one is missing) and set up, the named
    // colours given to the combo box, and the up-downs' colour shown with alpha 255. E_FAIL when
    // anything on the way throws the framework's runtime error.
    HRESULT Initialize() override;

    // The colour the four up-downs show, each component truncated to its byte; a component
    // that shows the byte it was set as reads back as it was set, also between two bytes.
    HRESULT GetColor(ColorRGBA& color) const;
    // Shows the colour in every input, the first named entry of that solid colour chosen (none:
    // no choice, no text, a swatch of the colour on the combo box's face). Reports nothing.
    HRESULT SetColor(const ColorRGBA& color);

private:
    // SetColor's showing, without taking the colour as the one set.
    void ShowColor(const ColorRGBA& color);
    int32_t OnColorInputChanged(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                                int32_t extra);
    // The colour of the chosen named entry, its alpha replaced by the alpha up-down's byte
    // unless that is 0.
    ColorRGBA ChosenNamedColor() const;
    // The swatch size the combo box's face takes: its current look's size, else its own, rounded.
    void FaceSize(int32_t& width, int32_t& height) const;
    // The named colours with swatches of the check box size of this panel's combo box list.
    void FillNamedColors();

    RCPtr<LCheckedComboBox> mColorComboBox;
    RCPtr<LTextBox> mHexTextBox;
    RCPtr<LNumericUpDown> mRed;
    RCPtr<LNumericUpDown> mGreen;
    RCPtr<LNumericUpDown> mBlue;
    RCPtr<LNumericUpDown> mAlpha;
    // The colour set, and the bytes red, green, blue and alpha the up-downs showed for it.
    ColorRGBA mLoaded;
    std::array<uint32_t, 4> mLoadedBytes{};
    bool mUpdating = false;
};
}
