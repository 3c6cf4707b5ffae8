/*
 * Drives the control panel as a child process and judges it from outside, by the pixels on the
 * screen and the entries under /proc. SetUp plugs the simulated pedal and records its arrival; a
 * wait given kPanelWait finds the case's panel through the file-wide pointer watchedPanel.
 * TearDown ends the panel before it kills the servers of the case's root, which are told from
 * those of other roots by their environment.
 */
#include "tests/Panel/Panel/PanelOnStack.h"

#include "Platform/Core/MachineRoot.h"
#include "Platform/Gui/GuiTestHooks.h"
#include "Platform/Gui/SyntheticInput.h"
#include "Tesswatch/Common/InstanceRecords.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Eventually.h"
#include "tests/support/Installation.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

namespace PanelTest
{
using namespace TestSupport;

namespace
{
// The panel of the running case, which waits for kPanelWait watch.
const std::unique_ptr<ChildProcess>* watchedPanel = nullptr;

// readlink writes no terminating zero, so the string is built from the returned length. A link
// that cannot be read gives an empty string, which matches no built file.
std::string FileOf(const std::string& link)
{
    char target[4096];
    ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}
}

testing::AssertionResult Eventually(const std::function<bool()>& condition, WhileThePanelRuns)
{
    // The pointer leads to the fixture's unique_ptr, not to the process, so a panel started or
    // replaced after SetUp is the one watched. Both levels can be null: no fixture set up, or no
    // panel held.
    if (watchedPanel && *watchedPanel)
        return AwaitPanel(**watchedPanel, "the state awaited", condition);
    return testing::AssertionFailure() << "a wait for the panel while none runs";
}

std::set<pid_t> ServersOfThisRoot()
{
    std::set<pid_t> servers;
    const std::string root = "TOLVAR_ROOT=" + Platform::MachineRoot();
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr)
    {
        std::string folder = std::string("/proc/") + entry->d_name;
        // Process folders start with a digit from 1 to 9, which passes over entries such as
        // "self". The program file is compared before the environment is read.
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9' || FileOf(folder + "/exe") != BuiltFile("Tesshub"))
            continue;
        std::ifstream environment(folder + "/environ");
        std::string variable;
        // Entries in environ end with a zero byte, not a newline. Comparing the whole entry keeps
        // root "/tmp/a" from matching "/tmp/ab".
        while (std::getline(environment, variable, '\0'))
            if (variable == root)
                servers.insert(std::stoi(entry->d_name));
    }
    if (proc)
        closedir(proc);
    return servers;
}

void KillServersOfThisRoot()
{
    for (pid_t server : ServersOfThisRoot())
        kill(server, SIGKILL);
}

// The shell sees the program as $0 and the log as $1; shift drops the log, so "$@" holds just the
// panel's arguments. Because of exec, the child's pid is the panel's own, which the waits and
// signals rely on.
std::unique_ptr<ChildProcess> StartLoggedPanel(const std::vector<std::string>& arguments, const std::string& log)
{
    // The shell hands its own process over to the panel.
    std::vector<std::string> shell = {"-c", "log=$1; shift; exec \"$0\" \"$@\" 2>\"$log\"", BuiltFile("TolvarX"), log};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    return std::make_unique<ChildProcess>("/bin/sh", shell);
}

std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string CopyOfTheSkin(const std::string& name, const std::string& folder)
{
    std::string copy = folder + "/" + name;
    std::filesystem::copy(SourcePath("Panel/Panel/Skin"), copy, std::filesystem::copy_options::recursive);
    return copy;
}

RECT Scaled(const RECT& rect, int scale)
{
    return {rect.left * scale, rect.top * scale, rect.right * scale, rect.bottom * scale};
}

bool Near(uint32_t pixel, uint32_t colour)
{
    // The shifts cover the three colour channels and leave the top byte out. A channel of 0x2E
    // (46) still matches 0x46 (70), 24 apart, but not 71.
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF)) > 24)
            return false;
    return true;
}

int CountNear(const Gui::Image& image, const RECT& rect, uint32_t colour)
{
    int count = 0;
    // Right and bottom are exclusive and cut to the image; left and top are taken as given, so
    // they must not be negative.
    for (int y = rect.top; y < rect.bottom && y < image.Height; ++y)
        for (int x = rect.left; x < rect.right && x < image.Width; ++x)
            count += Near(image.At(x, y), colour);
    return count;
}

Gui::Image ScreenWindowLook(const std::string& title)
{
    RECT area;
    Gui::Image image;
    Platform::SynchronizeDisplay();
    if (Platform::FindScreenWindow(title, area) && Platform::ReadScreenPixels(area, image.Pixels))
    {
        image.Width = area.right - area.left;
        image.Height = area.bottom - area.top;
    }
    return image;
}

bool PanelOnStack::LightLit(const Gui::Image& image, const RECT& light, uint32_t colour)
{
    int scale = Scale(image);
    // A light of 10 × 18 has 180 pixels, of which 40 must match; at scale 2 it is 160 of 720.
    return !image.Pixels.empty() && CountNear(image, Scaled(light, scale), colour) >= 40 * scale * scale;
}

Gui::Image PanelOnStack::AwaitAttachedLight(uint32_t colour)
{
    Gui::Image look;
    // Each poll stores its picture in `look`, so the caller gets the very one that met the
    // condition, not a later one.
    EXPECT_TRUE(Eventually([&] { return LightLit(look = Look(), kAttachedLight, colour); }, kPanelWait))
        << "the attached-state light " << (colour == kLightOn ? "lit" : "alert");
    return look;
}

void PanelOnStack::SetUp()
{
    GuiTest::SetUp();
    watchedPanel = &panel;
    // The pointer away from the windows, where no hover changes the look.
    Platform::MovePointer(0, 0);
    InstallBuild();
    ASSERT_EQ(host.FirstLine(), "ready");
    // Leaves controlPath empty, by which TearDown knows there is no record to remove.
    if (!PedalPluggedAtStart())
        return;
    // The options are appended as they are, so PedalOptions must begin with a space when not
    // empty.
    instance = host.Plug("1a2b 00c4 SP1" + PedalOptions());
    ASSERT_FALSE(instance.empty());
    controlPath = VX::StringW(ControlInterfacePath(instance).c_str());
    idString = InstanceRecords::RecordArrival(controlPath).IdString;
    ASSERT_FALSE(idString.IsEmpty());
}

void PanelOnStack::TearDown()
{
    // The panel goes first, since its library could start another server after the kill.
    panel.reset();
    watchedPanel = nullptr;
    if (!controlPath.IsEmpty())
        InstanceRecords::RecordRemoval(controlPath);
    KillServersOfThisRoot();
}
}
