// The control panel's application class in this process (its host made, not run): cursors,
// settings documents, the renderer and its option, and the exit request.
#include "Panel/Panel/UI/Common/Application.h"
#include "tests/Panel/Panel/PanelProgram.h"

#include "Platform/Gui/Cursors.h"
#include "Platform/Gui/Messages.h"
#include "ZIZizuzorir/Application/FrameworkHost.h"
#include "ZIZizuzorir/Application/FrameworkStringTable.h"
#include "ZIZizuzorir/Application/NamedCursors.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
using namespace PanelTest;

// May close or not, as the test says.
class Application : public LApplication
{
public:
    Application() : LApplication(VX::LControlFactory::Create(u"Tolvar X"), VX::CreateFrameworkStringTable(), u"TolvarX")
    {
    }
    bool CanClose() override { return mayClose; }
    bool mayClose = true;
};

class ApplicationClass : public testing::Test
{
protected:
    VX::MFCFrameworkApp<LApplication> host;
    VX::RCPtr<Application> app = new Application;
};

TEST_F(ApplicationClass, ShowsItsOwnDropCursorsNoneForSplitRotateAndMagnifierAndTheSystemsOtherwise)
{
    HCURSOR move = app->GetNamedCursor(VX::UI_CURSOR_DROP_MOVE);
    HCURSOR copy = app->GetNamedCursor(VX::UI_CURSOR_DROP_COPY);
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    ASSERT_TRUE(move && copy);
    EXPECT_NE(move, copy);
    EXPECT_NE(move, arrow);
    for (const WCHAR* none : {VX::UI_CURSOR_SPLIT_V, VX::UI_CURSOR_SPLIT_H, VX::UI_CURSOR_ROTATE, VX::UI_CURSOR_MAG,
                              VX::UI_CURSOR_MAG_PLUS, VX::UI_CURSOR_MAG_MINUS})
        EXPECT_EQ(app->GetNamedCursor(none), nullptr) << VX::StringW(none).ToNarrow().GetString();
    EXPECT_EQ(app->GetNamedCursor(VX::UI_CURSOR_IBEAM), LoadCursorW(nullptr, IDC_IBEAM));
    EXPECT_EQ(app->GetNamedCursor(u"UI_CURSOR_UNKNOWN"), arrow);
    EXPECT_EQ(app->GetNamedCursor(nullptr), arrow);
}

TEST_F(ApplicationClass, OpensItsTwoSettingsDocumentsOnFirstUseAndNoOther)
{
    EXPECT_EQ(app->GetSettingsFile(5), nullptr);
    EXPECT_FALSE(std::filesystem::exists(AppSettingsPath()));
    EXPECT_FALSE(std::filesystem::exists(UserSettingsPath()));
    VX::IniFileHandle appSettings = app->GetSettingsFile(0);
    VX::IniFileHandle userSettings = app->GetSettingsFile(1);
    ASSERT_TRUE(appSettings && userSettings);
    EXPECT_NE(appSettings, userSettings);
    EXPECT_EQ(app->GetSettingsFile(0), appSettings) << "kept open";
    app->GetSettings()->SetInt(userSettings, u"CurrentSkinIndex", 1);
    ASSERT_TRUE(app->SetRendererType(0));
    app = nullptr; // closes and writes both
    EXPECT_EQ(ReadSetting(AppSettingsPath(), u"RendererType", -1), 0);
    EXPECT_EQ(ReadSetting(UserSettingsPath(), u"CurrentSkinIndex", -1), 1);
}

TEST_F(ApplicationClass, TheRendererOptionInAnyCaseStoresGdiPlusWhichIsReadOncePerProcess)
{
    ASSERT_TRUE(app->SetRendererType(0));
    EXPECT_EQ(app->ParseCommandLine(u"TolvarX -x /Renderer_GDI -y"), 0);
    EXPECT_EQ(app->ReadRendererType(), 1);
    app->SetRendererType(0);
    EXPECT_EQ(app->ReadRendererType(), 1) << "a later change waits for the next start";
    EXPECT_EQ(app->ParseCommandLine(u"TolvarX renderer_gdi -renderer_gdix"), 0);
    int32_t type = -1;
    app->GetSettings()->GetInt(app->GetSettingsFile(0), u"RendererType", -1, type);
    EXPECT_EQ(type, 0) << "no option there: an option follows a \"-\" or \"/\" and ends at the next";
}

TEST_F(ApplicationClass, TheExitRequestIsTakenOnlyWhenTheApplicationMayClose)
{
    auto exitRequest = [] { return VX::LNotification::Create(u"NID_APP_EXIT_REQ", nullptr); };
    app->mayClose = false;
    app->ReceiveNotification(nullptr, exitRequest());
    EXPECT_FALSE(app->IsShuttingDown());
    MSG message{};
    EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    app->mayClose = true;
    app->ReceiveNotification(nullptr, exitRequest());
    EXPECT_TRUE(app->IsShuttingDown());
    EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the message loop ends";
}
}
