#pragma once
// A status bar that records the texts it is given, "set <text>" for one shown at once and
// "post <text>" for one shown at the next idle pass, and whose default text is "Ready"; and an
// application object that has it.
#include "ZIZizuzorir/Controls/StatusBar.h"
#include "tests/support/Gui/TestApplication.h"

#include <string>
#include <vector>

namespace TestSupport::Gui
{
class RecordingStatusBar : public VX::LStatusBar
{
public:
    RecordingStatusBar() : VX::LStatusBar(nullptr, u"statusBar") {}
    HRESULT SetStatusText(const VX::StringW& text) override
    {
        calls.push_back("set " + std::string(text.ToNarrow().GetString()));
        return S_OK;
    }
    HRESULT PostStatusText(const VX::StringW& text) override
    {
        calls.push_back("post " + std::string(text.ToNarrow().GetString()));
        return 1;
    }
    void GetDefaultText(VX::StringW& text) override { text = u"Ready"; }
    std::vector<std::string> calls;
};

class StatusBarApplication : public TestApplication
{
public:
    void GetStatusBar(RCPtr<VX::LStatusBar>& statusBar) override { statusBar = bar; }
    RCPtr<RecordingStatusBar> bar;
};
}
