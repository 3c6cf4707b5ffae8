#pragma once
// The skin editor's colour panels as the editor makes them, from the shipped editor skin in a
// skin source folder of the test's own: the colour selector and the colorizer panel, their parts
// by path and what they report.
#include "ZIZizuzorir/Controls/CheckedComboBox.h"
#include "ZIZizuzorir/Controls/ColorizerColorSelectorPanel.h"
#include "ZIZizuzorir/Controls/ColorizerEditPanel.h"
#include "ZIZizuzorir/Controls/NumericUpDown.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "tests/ZIZizuzorir/Controls/EditorSkinFixture.h"

#include <string>

namespace TestSupport::Gui
{
class ControlInput;
}

namespace EditorTests
{
// The part at a path of names below the control ("rgbPanel/numericUpDownR"), as a T; null when
// missing or of another class.
template <class T>
RCPtr<T> PartAt(const RCPtr<LControl>& control, const std::string& path)
{
    RCPtr<LControl> at = control;
    size_t start = 0;
    while (at && start <= path.size())
    {
        size_t end = path.find('/', start);
        std::string name = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        at = at->GetChildControl(StringW(std::u16string(name.begin(), name.end()).c_str()));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return RCPtr<T>(dynamic_cast<T*>(at.Get()));
}

// The control's rectangle in its window's client area.
RECT WindowRect(const RCPtr<LControl>& control);
// The path of the row that shows the list's item, once the list shows it; empty when none does.
std::string RowPath(const std::string& listPath, const RCPtr<LListBox>& list, int32_t item);
// By real input: opens the combo box at the path below `top` with a click, then clicks the row of
// its item. False when a step fails.
bool ChooseItem(TestSupport::Gui::ControlInput& input, const RCPtr<LControl>& top, const std::string& path,
                int32_t item);

// The window's picture equals the reference image at the path outside texts: the inside of every
// shown control with text below the root (and the root itself when asked) is blanked in both,
// its frame kept, as text is never compared pixel by pixel.
void ExpectLooksAsReference(HWND window, const RCPtr<LControl>& root, const std::string& path, bool blankRoot = false);

// The colour selector's parts.
struct SelectorParts
{
    explicit SelectorParts(const RCPtr<LColorizerColorSelectorPanel>& panel);

    uint32_t Color() const;
    std::string HexText() const;
    std::string ComboText() const;
    // The up-down's value in its range.
    static double Shown(const RCPtr<LNumericUpDown>& input);
    // As the user sets the up-down.
    static void Enter(const RCPtr<LNumericUpDown>& input, double value);

    RCPtr<LColorizerColorSelectorPanel> panel;
    RCPtr<LCheckedComboBox> combo;
    RCPtr<LTextBox> hex;
    RCPtr<LNumericUpDown> red, green, blue, alpha;
};

class ColorPanels : public EditorSkinFixture
{
protected:
    void TearDown() override;

    // A panel of the editor's skin's record of that name; released by TearDown.
    template <class T>
    RCPtr<T> Make(const char16_t* record)
    {
        RCPtr<LControl> made = CreateEditorControl(record);
        mMade.push_back(made);
        return RCPtr<T>(dynamic_cast<T*>(made.Get()));
    }
    // Closes and releases the panel now.
    void Destroy(RCPtr<LControl> panel);

private:
    std::vector<RCPtr<LControl>> mMade;
};
}
