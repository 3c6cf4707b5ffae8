#pragma once
// The status bar. So far only what the application object's status-text operations call.
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
class LStatusBar : public LControl
{
public:
    using LControl::LControl;

    // Shows the text at once.
    virtual HRESULT SetStatusText(const StringW& text) = 0;
    // Shows the text at the next idle pass.
    virtual HRESULT PostStatusText(const StringW& text) = 0;
    virtual void GetDefaultText(StringW& text) = 0;
};
}
