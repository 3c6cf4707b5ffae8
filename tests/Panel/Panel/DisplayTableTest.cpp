// The control panel on the displays it may meet: depths 8, 16, 24 and 30, small and 4K screens
// at 96 and 192 dots per inch, with GLX missing, refusing indirect contexts or making ones that
// cannot draw, with and without a window manager, from saved places inside, on the edge and off
// the screen, with each "RendererType" the shared settings may hold. The program TolvarX runs on
// the installation values of this build with no device host, so it shows the pedal not connected;
// each start must show the window wholly on the screen, drawn as the reference picture (GDI+ at
// depth 24) where it draws no text, within what the visual's colours allow, and come back where
// it was left. And "Support", whatever the opener that opens web pages does.
//
// The rows are chosen, not multiplied out (each one starts an X server and the panel): every
// depth once, each GLX failure once, the window manager with a small and with a 4K screen, each
// kind of saved place once, and each renderer value on a display where it must fall back.
#include "tests/Panel/Panel/PanelOnStack.h"
#include "tests/Panel/Panel/PanelProgram.h"

#include "Platform/Gui/GuiTestHooks.h"
#include "Platform/Gui/SyntheticInput.h"
#include "Platform/Gui/VirtualKeys.h"
#include "Platform/Gui/WindowGeometry.h"
#include "Platform/Gui/WindowState.h"
#include "tests/support/Eventually.h"
#include "tests/support/Gui/WindowManager.h"
#include "tests/support/Installation.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

namespace
{
using namespace TestSupport;
using namespace TestSupport::Gui;
using namespace PanelTest;

constexpr char kSupportBoxTitle[] = "Support";
constexpr POINT kSupportLink{314, 257}; // in the Standard skin's window
constexpr uint32_t kBoxGrey = 0xFFF0F0F0;

// A top-level window's client area on the screen, found by its title below a window manager's
// frames too; with `close`, it is sent the close request a window manager's close box sends.
std::optional<RECT> ClientOnScreen(const std::string& title, bool close = false)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    auto titled = [&](Window window) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* bytes = nullptr;
        bool same = XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &items, &after,
                                       &bytes) == Success &&
                    bytes && std::string(reinterpret_cast<const char*>(bytes), items) == title;
        if (bytes)
            XFree(bytes);
        return same;
    };
    std::optional<RECT> found;
    // The client itself, or in a frame of the manager's (twm nests it two levels deep).
    std::function<void(Window, int)> search = [&](Window parent, int depth) {
        Window root = 0, up = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, parent, &root, &up, &children, &count))
            return;
        for (unsigned i = count; i-- > 0 && !found;)
        {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            if (titled(children[i]))
            {
                int x = 0, y = 0;
                Window child = 0;
                XTranslateCoordinates(display, children[i], DefaultRootWindow(display), 0, 0, &x, &y, &child);
                found = RECT{x, y, x + attributes.width, y + attributes.height};
                if (close)
                {
                    XEvent event{};
                    event.xclient.type = ClientMessage;
                    event.xclient.window = children[i];
                    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
                    event.xclient.format = 32;
                    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
                    event.xclient.data.l[1] = CurrentTime;
                    XSendEvent(display, children[i], False, NoEventMask, &event);
                    XSync(display, False);
                }
            }
            else if (depth < 3)
                search(children[i], depth + 1);
        }
        if (children)
            XFree(children);
    };
    search(DefaultRootWindow(display), 0);
    XCloseDisplay(display);
    return found;
}

Image ScreenPart(const RECT& area)
{
    Image image;
    Platform::SynchronizeDisplay();
    if (Platform::ReadScreenPixels(area, image.Pixels))
    {
        image.Width = area.right - area.left;
        image.Height = area.bottom - area.top;
    }
    return image;
}

bool Close(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// Whether the picture shows the reference where the panel draws no text, each pixel within the
// tolerance, and is no single colour (a window left black or blank).
bool LooksLike(const Image& look, const Image& reference, int tolerance)
{
    if (look.Width != reference.Width || look.Height != reference.Height || look.Pixels.empty())
        return false;
    const int scale = look.Width >= 720 ? 2 : 1;
    for (const RECT& plain : kPlainRegions)
    {
        RECT region = Scaled(plain, scale);
        for (int y = region.top; y < region.bottom; ++y)
            for (int x = region.left; x < region.right; ++x)
                if (!Close(look.At(x, y), reference.At(x, y), tolerance))
                    return false;
    }
    return std::any_of(look.Pixels.begin(), look.Pixels.end(), [&](uint32_t pixel) { return pixel != look.Pixels[0]; });
}

struct DisplayRow
{
    const char* name;
    DisplayOptions display;
    bool windowManager = false;
    bool indirectGlx = false;     // the panel asks for indirect contexts (LIBGL_ALWAYS_INDIRECT=1)
    int rendererType = -1;        // stored in the shared settings; -1: none
    std::optional<POINT> savedAt; // a closed Standard window's place; none: never closed
    // The largest difference of a channel from the reference that the display's visual allows.
    int tolerance = 0;
    // What the debug output must say of the renderer; empty: no fall-back.
    const char* fallBack = "";
};
void PrintTo(const DisplayRow& row, std::ostream* out)
{
    *out << row.name;
}

// The rows of those names, in their order.
template <typename Row>
std::vector<Row> Named(const std::vector<Row>& rows, std::initializer_list<std::string> names)
{
    std::vector<Row> chosen;
    for (const Row& row : rows)
        if (std::find(names.begin(), names.end(), row.name) != names.end())
            chosen.push_back(row);
    return chosen;
}

DisplayOptions Screen(int width, int height, int depth, int dotsPerInch = 96, bool glx = false,
                      bool indirectGlx = false)
{
    DisplayOptions options;
    options.Width = width;
    options.Height = height;
    options.Depth = depth;
    options.DotsPerInch = dotsPerInch;
    options.Glx = glx;
    options.IndirectGlx = indirectGlx;
    return options;
}

// A placement of the Standard window at that place, as a close leaves it.
std::vector<BYTE> StandardPlacementAt(POINT at)
{
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    placement.showCmd = SW_SHOWNORMAL;
    placement.ptMinPosition = placement.ptMaxPosition = {-1, -1};
    placement.rcNormalPosition = {at.x, at.y, at.x + 360, at.y + 280};
    const auto* start = reinterpret_cast<const BYTE*>(&placement);
    return std::vector<BYTE>(start, start + sizeof placement);
}

class PanelOnDisplay : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        Platform::MovePointer(0, 0);
        InstallBuild();
    }
    void TearDown() override
    {
        panel.reset();
        windowManager.reset();
        unsetenv("LIBGL_ALWAYS_INDIRECT");
    }

    // Starts the panel and waits for its window, drawn as the reference: its picture then, or
    // an empty one (the test failed, naming what was seen) when it did not come to that.
    Image StartAndAwaitLook(const Image& reference, int tolerance, const std::string& log)
    {
        panel = StartLoggedPanel({}, log);
        Image look;
        std::optional<RECT> window;
        const bool drawn = Eventually(
            [&] {
                window = ClientOnScreen(kPanelTitle);
                look = window ? ScreenPart(*window) : Image{};
                return LooksLike(look, reference, tolerance) || panel->WaitForExit(0).has_value();
            },
            60000);
        if (!drawn || !LooksLike(look, reference, tolerance))
        {
            SavePng(look, MachineRoot() + "/look.png");
            ADD_FAILURE() << "the panel's window drawn as the reference (seen: " << MachineRoot() << "/look.png"
                          << (window ? ", the window at " + std::to_string(window->left) + "," +
                                           std::to_string(window->top) + " to " + std::to_string(window->right) + "," +
                                           std::to_string(window->bottom)
                                     : std::string(", no window"))
                          << "); its output:\n"
                          << ReadText(log);
            return {};
        }
        return look;
    }

    // Ends the panel as a window manager's close box does; its exit code.
    std::optional<int> ClosePanel()
    {
        if (!ClientOnScreen(kPanelTitle, true))
            return panel->WaitForExit(0);
        std::optional<int> code = panel->WaitForExit(20000);
        panel.reset();
        return code;
    }

    std::unique_ptr<ChildProcess> panel;
    std::unique_ptr<WindowManager> windowManager;
    CaseMachineRoot root;
};

class PanelOnDisplayTable : public PanelOnDisplay, public testing::WithParamInterface<DisplayRow>
{
protected:
    DisplayOptions Display() const override { return GetParam().display; }
};

TEST_P(PanelOnDisplayTable, ShowsTheWholePanelDrawnWhereItWasLeftAtEachStart)
{
    const DisplayRow& row = GetParam();
    if (row.windowManager)
    {
        windowManager = std::make_unique<WindowManager>();
        ASSERT_TRUE(windowManager->Running());
    }
    if (row.indirectGlx)
        setenv("LIBGL_ALWAYS_INDIRECT", "1", 1);
    if (row.rendererType != -1)
        WriteSetting(AppSettingsPath(), u"RendererType", row.rendererType);
    if (row.savedAt)
        SavePlacement(StandardPlacementAt(*row.savedAt));
    const bool large = row.display.DotsPerInch >= 160;
    const Image reference = LoadPng(SourcePath(std::string("tests/Panel/Panel/Fixture/Screens/") +
                                               (large ? "Large-no-device.png" : "Standard-no-device.png")));
    ASSERT_FALSE(reference.Pixels.empty());
    const RECT screen{0, 0, row.display.Width, row.display.Height};
    std::optional<RECT> first;
    // Three starts where a place is kept (saved, or under a window manager); one elsewhere.
#ifdef TOLVAR_DISPLAY_TABLE_SANITIZED
    const int starts = 1;
#else
    const int starts = row.windowManager || row.savedAt ? 3 : 1;
#endif
    for (int start = 1; start <= starts; ++start)
    {
        SCOPED_TRACE("start " + std::to_string(start));
        const std::string log = MachineRoot() + "/panel-" + std::to_string(start) + ".log";
        ASSERT_FALSE(StartAndAwaitLook(reference, row.tolerance, log).Pixels.empty());
        std::optional<RECT> window = ClientOnScreen(kPanelTitle);
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->left >= screen.left && window->top >= screen.top && window->right <= screen.right &&
                    window->bottom <= screen.bottom)
            << "wholly on the screen: " << window->left << "," << window->top << " " << window->right << ","
            << window->bottom;
        // A saved place where the window fits is where it comes; later starts, where it was left.
        const bool fitsAtTheSavedPlace =
            row.savedAt && !large && row.savedAt->x + 360 <= screen.right && row.savedAt->y + 280 <= screen.bottom;
        const std::optional<POINT> expected = first ? std::optional<POINT>(POINT{first->left, first->top})
                                              : fitsAtTheSavedPlace ? row.savedAt
                                                                    : std::nullopt;
        if (expected)
        {
            EXPECT_TRUE(window->left == expected->x && window->top == expected->y)
                << "at " << expected->x << "," << expected->y << ", now " << window->left << "," << window->top;
        }
        if (!first)
            first = window;
        EXPECT_EQ(ClosePanel(), 0);
        const std::string output = ReadText(log);
        if (*row.fallBack)
        {
            EXPECT_NE(output.find(row.fallBack), std::string::npos) << output;
        }
        else
        {
            EXPECT_EQ(output.find("draws with GDI+"), std::string::npos) << output;
        }
    }
}

// The rows, and of them those a sanitizer's build runs (each start of the panel some ten times
// slower there, and OpenGL's software renderer leaves blocks no leak check can follow): the
// colour map, the probe of a context that cannot draw, and the place kept on the work area, each
// started once.
const std::vector<DisplayRow>& DisplayRows()
{
    static const std::vector<DisplayRow> all = {
        // The reference itself: GDI+ at depth 24, no setting, no saved place.
        DisplayRow{"Depth24GdiPlus", Screen(1280, 1024, 24), false, false, -1, std::nullopt, 0, ""},
        // Channels of 5-6-5 bits, and a type that names the Direct3D 9 back-end, which draws nothing.
        DisplayRow{"Depth16Direct3D9", Screen(800, 600, 16), false, false, 2, std::nullopt, 8,
                   "RendererType 2 names no renderer that draws here"},
        // Channels of 10 bits; OpenGL has no 8-bit configuration there.
        DisplayRow{"Depth30OpenGl", Screen(1280, 1024, 30, 96, true), false, false, 0, POINT{0, 0}, 2,
                   "OpenGL is not available"},
        // A colour map: the nearest of a cube of 6 steps a channel.
        DisplayRow{"Depth8", Screen(800, 600, 8), false, false, 1, POINT{440, 320}, 32, ""},
        // OpenGL under a window manager, from a place inside the screen.
        DisplayRow{"OpenGlUnderAWindowManager", Screen(800, 600, 24, 96, true), true, false, 0, POINT{200, 150}, 0, ""},
        // GLX that refuses indirect contexts, as a remote display's does.
        DisplayRow{"GlxRefusingIndirectContexts", Screen(800, 600, 24, 96, true), false, true, 0, std::nullopt, 0,
                   "OpenGL is not available"},
        // GLX that makes indirect contexts the server cannot draw with.
        DisplayRow{"GlxIndirectNotDrawing", Screen(800, 600, 24, 96, true, true), false, true, 0, std::nullopt, 0,
                   "OpenGL is not available"},
        // The Large skin from a place where the Standard window fitted, at the corner.
        DisplayRow{"LargeFromTheCorner", Screen(3840, 2160, 24, 192), false, false, 1, POINT{3400, 1800}, 0, ""},
        // The Large skin under a window manager, from a place off the screen.
        DisplayRow{"LargeUnderAWindowManagerFromOffTheScreen", Screen(3840, 2160, 24, 192), true, false, 1,
                   POINT{5000, 3000}, 0, ""}};
#ifdef TOLVAR_DISPLAY_TABLE_SANITIZED
    static const std::vector<DisplayRow> rows = Named(all, {"Depth8", "GlxIndirectNotDrawing", "LargeFromTheCorner"});
    return rows;
#else
    return all;
#endif
}

INSTANTIATE_TEST_SUITE_P(Displays, PanelOnDisplayTable, testing::ValuesIn(DisplayRows()),
                         [](const testing::TestParamInfo<DisplayRow>& info) { return std::string(info.param.name); });

// A screen smaller than the panel: the window starts at the screen's corner, whole, where it
// shows the most of itself (its title and status band), not cut to what lies right of and below a
// default place.
class PanelOnASmallScreen : public PanelOnDisplay, public testing::WithParamInterface<DisplayOptions>
{
protected:
    DisplayOptions Display() const override { return GetParam(); }
};

TEST_P(PanelOnASmallScreen, StartsAtTheScreensCornerShowingItsTopBand)
{
    const DisplayOptions& screen = GetParam();
    const int scale = screen.DotsPerInch >= 160 ? 2 : 1;
    const Image reference = LoadPng(SourcePath(std::string("tests/Panel/Panel/Fixture/Screens/") +
                                               (scale == 2 ? "Large-no-device.png" : "Standard-no-device.png")));
    ASSERT_FALSE(reference.Pixels.empty());
    // The band above the status buttons, as far as the screen shows it.
    const RECT band{0, 0, std::min<LONG>(screen.Width, 360 * scale), 6 * scale};
    const std::string log = MachineRoot() + "/panel.log";
    panel = StartLoggedPanel({}, log);
    std::optional<RECT> window;
    Image look;
    const bool shown = Eventually(
        [&] {
            window = ClientOnScreen(kPanelTitle);
            look = ScreenPart(band);
            if (!window || window->left != 0 || window->top != 0 || window->right - window->left != reference.Width ||
                window->bottom - window->top != reference.Height)
                return false;
            for (int y = band.top; y < band.bottom; ++y)
                for (int x = band.left; x < band.right; ++x)
                    if (!Close(look.At(x, y), reference.At(x, y), 0))
                        return false;
            return true;
        },
        60000);
    EXPECT_TRUE(shown) << "the whole window at the screen's corner, its band drawn (seen: "
                       << (window ? std::to_string(window->left) + "," + std::to_string(window->top) + " to " +
                                        std::to_string(window->right) + "," + std::to_string(window->bottom)
                                  : std::string("no window"))
                       << "); its output:\n"
                       << ReadText(log);
    EXPECT_EQ(ClosePanel(), 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, PanelOnASmallScreen, testing::Values(Screen(320, 240, 24), Screen(640, 480, 24, 192)),
                         [](const testing::TestParamInfo<DisplayOptions>& info) {
                             return std::to_string(info.param.Width) + "x" + std::to_string(info.param.Height) + "At" +
                                    std::to_string(info.param.DotsPerInch);
                         });

// "Support" with each kind of opener of web pages, on a display of 16 bits: the address box
// shows, in its grey, whenever the page was not opened, and the panel never waits for the opener.
struct OpenerRow
{
    const char* name;
    const char* script; // the stand-in opener's body; null: none on the path
    bool boxShown;
    // The opener runs until the test has seen the panel answer (the file "released" made).
    bool held = false;
};
void PrintTo(const OpenerRow& row, std::ostream* out)
{
    *out << row.name;
}

class SupportOpener : public PanelOnDisplay, public testing::WithParamInterface<OpenerRow>
{
protected:
    DisplayOptions Display() const override { return Screen(800, 600, 16); }
};

TEST_P(SupportOpener, GivesTheAddressWheneverThePageWasNotOpened)
{
    const OpenerRow& row = GetParam();
    const std::string bin = MachineRoot() + "/bin";
    std::filesystem::create_directories(bin);
    const std::string opened = MachineRoot() + "/opened";
    if (row.script)
    {
        std::ofstream(bin + "/xdg-open") << "#!/bin/sh\necho \"$1\" >> " << opened << "\n" << row.script << "\n";
        std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    }
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (bin + ":/nonexistent").c_str(), 1);
    const Image reference = LoadPng(SourcePath("tests/Panel/Panel/Fixture/Screens/Standard-no-device.png"));
    const Image look = StartAndAwaitLook(reference, 8, MachineRoot() + "/panel.log");
    setenv("PATH", path.c_str(), 1);
    ASSERT_FALSE(look.Pixels.empty());
    std::optional<RECT> window = ClientOnScreen(kPanelTitle);
    ASSERT_TRUE(window);
    Platform::MovePointer(window->left + kSupportLink.x, window->top + kSupportLink.y);
    Platform::ClickButton(1);
    if (row.script)
    {
        EXPECT_TRUE(Eventually([&] { return std::filesystem::exists(opened); })) << "the opener ran";
    }
    if (row.held)
    {
        EXPECT_TRUE(CoverAndUncover({window->left, window->top, window->left + 40, window->top + 40}, 0xFF000000))
            << "the panel answers while the opener runs";
        std::ofstream(MachineRoot() + "/released").flush();
    }
    if (!row.boxShown)
    {
        // The panel draws a place anew only once it has handled the input before: the click,
        // with the opener's answer, or its running on for long enough to be opening the page.
        EXPECT_TRUE(CoverAndUncover({window->left, window->top, window->left + 40, window->top + 40}, 0xFF000000))
            << "the panel went on";
        EXPECT_FALSE(ClientOnScreen(kSupportBoxTitle)) << "no address box";
        EXPECT_EQ(ClosePanel(), 0);
        return;
    }
    std::optional<RECT> box;
    ASSERT_TRUE(Eventually([&] { return bool(box = ClientOnScreen(kSupportBoxTitle)); })) << "the address box";
    // Away from its text and buttons: its background, once it is drawn.
    Image corner;
    EXPECT_TRUE(Eventually([&] {
        corner = ScreenPart({box->left + 2, box->top + 2, box->left + 10, box->top + 10});
        return !corner.Pixels.empty() && Close(corner.At(0, 0), kBoxGrey, 8);
    })) << "the box's grey, seen: "
        << std::hex << (corner.Pixels.empty() ? 0 : corner.At(0, 0));
    Platform::TypeKey(VK_RETURN);
    EXPECT_TRUE(Eventually([&] { return !ClientOnScreen(kSupportBoxTitle); })) << "closed by Return";
    EXPECT_EQ(ClosePanel(), 0);
}

// A sanitizer's build runs the failing opener alone; the opener's answers are the shell's
// tests' there.
const std::vector<OpenerRow>& OpenerRows()
{
    static const std::vector<OpenerRow> all = {
        OpenerRow{"Missing", nullptr, true},
        // xdg-open's answer where no program opens web pages.
        OpenerRow{"Failing", "exit 3", true}, OpenerRow{"SlowThenFailing", "/bin/sleep 1; exit 4", true},
        // Failing only once the panel has drawn anew, which it could not while it waited.
        OpenerRow{"HeldThenFailing", "while [ ! -e \"${0%/*}/../released\" ]; do /bin/sleep 0.05; done; exit 3", true,
                  true},
        OpenerRow{"SlowThenSucceeding", "/bin/sleep 1; exit 0", false},
        // A browser it started in the foreground.
        OpenerRow{"RunningOn", "exec /bin/sleep 8", false}, OpenerRow{"Succeeding", "exit 0", false}};
#ifdef TOLVAR_DISPLAY_TABLE_SANITIZED
    static const std::vector<OpenerRow> rows = Named(all, {"Failing"});
    return rows;
#else
    return all;
#endif
}

INSTANTIATE_TEST_SUITE_P(Openers, SupportOpener, testing::ValuesIn(OpenerRows()),
                         [](const testing::TestParamInfo<OpenerRow>& info) { return std::string(info.param.name); });
}
