// The headless environment's answers to the controls, its start-up over a factory (the
// framework's control types, the skin's hot keys and font settings), its layout window and its
// installation for its lifetime: no display needed.
#include "ZIZizuzorir/Headless/HeadlessEnvironment.h"

#include "Platform/Gui/VirtualKeys.h"
#include "ZIZizuzorir/Application/ControlTypes.h"
#include "ZIZizuzorir/ControlBase/AppSkin.h"
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/GlobalHotKeyManager.h"
#include "ZIZizuzorir/ControlBase/FontDescriptor.h"
#include "ZIZizuzorir/Renderer/Font.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
using namespace VX;

// A factory whose description has one skin, with the font settings given (none: no font).
RCPtr<LControlFactory> FactoryWithSkin(const RCPtr<LFontDescriptor>& font)
{
    // Built from the inside out: the font goes into the skin, the skin into the array, the array
    // into the description and the description into the factory. A null font makes a skin with no
    // font settings, which the tests below use for the fallback to the fixed font.
    RCPtr<LControlFactory> factory = LControlFactory::Create(StringW());
    RCPtrArray<LAppSkin> skins;
    RCPtr<LAppSkin> skin;
    LAppSkin::Create(skin, AppSkinName(u"0", {}), font, nullptr, {});
    skins.Add(skin);
    RCPtr<LApplicationDescriptor> application;
    LApplicationDescriptor::Create(application, u"Tolvar X", skins);
    factory->SetApplicationDescriptor(application);
    // Index 0 is the one skin added above, so it is chosen after the description that holds it is
    // set.
    factory->SetCurrentSkinIndex(0);
    return factory;
}

// A table of questions, each a lambda that turns its reply into text, so replies of different
// types compare in one loop. Start is not called here: the hot key manager is null in this state,
// while the tests that call Start find one.
TEST(HeadlessEnvironment, AnswersAsADesktopWithNothingOnIt)
{
    // Constructing the environment installs it, so it has to come before the reference taken on
    // the next line.
    LHeadlessEnvironment environment(LControlFactory::Create(StringW()));
    IControlEnvironment& controls = GetControlEnvironment();
    struct Answer
    {
        const char* question;
        std::function<std::string()> answer;
        std::string expected;
    };
    // std::to_string writes a bool as 0 or 1 and the double 0.0 as "0.000000", which is why the
    // expected time and E_FAIL go through the same conversion instead of being spelled out.
    auto number = [](auto value) { return std::to_string(value); };
    const Answer answers[] = {
        {"time in seconds", [&] { return number(controls.GetTime()); }, number(0.0)},
        {"time in milliseconds", [&] { return number(controls.GetTimeMilliseconds()); }, "0"},
        {"shift held, toggled",
         [&] {
             // Both flags start as true, so "0 0 0" comes out only if the call writes false to
             // each of them.
             bool down = true, toggled = true;
             int32_t result = controls.GetKeyState(VK_SHIFT, down, toggled);
             return number(result) + " " + number(down) + " " + number(toggled);
         },
         "0 0 0"},
        {"screen",
         [&] {
             // Starts at values that differ from the expected 0,0 1280x1024, so a field the call
             // leaves alone shows up as -1.
             RectT<int32_t> screen{-1, -1, -1, -1};
             controls.GetVirtualScreenRect(screen);
             return number(screen.x) + "," + number(screen.y) + " " + number(screen.width) + "x" +
                    number(screen.height);
         },
         "0,0 1280x1024"},
        {"pointer",
         [&] {
             PointT<int32_t> point{7, 7};
             controls.GetCursorPos(point);
             return number(point.x) + "," + number(point.y);
         },
         "0,0"},
        {"named cursor", [&] { return number(controls.GetNamedCursor(u"Arrow") != nullptr); }, "0"},
        {"modal run", [&] { return number(controls.RunModal(nullptr, false)); }, number(E_FAIL)},
        {"message box", [&] { return number(controls.MessageBox(u"text", u"caption", 0)); }, "0"},
        {"status text", [&] { return number(controls.SetStatusText(u"text", true)); }, number(E_FAIL)},
        {"status reset", [&] { return number(controls.ResetStatusText(false)); }, number(E_FAIL)},
        {"idle work left", [&] { return number(controls.ProcessIdle(true)); }, "0"},
        {"hot keys", [&] { return number(controls.GetHotKeyManager() != nullptr); }, "0"},
        {"framework strings", [&] { return number(controls.GetFrameworkStringTable() != nullptr); }, "0"},
        {"clipboard", [&] { return number(controls.GetClipboard() != nullptr); }, "0"},
        {"layout window before one is opened", [&] { return number(controls.GetLayoutWindow() != nullptr); }, "0"},
    };
    // The lambdas run here, while the environment is still installed. EXPECT rather than ASSERT
    // lets the remaining questions be asked after a wrong answer.
    for (const Answer& a : answers)
        EXPECT_EQ(a.answer(), a.expected) << a.question;
}

TEST(HeadlessEnvironment, IsTheControlsEnvironmentWhileItLives)
{
    // Declared outside the block so that it outlives the environment: the null creator at the end
    // then comes from the environment's end, not from the factory's.
    RCPtr<LControlFactory> factory = LControlFactory::Create(StringW());
    {
        LHeadlessEnvironment environment(factory);
        EXPECT_EQ(&GetControlEnvironment(), &environment);
        EXPECT_EQ(GetControlEnvironment().GetControlCreator(), factory.Get());
    }
    EXPECT_EQ(GetControlEnvironment().GetControlCreator(), nullptr) << "the null environment again";
}

TEST(HeadlessEnvironment, StartRegistersTheFrameworksControlTypes)
{
    RCPtr<LControlFactory> factory = LControlFactory::Create(StringW());
    LHeadlessEnvironment environment(factory);
    ASSERT_EQ(environment.Start(), S_OK);
    // A row can carry several type names for one control type, and each of them has to resolve.
    for (const ControlTypeRow& row : FrameworkControlTypes())
        for (const WCHAR* name : row.typeNames)
        {
            // A name counts as registered when the lookup does not throw; this variable just
            // receives the result.
            LControlFactory::CreateFunction function = nullptr;
            EXPECT_NO_THROW(factory->GetControlCreateFunction(name, function)) << StringW(name).ToNarrow().GetString();
        }
}

// A factory whose skin string table binds one application hot key.
class FactoryWithHotKey : public LControlFactory
{
public:
    FactoryWithHotKey() : LControlFactory(StringW()) {}
    // Overriding the getter supplies the hot key without building a description or a skin. The
    // table's key carries the prefix "GHK.", while the command bound from it is looked up as plain
    // NID_APP_HELP.
    RCPtr<LStringTable> GetSkinStringTable() override
    {
        return LStringTable::Create({{u"GHK.NID_APP_HELP", {u"", {{9, u"VKEY_F1"}}}}});
    }
};

TEST(HeadlessEnvironment, StartBindsTheSkinsApplicationHotKeys)
{
    LHeadlessEnvironment environment(new FactoryWithHotKey);
    ASSERT_EQ(environment.Start(), S_OK);
    const RCPtr<LGlobalHotKeyManager>& hotKeys = GetControlEnvironment().GetHotKeyManager();
    ASSERT_TRUE(hotKeys);
    EXPECT_TRUE(hotKeys->hotKeyMap.Contains(u"NID_APP_HELP"));
    // This command is not in the skin's table, so its absence shows that the binding above came
    // from the table and not from a fixed set.
    EXPECT_FALSE(hotKeys->hotKeyMap.Contains(u"NID_APP_EXIT_REQ"));
}

TEST(HeadlessEnvironment, TheDefaultFontIsTheFixedOneWithTheSkinsFontSettingsApplied)
{
    RCPtr<LFontDescriptor> serif = LFontDescriptor::Create();
    serif->mFamily = u"Skin Serif";
    serif->mSize = 14;
    struct Case
    {
        // The label printed when a case fails; the factory itself is the next field.
        const char* factory;
        RCPtr<LControlFactory> skins;
        bool started;
        StringW family;
        float size;
    };
    // The first two rows use the same font settings and differ in whether Start runs: constructing
    // the environment alone leaves the font at DejaVu Sans 9, and Start brings in Skin Serif 14.
    const Case cases[] = {
        {"before start-up", FactoryWithSkin(serif), false, u"DejaVu Sans", 9},
        {"a skin that sets family and size", FactoryWithSkin(serif), true, u"Skin Serif", 14},
        {"a skin without font settings", FactoryWithSkin(nullptr), true, u"DejaVu Sans", 9},
        {"no skin", LControlFactory::Create(StringW()), true, u"DejaVu Sans", 9},
    };
    for (const Case& c : cases)
    {
        // A new environment for each case, gone at the end of the pass, so no font carries over to
        // the next row.
        LHeadlessEnvironment environment(c.skins);
        if (c.started)
        {
            ASSERT_EQ(environment.Start(), S_OK) << c.factory;
        }
        RCPtr<LFont> font = GetControlEnvironment().GetDefaultFont();
        ASSERT_TRUE(font) << c.factory;
        EXPECT_EQ(font->GetFamily(), c.family) << c.factory;
        EXPECT_EQ(font->GetSize(), c.size) << c.factory;
        EXPECT_EQ(font->GetStyle(), 0) << c.factory;
    }
}

// A program that makes the controls of description after description registers once and
// takes each description's settings: nothing of the one before is left.
TEST(HeadlessEnvironment, TakesTheSettingsOfTheFactorysNextDescription)
{
    RCPtr<LFontDescriptor> serif = LFontDescriptor::Create();
    serif->mFamily = u"Skin Serif";
    serif->mSize = 14;
    RCPtr<LControlFactory> factory = FactoryWithSkin(serif);
    LHeadlessEnvironment environment(factory);
    ASSERT_EQ(environment.Start(), S_OK);
    EXPECT_EQ(GetControlEnvironment().GetDefaultFont()->GetFamily(), StringW(u"Skin Serif"));
    // The desktop's font stays the fixed one.
    StringW family;
    // Size 0 and style -1 differ from the expected 9 and 0, so values the call did not write would
    // fail the checks.
    float size = 0;
    int32_t style = -1;
    ASSERT_EQ(GetControlEnvironment().GetSystemFont(family, size, style), S_OK);
    EXPECT_EQ(family, StringW(u"DejaVu Sans"));
    EXPECT_EQ(size, 9);
    EXPECT_EQ(style, 0);

    // Just the description is taken from the second factory. The environment keeps the factory it
    // was constructed with and meets the new description through it.
    factory->SetApplicationDescriptor(FactoryWithSkin(nullptr)->GetApplicationDescriptor());
    // Start is not repeated, so the control types stay registered as they were; this call brings
    // the default font from Skin Serif 14 back to DejaVu Sans 9.
    environment.TakeSkinSettings();
    RCPtr<LFont> font = GetControlEnvironment().GetDefaultFont();
    EXPECT_EQ(font->GetFamily(), StringW(u"DejaVu Sans"));
    EXPECT_EQ(font->GetSize(), 9);
    ASSERT_TRUE(GetControlEnvironment().GetHotKeyManager());
    EXPECT_FALSE(GetControlEnvironment().GetHotKeyManager()->hotKeyMap.Contains(u"NID_APP_HELP"));
}

TEST(HeadlessEnvironment, TheLayoutWindowIsTheOneOpenedUntilItIsClosed)
{
    LHeadlessEnvironment environment(LControlFactory::Create(StringW()));
    RCPtr<LRootWindow> window = environment.OpenLayoutWindow(nullptr);
    ASSERT_TRUE(window);
    // The cast gives both sides the interface's pointer type, so the same object compares equal
    // even if the interface is not at the start of the window.
    EXPECT_EQ(GetControlEnvironment().GetLayoutWindow().Get(), static_cast<IControlWindow*>(window.Get()));
    // The test still holds its own reference to the window, so the null below means that the
    // environment let go of it, not that the window was destroyed.
    environment.CloseLayoutWindow();
    EXPECT_EQ(GetControlEnvironment().GetLayoutWindow(), nullptr);
}
}
