// Our skin against the classes: every control the program looks up in either skin, made through
// the program's registrations, is of the class the code expects.
#include "Panel/Panel/UI/Common/BufferSizePanel.h"
#include "Panel/Panel/UI/Common/DriverStandardPropertiesPanel.h"
#include "Panel/Panel/UI/Common/SampleRatePanel.h"
#include "Panel/Panel/UI/DeviceView.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/Label.h"
#include "ZIZizuzorir/Controls/PopupMenu.h"
#include "ZIZizuzorir/Controls/Slider.h"
#include "tests/Panel/Panel/ScreensScene.h"
#include "tests/Panel/Skin/PanelSkinChecks.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace
{
using namespace PanelTest;

template <class T>
bool Is(const VX::LControl* control)
{
    return dynamic_cast<const T*>(control) != nullptr;
}

// The class the code takes each control type for.
const std::map<std::string, std::function<bool(const VX::LControl*)>> kClassOfType = {
    {"ControlPanel.MainControl", Is<VX::LMainControl>},
    {"ControlPanel.View.Device", Is<VX::LDeviceView>},
    {"ControlPanel.Panel.DriverStandardProperties", Is<VX::LDriverStandardPropertiesPanel>},
    {"ControlPanel.Panel.SampleRate", Is<VX::LSampleRatePanel>},
    {"ControlPanel.Panel.BufferSize", Is<VX::LBufferSizePanel>},
    {"Framework.Label", Is<VX::LLabel>},
    {"Framework.Button", Is<VX::LButton>},
    {"Framework.ComboBox", Is<VX::LComboBox>},
    {"Framework.Slider", Is<VX::LSlider>},
    {"Framework.PopupMenu", Is<VX::LPopupMenu>},
};

// The control of a path from the top of the skin; the top-level controls other than the main
// control are made as the framework makes them, on their own.
VX::RCPtr<VX::LControl> Find(VX::LFrameworkApp& app, const VX::RCPtr<VX::LControl>& mainControl,
                             const std::string& path, std::vector<VX::RCPtr<VX::LControl>>& made)
{
    std::string rest = path;
    size_t slash = rest.find('/');
    std::string top = rest.substr(0, slash);
    VX::RCPtr<VX::LControl> control;
    if (top == "mainControl")
        control = mainControl;
    else
    {
        app.CreateControl(control, VX::StringW(std::u16string(top.begin(), top.end()).c_str()));
        made.push_back(control);
    }
    while (control && slash != std::string::npos)
    {
        rest = rest.substr(slash + 1);
        slash = rest.find('/');
        std::string name = rest.substr(0, slash);
        size_t bar = name.find('|');
        VX::RCPtr<VX::LControl> child;
        for (const std::string& either : {name.substr(0, bar), bar == std::string::npos ? "" : name.substr(bar + 1)})
            if (!child && !either.empty())
                child = control->GetChildControl(VX::StringW(std::u16string(either.begin(), either.end()).c_str()));
        control = child;
    }
    return control;
}

using ScreenClasses = ScreensScene;

TEST_F(ScreenClasses, EveryLookedUpNameOfBothSkinsIsMadeAsTheClassTheCodeExpects)
{
    Start();
    for (int32_t skin : {0, 1})
    {
        ASSERT_EQ(app->SetSkin(skin), S_OK);
        Idle();
        std::vector<VX::RCPtr<VX::LControl>> made;
        for (const PanelSkinChecks::LookedUp& name : PanelSkinChecks::LookedUpNames())
        {
            // The tool tip is the framework's own type, checked with its registration.
            if (std::string(name.path) == "toolTip")
                continue;
            VX::RCPtr<VX::LControl> control = Find(*app, mainControl, name.path, made);
            ASSERT_TRUE(control) << "skin " << skin << ": " << name.path;
            if (!name.type)
                continue;
            auto expected = kClassOfType.find(name.type);
            ASSERT_NE(expected, kClassOfType.end()) << name.type;
            EXPECT_TRUE(expected->second(control.Get()))
                << "skin " << skin << ": " << name.path << " is no " << name.type;
        }
        for (const VX::RCPtr<VX::LControl>& control : made)
            if (control)
                control->Close();
    }
}
}
