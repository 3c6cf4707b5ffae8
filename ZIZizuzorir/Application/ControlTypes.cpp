#include "ZIZizuzorir/Application/ControlTypes.h"

#include "ZIZizuzorir/Controls/CenteredSlider.h"
#include "ZIZizuzorir/Controls/Knob.h"
#include "ZIZizuzorir/Controls/NumericUpDown.h"
#include "ZIZizuzorir/Controls/Slider.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "ZIZizuzorir/ObjectBase/Exception.h"

namespace VX
{
const std::vector<ControlTypeRow>& FrameworkControlTypes()
{
    // Each control class takes its row at its place in this order, whatever order the classes
    // are added in: button; list box item; list box; checked list box; checked list box item;
    // multi-column list box; scroll bar; scroll channel (a panel); combo box; combo view;
    // checked combo box; combo slider; slider; centred slider; knob; tab control; label; text
    // box; numeric up-down; tool tip; popup menu; menu item; combo menu; main menu; file
    // dropper; status bar; horizontal and vertical splitters; level meter; progress bar; tree
    // view; tree view item; dropper; scroll view; dialog; panel (the panel's class name is
    // listed twice); radio button panel; graph; multi-state button; then the skin editor's
    // dialogs and panels, which list no class name.
    static const std::vector<ControlTypeRow> rows = {
        {{u"Framework.Slider"}, &LControl::Create<LSlider>, u"LSlider"},
        {{u"Framework.CenteredSlider"}, &LControl::Create<LCenteredSlider>, u"LCenteredSlider"},
        {{u"Framework.Knob"}, &LControl::Create<LKnob>, u"LKnob"},
        {{u"Framework.TextBox"}, &LControl::Create<LTextBox>, u"LTextBox"},
        {{u"Framework.NumericUpDown"}, &LControl::Create<LNumericUpDown>, u"LNumericUpDown"},
    };
    return rows;
}

void RegisterControlTypes(LControlFactory& factory, const std::vector<ControlTypeRow>& rows, StringArrayT& classNames)
{
    for (const ControlTypeRow& row : rows)
    {
        for (const WCHAR* typeName : row.typeNames)
        {
            HRESULT result = factory.RegisterControlCreateFunction(StringW(typeName), row.create);
            if (result < 0)
                Detail::RaiseFailedResult(result, VX_RAISING_SITE);
        }
        if (row.frameworkClassName)
            classNames.Add(StringW(row.frameworkClassName));
    }
}
}
