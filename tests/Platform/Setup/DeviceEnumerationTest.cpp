// SetupAPI and the configuration manager against tolvar-devhost with the real driver: the three
// bindings a pedal can start with, rebinding through the host by driver manifest, snapshots
// that outlive their devices, re-enumeration, and who may do what.
#include "Platform/Access/AccessGroup.h"
#include "Platform/Base/KsAudioFormats.h"
#include "Platform/Base/KsTopology.h"
#include "Platform/Base/UsbIoDef.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Core/SetupErrors.h"
#include "Platform/Core/WinError.h"
#include "Platform/Service/FormatMessage.h"
#include "Platform/Setup/CfgMgr32.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "tests/Platform/Setup/SetupClient.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/Ks/KsFilterClient.h"
#include "tests/support/TestRoot.h"
#include "tests/support/MemberAccount.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <fcntl.h>

#include <algorithm>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using TestSupport::ListedInterface;
using TestSupport::ListInterfaces;

// These GUID texts are spelled in lower case because they are compared as exact strings with
// interface paths and the host's report lines, which carry them that way.
const std::string kAudio = "{6994ad04-93ef-11d0-a3cc-00a0c9223196}";
const std::string kTopology = "{dda54a40-1e4c-11d1-a050-405705c10000}";
const std::string kUsbDevice = "{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
// The reference string that ends the control filter's topology path, after the class GUID and a
// backslash.
const std::string kControlReference = "{ba5441a1-713d-47bd-9ac1-0dcec9af1000}";

// Keeps the order of the listing, so two results compare equal only when the paths also come in
// the same order.
std::vector<std::string> PathsOf(const std::vector<ListedInterface>& listed)
{
    std::vector<std::string> paths;
    for (const ListedInterface& entry : listed)
        paths.push_back(entry.Path);
    return paths;
}

// The members are built in declaration order and destroyed in reverse, so the machine root exists
// before the host is created and is still there when the host goes away. A case plugs pedals
// through the host's own channel and then looks at them through SetupAPI, the configuration
// manager or a subscriber's socket.
class DeviceEnumeration : public testing::Test
{
protected:
    // Before the host, which keeps its installed manifests in the machine root: each case
    // starts without an earlier case's.
    TestSupport::CaseMachineRoot root;

    void SetUp() override
    {
        // A skip here, like a failed assertion in SetUp, keeps the case's body from running. The
        // host object has already been constructed by then, since member initialisers run before
        // SetUp.
        if (geteuid() != 0)
            GTEST_SKIP() << "rebinding answers root only";
        ASSERT_EQ(host->FirstLine(), "ready");
    }

    // A manifest of a driver (ours by default) for these hardware ids, in a file of the test's
    // machine root.
    std::string Manifest(const std::string& name, const std::vector<std::string>& ids,
                         const std::string& service = "VarnethTolvarX")
    {
        // A second call with the same name overwrites the first file. The stream closes as the
        // function returns, so the manifest is complete on disk before a caller can send its path
        // to the host.
        std::string path = Platform::MachineRoot() + "/" + name;
        std::ofstream out(path);
        out << "# the pedal's driver\nservice " << service << "\n";
        for (const std::string& id : ids)
            out << "hardware-id " << id << "\n";
        return path;
    }

    // The next `count` reports of a subscriber.
    static std::vector<std::string> Reports(int subscriber, size_t count)
    {
        // Keeps the reports in order of receipt, which lets a caller check what came first. It
        // takes exactly the number asked for, so a caller must know how many to expect, and
        // reports beyond that stay unread.
        std::vector<std::string> reports;
        while (reports.size() < count)
            reports.push_back(TestSupport::ReceiveFromDeviceHost(subscriber));
        return reports;
    }

    // Stands for a restart of the service: the machine root is left alone, so installed manifests
    // remain, but a case has to plug its pedals again.
    void Restart()
    {
        // The old host must go first. With the assignment alone, the new process object would be
        // constructed while the old one still existed, both on the same machine root.
        host.reset();
        host = std::make_unique<TestSupport::DeviceHostProcess>(TestSupport::BuiltFile("tolvar-devhost"),
                                                                std::vector<std::string>{"--stepped"});
        // A failure here returns from this helper only; the calling case carries on.
        ASSERT_EQ(host->FirstLine(), "ready");
    }

    // Held by pointer so that Restart can destroy the process and put another in its place.
    std::unique_ptr<TestSupport::DeviceHostProcess> host = std::make_unique<TestSupport::DeviceHostProcess>(
        TestSupport::BuiltFile("tolvar-devhost"), std::vector<std::string>{"--stepped"});
};

// Follows one pedal through its whole life: the generic driver's interfaces, the rebind with its
// reports, opening the control filter, and an unplug and replug that must give the same topology
// path.
TEST_F(DeviceEnumeration, APedalOnTheGenericAudioDriverIsReboundToOursAndItsControlFilterAnswers)
{
    // The host's name for the device is the lower-case form with '#' between its parts. SetupAPI
    // gives the same device as USB\VID_1A2B&PID_00C4\R1, in upper case with backslashes.
    const std::string instance = "usb#vid_1a2b&pid_00c4#r1";
    ASSERT_EQ(host->Plug("1a2b 00c4 R1 driver=usbaudio"), instance);
    EXPECT_TRUE(ListInterfaces(KSCATEGORY_TOPOLOGY).empty()) << "the generic driver has no control filter";
    std::vector<ListedInterface> audio = ListInterfaces(KSCATEGORY_AUDIO);
    ASSERT_EQ(audio.size(), 1u);
    // A path is the prefix, the instance, the class GUID and, where the interface has one, a
    // reference string after a backslash: here "global". The USB device interface below has none
    // and ends with its GUID.
    EXPECT_EQ(audio[0].Path, "\\\\?\\" + instance + "#" + kAudio + "\\global");
    EXPECT_EQ(audio[0].InstanceId, "USB\\VID_1A2B&PID_00C4\\R1");
    EXPECT_EQ(audio[0].Service, "usbaudio");
    // The order is part of the expectation: the id with the revision comes before the more general
    // one.
    EXPECT_EQ(audio[0].HardwareIds,
              (std::vector<std::string>{"USB\\VID_1A2B&PID_00C4&REV_0213", "USB\\VID_1A2B&PID_00C4"}));
    std::vector<ListedInterface> usb = ListInterfaces(GUID_DEVINTERFACE_USB_DEVICE);
    ASSERT_EQ(usb.size(), 1u);
    EXPECT_EQ(usb[0].Path, "\\\\?\\" + instance + "#" + kUsbDevice);

    // The subscription has to be in place before the rebind, or its removal and arrivals would not
    // reach this socket.
    int subscriber = TestSupport::ConnectDeviceHost();
    ASSERT_EQ(TestSupport::AskDeviceHost(subscriber, "subscribe " + kTopology + " " + kAudio), "ok");
    ASSERT_EQ(
        host->Ask("rebind device USB\\VID_1A2B&PID_00C4\\R1 " + Manifest("pedal.manifest", {"USB\\VID_1A2B&PID_00C4"})),
        "ok 1");
    // Both lists are taken after the host has answered the rebind, so they show the finished state
    // and serve as the expected arrivals.
    std::vector<std::string> topology = PathsOf(ListInterfaces(KSCATEGORY_TOPOLOGY));
    std::vector<ListedInterface> ours = ListInterfaces(KSCATEGORY_AUDIO);
    ASSERT_EQ(topology.size(), 1u);
    EXPECT_EQ(topology[0], "\\\\?\\" + instance + "#" + kTopology + "\\" + kControlReference);
    EXPECT_GT(ours.size(), 1u) << "the control filter and the wave and MIDI filters";
    for (const ListedInterface& entry : ours)
        EXPECT_EQ(entry.Service, "VarnethTolvarX") << entry.Path;

    // The generic driver's interface goes first, then ours arrive, each reported once.
    std::vector<std::string> reports = Reports(subscriber, 1 + topology.size() + ours.size());
    // The first report has to be the removal. With one topology interface and, say, three audio
    // interfaces, five reports are read: this one and four arrivals.
    EXPECT_EQ(reports[0], "removal " + kAudio + " " + audio[0].Path);
    // The arrivals may come in any order among themselves, but a multiset still notices one
    // reported twice or left out.
    std::multiset<std::string> arrived(reports.begin() + 1, reports.end()), expected;
    for (const std::string& path : topology)
        expected.insert("arrival " + kTopology + " " + path);
    for (const ListedInterface& entry : ours)
        expected.insert("arrival " + kAudio + " " + entry.Path);
    EXPECT_EQ(arrived, expected);
    close(subscriber);

    // A program opens the control filter by the reported path.
    TestSupport::KsFilterClient control;
    // The path is plain ASCII, so widening it character by character gives correct UTF-16.
    ASSERT_EQ(control.Open(std::u16string(topology[0].begin(), topology[0].end())), ERROR_SUCCESS);
    ULONG rate = 0;
    EXPECT_EQ(control.Get(DevicePropertySet::Guid, DevicePropertySet::SampleRate, &rate), ERROR_SUCCESS);
    // Finding the text at position 0 makes this a prefix test. The blank after the number matters:
    // without it a rate of 48000 would also match an answer of "rate=480000".
    EXPECT_EQ(host->Ask("pedal " + instance).rfind("ok rate=" + std::to_string(rate) + " ", 0), 0u)
        << "the pedal's own rate";
    control.Close();

    // Plugged again, the pedal has our driver at once: the manifest is installed.
    EXPECT_EQ(host->Ask("unplug " + instance), "ok");
    EXPECT_TRUE(ListInterfaces(KSCATEGORY_AUDIO).empty());
    // The plug command still names the generic driver, yet the installed manifest wins. The
    // instance name is the same as before, so the topology paths must be identical too.
    ASSERT_EQ(host->Plug("1a2b 00c4 R1 driver=usbaudio"), instance);
    EXPECT_EQ(PathsOf(ListInterfaces(KSCATEGORY_TOPOLOGY)), topology);
}

TEST_F(DeviceEnumeration, ACompositeParentOnTheCompositeDriverHasAFunctionWithoutADriverUntilOneIsInstalled)
{
    // The plug command's extra "0" makes this a composite device with function 0, and the host
    // answers with the function's name (mi_00), not the parent's.
    const std::string function = "usb#vid_1a2b&pid_00c4&mi_00#c1";
    ASSERT_EQ(host->Plug("1a2b 00c4 C1 0 driver=none"), function);
    std::vector<ListedInterface> usb = ListInterfaces(GUID_DEVINTERFACE_USB_DEVICE);
    ASSERT_EQ(usb.size(), 1u) << "the parent has one, its function none";
    // The parent's path has no mi_ part, which tells it from the function that was plugged with
    // it.
    EXPECT_EQ(usb[0].Path, "\\\\?\\usb#vid_1a2b&pid_00c4#c1#" + kUsbDevice);
    EXPECT_EQ(usb[0].Service, "usbccgp");
    EXPECT_TRUE(ListInterfaces(KSCATEGORY_AUDIO).empty());

    // The function is found by its instance id; it has hardware ids but no service.
    HDEVINFO set = SetupDiCreateDeviceInfoList(nullptr, nullptr);
    // This call reports failure with INVALID_HANDLE_VALUE, not with null.
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVINFO_DATA device{sizeof device, {}, 0, 0};
    // The id is given in lower case on purpose: the lookup ignores case, and the id read back
    // below is in the upper-case form.
    ASSERT_TRUE(SetupDiOpenDeviceInfoW(set, u"usb\\vid_1a2b&pid_00c4&mi_00\\c1", nullptr, 0, &device));
    EXPECT_EQ(TestSupport::InstanceIdOf(set, &device), "USB\\VID_1A2B&PID_00C4&MI_00\\C1");
    DWORD type = 0, error = 0;
    EXPECT_EQ(TestSupport::Strings(TestSupport::ReadProperty(set, &device, SPDRP_HARDWAREID, &type, &error)),
              (std::vector<std::string>{"USB\\VID_1A2B&PID_00C4&REV_0213&MI_00", "USB\\VID_1A2B&PID_00C4&MI_00"}));
    EXPECT_EQ(type, 7u) << "REG_MULTI_SZ";
    // A property that a present device lacks gives ERROR_INVALID_DATA. That differs from
    // ERROR_NO_SUCH_DEVINST, which means that the device itself is not there.
    EXPECT_TRUE(TestSupport::ReadProperty(set, &device, SPDRP_SERVICE, &type, &error).empty());
    EXPECT_EQ(error, ERROR_INVALID_DATA);
    // Function 1 was never plugged, so its id names no device even though its sibling, function 0,
    // exists.
    EXPECT_FALSE(SetupDiOpenDeviceInfoW(set, u"USB\\VID_1A2B&PID_00C4&MI_01\\C1", nullptr, 0, &device));
    EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_DEVINST);
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));

    // Installed by hardware id, our driver runs the function.
    const std::string manifest = Manifest("function.manifest", {"USB\\VID_1A2B&PID_00C4&MI_00"});
    // Ids are matched whole. The parent's id is the beginning of the one in the manifest, but that
    // does not make the manifest serve it.
    EXPECT_EQ(host->Ask("rebind hardware-id USB\\VID_1A2B&PID_00C4 " + manifest),
              "error the manifest does not serve USB\\VID_1A2B&PID_00C4");
    EXPECT_EQ(host->Ask("rebind hardware-id USB\\VID_1A2B&PID_00C4&MI_00 " + manifest), "ok 1");
    std::vector<ListedInterface> topology = ListInterfaces(KSCATEGORY_TOPOLOGY);
    ASSERT_EQ(topology.size(), 1u);
    EXPECT_EQ(topology[0].Path, "\\\\?\\" + function + "#" + kTopology + "\\" + kControlReference);
    EXPECT_EQ(topology[0].Service, "VarnethTolvarX");
    EXPECT_EQ(ListInterfaces(GUID_DEVINTERFACE_USB_DEVICE)[0].Service, "usbccgp") << "the parent keeps its driver";
}

// The set is a snapshot of which interfaces there were, while device properties are asked of the
// host when they are read. Hence, after the unplug, enumeration and the instance id still work and
// the property query fails.
TEST_F(DeviceEnumeration, AListKeepsADeviceUnpluggedWhileItIsWalkedAndItsLaterQueriesFail)
{
    // Plugged without a driver= word, a pedal has a topology interface from the start, so the set
    // below holds two.
    ASSERT_FALSE(host->Plug("1a2b 00c4 W1").empty());
    ASSERT_FALSE(host->Plug("1a2b 00c4 W2").empty());
    HDEVINFO set = SetupDiGetClassDevsW(&KSCATEGORY_TOPOLOGY, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    // The unplug comes after the set was made and before it is walked; the other way round W1
    // would not be in the set at all.
    EXPECT_EQ(host->Ask("unplug usb#vid_1a2b&pid_00c4#w1"), "ok");

    SP_DEVICE_INTERFACE_DATA interface {
        sizeof interface, {}, 0, 0
    };
    ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &KSCATEGORY_TOPOLOGY, 0, &interface));
    SP_DEVINFO_DATA device{sizeof device, {}, 0, 0};
    // The detail structure has a variable-length path at its end, so it is laid over a larger
    // buffer, aligned for its DWORD member.
    alignas(4) BYTE block[512];
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(block);
    // cbSize states the size of the fixed structure, not of the buffer; the room for the path is
    // passed separately as sizeof block.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    ASSERT_TRUE(SetupDiGetDeviceInterfaceDetailW(set, &interface, detail, sizeof block, nullptr, &device));
    EXPECT_EQ(TestSupport::InstanceIdOf(set, &device), "USB\\VID_1A2B&PID_00C4\\W1") << "the snapshot keeps it";
    DWORD size = 0;
    // A null buffer of size 0 is the usual way to ask for the needed size. Here it cannot give
    // one, because the device has gone.
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_SERVICE, nullptr, nullptr, 0, &size));
    EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_DEVINST);
    WCHAR text[64] = {};
    EXPECT_GT(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_NO_SUCH_DEVINST, 0, text, 64, nullptr), 0u);
    EXPECT_EQ(std::u16string(text), u"No such device is present.\r\n") << "the system's text of the error";
    // W2 is still at index 1, so the unplug has not shifted the entries; index 2 is the first past
    // the end.
    ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &KSCATEGORY_TOPOLOGY, 1, &interface));
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &KSCATEGORY_TOPOLOGY, 2, &interface));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &KSCATEGORY_AUDIO, 0, &interface))
        << "the set holds the class it was made for";
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);

    // Calls the Win32 way gets wrong.
    detail->cbSize = 6;
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &interface, detail, sizeof block, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_USER_BUFFER);
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    // Twelve bytes hold the 4-byte cbSize and four UTF-16 units, too little for any of these
    // paths. The call fails but still reports the size it needs.
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &interface, detail, 12, &size, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_GT(size, 12u);
    interface.cbSize = 8;
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &KSCATEGORY_TOPOLOGY, 0, &interface));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_USER_BUFFER);
    // The GUID is that of an interface class, so leaving out DIGCF_DEVICEINTERFACE makes the
    // request invalid, and failure is again INVALID_HANDLE_VALUE.
    EXPECT_EQ(SetupDiGetClassDevsW(&KSCATEGORY_TOPOLOGY, nullptr, nullptr, DIGCF_PRESENT), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    // The handle is known to be dead after the first destroy, so a second one is refused with an
    // error.
    EXPECT_FALSE(SetupDiDestroyDeviceInfoList(set));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Goes through refused rebinds, one that works, a restart that must remember it, and a restart
// after the installed file's mode was widened.
TEST_F(DeviceEnumeration, AnInstalledManifestOutlivesTheHostUnlessAnotherAccountCouldWriteIt)
{
    ASSERT_FALSE(host->Plug("1a2b 00c4 M1 driver=usbaudio").empty());
    const std::string manifest = Manifest("pedal.manifest", {"USB\\VID_1A2B&PID_00C4"});
    // The list is built in full before the loop starts, so all its manifests exist by the first
    // request. It covers an instance that is not plugged, a manifest for other ids, a folder in
    // place of a file, an id the manifest lacks and a command without its arguments.
    for (const std::string& refused :
         {"rebind device USB\\VID_1A2B&PID_00C4\\M2 " + manifest,
          "rebind device USB\\VID_1A2B&PID_00C4\\M1 " + Manifest("other.manifest", {"USB\\VID_0001&PID_0002"}),
          "rebind device USB\\VID_1A2B&PID_00C4\\M1 " + Platform::MachineRoot(),
          "rebind hardware-id USB\\VID_1A2B&PID_00C5 " + manifest, std::string("rebind device"),
          // The composite driver serves composite devices only: this bind fails.
          "rebind device USB\\VID_1A2B&PID_00C4\\M1 " +
              Manifest("composite.manifest", {"USB\\VID_1A2B&PID_00C4"}, "usbccgp")})
        EXPECT_EQ(host->Ask(refused).rfind("error ", 0), 0u) << refused;
    struct stat status;
    // These two are the telling names. The first is a valid manifest sent with wrong targets; the
    // second lists the pedal's id, so its request gets as far as the bind before it fails.
    for (const char* name : {"pedal.manifest", "composite.manifest"})
        EXPECT_NE(stat((Platform::MachineRoot() + "/devices/" + name).c_str(), &status), 0)
            << name << ": a refused or failed rebind installs nothing";
    EXPECT_EQ(ListInterfaces(KSCATEGORY_AUDIO).at(0).Service, "usbaudio") << "a failed bind keeps the driver";
    EXPECT_EQ(host->Ask("rebind hardware-id usb\\vid_1a2b&pid_00c4 " + manifest), "ok 1");
    ASSERT_EQ(stat((Platform::MachineRoot() + "/devices/pedal.manifest").c_str(), &status), 0);
    // The mask takes in the setuid, setgid and sticky bits as well, so the mode must be exactly
    // 0644: readable by others, writable by the owner alone.
    EXPECT_EQ(status.st_mode & 07777, 0644u);

    Restart();
    // The new host is asked for the generic driver, so a topology interface can only come from the
    // manifest installed before the restart.
    ASSERT_FALSE(host->Plug("1a2b 00c4 M1 driver=usbaudio").empty());
    EXPECT_EQ(ListInterfaces(KSCATEGORY_TOPOLOGY).size(), 1u) << "remembered across a restart";

    // A manifest the access group could write binds nothing.
    chmod((Platform::MachineRoot() + "/devices/pedal.manifest").c_str(), 0664);
    // The contents are unchanged and only the mode went from 0644 to 0664. The host is restarted
    // so that it meets the file in that state, and the pedal must then fall back to the generic
    // driver.
    Restart();
    ASSERT_FALSE(host->Plug("1a2b 00c4 M1 driver=usbaudio").empty());
    EXPECT_TRUE(ListInterfaces(KSCATEGORY_TOPOLOGY).empty());
    EXPECT_EQ(ListInterfaces(KSCATEGORY_AUDIO).at(0).Service, "usbaudio");
}

TEST_F(DeviceEnumeration, ReenumerationReportsEveryPresentInterfaceAgain)
{
    std::string instance = host->Plug("1a2b 00c4 E1 driver=usbaudio");
    int subscriber = TestSupport::ConnectDeviceHost();
    // Subscribing after the plug leaves the plug's own arrivals out, so the two reports read below
    // come from the re-enumeration.
    ASSERT_EQ(TestSupport::AskDeviceHost(subscriber, "subscribe " + kAudio + " " + kUsbDevice), "ok");
    DEVINST root = 0;
    // A null instance id asks for the root of the device tree, from which the re-enumeration
    // covers everything plugged.
    ASSERT_EQ(CM_Locate_DevNodeW(&root, nullptr, CM_LOCATE_DEVNODE_PHANTOM), CR_SUCCESS);
    EXPECT_EQ(CM_Reenumerate_DevNode(root, CM_REENUMERATE_SYNCHRONOUS), CR_SUCCESS);
    std::multiset<std::string> reports;
    for (const std::string& report : Reports(subscriber, 2))
        reports.insert(report);
    // On the generic driver the pedal has two interfaces, USB device and audio. Their order is
    // left open by comparing multisets.
    EXPECT_EQ(reports,
              (std::multiset<std::string>{"arrival " + kUsbDevice + " \\\\?\\" + instance + "#" + kUsbDevice,
                                          "arrival " + kAudio + " \\\\?\\" + instance + "#" + kAudio + "\\global"}));
    EXPECT_EQ(CM_Reenumerate_DevNode(root, 0x80), CR_INVALID_FLAG);
    DEVINST device = 0;
    EXPECT_EQ(CM_Locate_DevNodeW(&device, u"USB\\VID_1A2B&PID_00C4\\E1", CM_LOCATE_DEVNODE_NORMAL), CR_SUCCESS);
    EXPECT_NE(device, root);
    EXPECT_EQ(CM_Locate_DevNodeW(&device, u"USB\\VID_1A2B&PID_00C4\\E9", CM_LOCATE_DEVNODE_NORMAL), CR_NO_SUCH_DEVNODE);
    close(subscriber);
}

// CI runs as root, which may do everything: a second account of the access group may query the
// host but not install drivers.
TEST_F(DeviceEnumeration, AMemberOfTheAccessGroupQueriesButNeitherRebindsNorReenumerates)
{
    gid_t accessGroup = 0;
    if (!Platform::AccessGroupId(&accessGroup))
        GTEST_SKIP() << "the access group " << Platform::AccessGroupName() << " does not exist here";
    // Walks up from 61000 to the first user id without a passwd entry, so the child does not act
    // as a real account of the machine.
    uid_t member = 61000;
    while (getpwuid(member))
        ++member;
    ASSERT_FALSE(host->Plug("1a2b 00c4 A1 driver=usbaudio").empty());
    const std::string manifest = Manifest("pedal.manifest", {"USB\\VID_1A2B&PID_00C4"});
    // The other account reaches the case's machine root through the process's.
    for (const std::string& folder : {TestSupport::MachineRoot(), Platform::MachineRoot()})
        chmod(folder.c_str(), 0755);
    // The manifest is made readable to everyone so that the refusal comes from the caller's rights
    // and not from a file it could not read.
    chmod(manifest.c_str(), 0644);
    pid_t child = fork();
    // The child reports by exit code, since a test failure recorded in its copy of the process
    // would be lost. Leaving with _exit skips the destructors, among them that of the copied host
    // object, which belongs to the parent.
    if (child == 0)
    {
        // The order matters: setgroups and setgid need root, so setuid comes last. Setting the
        // group list also drops the supplementary groups inherited from root.
        if (setgroups(1, &accessGroup) != 0 || setgid(accessGroup) != 0 || setuid(member) != 0)
            _exit(3);
        std::vector<ListedInterface> audio = ListInterfaces(KSCATEGORY_AUDIO);
        if (audio.size() != 1 || audio[0].Service != "usbaudio")
            _exit(4);
        int socket = TestSupport::ConnectDeviceHost();
        if (TestSupport::AskDeviceHost(socket, "rebind device " + audio[0].InstanceId + " " + manifest) !=
            "error access denied")
            _exit(5);
        DEVINST root = 0;
        if (CM_Locate_DevNodeW(&root, nullptr, 0) != CR_SUCCESS || CM_Reenumerate_DevNode(root, 0) != CR_ACCESS_DENIED)
            _exit(6);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal has no exit code, so this is checked before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "3: could not become a member, 4: could not query, 5: could rebind, 6: could re-enumerate";
    EXPECT_EQ(ListInterfaces(KSCATEGORY_AUDIO).at(0).Service, "usbaudio") << "nothing was rebound";
}

// In a machine root that the group may write (as older installations made it), a member swaps a
// link to a folder of its own in and out where the installed manifests lie, while root installs
// drivers: the host opens that folder once and works from it, so nothing it writes ever lands in
// the member's folder.
TEST_F(DeviceEnumeration, AMemberCannotLeadTheInstalledManifestsElsewhere)
{
    gid_t accessGroup = 0;
    if (geteuid() != 0 || !Platform::AccessGroupId(&accessGroup))
        GTEST_SKIP() << "needs root and the access group to act as a member";
    for (const std::string& folder : {TestSupport::MachineRoot(), Platform::MachineRoot()})
        chmod(folder.c_str(), 0755);
    // The manifests root installs from lie in a folder of root's alone, outside the machine root.
    const std::string manifests = TestSupport::MachineRoot() + "/manifests";
    mkdir(manifests.c_str(), 0755);
    // mkdir's mode is cut by the umask, so chmod sets the exact bits.
    ASSERT_EQ(chmod(manifests.c_str(), 0755), 0);
    const std::string root = Platform::MachineRoot(), devices = root + "/devices", target = root + ".member";
    ASSERT_EQ(chown(root.c_str(), 0, accessGroup), 0);
    // Write permission on this folder is what lets a group member rename entries in it, whoever
    // owns them. A sticky bit here would forbid that and the swap could not happen.
    ASSERT_EQ(chmod(root.c_str(), 02770), 0);
    // The member's folder lies beside the machine root and starts empty. Its mode does not keep
    // root out, so a file written through the link would really land there.
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    ASSERT_EQ(chown(target.c_str(), TestSupport::UnusedUid(), accessGroup), 0);
    ASSERT_FALSE(host->Plug("1a2b 00c4 S1 driver=usbaudio").empty());
    int stop[2], going[2];
    // Closing the write end of "stop" ends the member's loop; one byte on "going" tells the parent
    // that the first swap has happened.
    ASSERT_EQ(pipe(stop), 0);
    ASSERT_EQ(pipe(going), 0);
    pid_t member = fork();
    if (member == 0)
    {
        // The child must drop its own copy of this end, or the pipe would never reach end of file
        // and the loop would not stop.
        close(stop[1]);
        close(going[0]);
        if (!TestSupport::BecomeMember())
            _exit(3);
        fcntl(stop[0], F_SETFL, O_NONBLOCK);
        char end;
        int swaps = 0;
        // The non-blocking read serves as a poll: it fails with EAGAIN while the parent keeps its
        // end open, and returns 0 once that is closed. A rename that fails is simply tried again.
        while (read(stop[0], &end, 1) < 0 && errno == EAGAIN)
            if (rename(devices.c_str(), (devices + ".aside").c_str()) == 0)
            {
                symlink(target.c_str(), devices.c_str());
                // The byte is sent while the link is in place, and only for the first swap, so the
                // parent starts its rebinds with the swapping known to work.
                if (++swaps == 1 && write(going[1], "g", 1) != 1)
                    _exit(5);
                // The link has to go before the real folder can be renamed back to its name.
                unlink(devices.c_str());
                rename((devices + ".aside").c_str(), devices.c_str());
                // A moment with the folder in place, so that on a machine of two busy
                // processors root's rebinds still find a time it is there.
                usleep(500);
            }
        _exit(swaps > 0 ? 0 : 4);
    }
    close(stop[0]);
    // With the parent's copy closed, a child that exits early makes the read below return 0
    // instead of leaving it waiting.
    close(going[1]);
    char started = 0;
    EXPECT_EQ(read(going[0], &started, 1), 1) << "the member could not swap the folder";
    close(going[0]);
    // Each rebind installs a manifest of a name of its own.
    int installed = 0;
    for (int i = 0; i < 30; ++i)
    {
        const std::string manifest = manifests + "/pedal" + std::to_string(i) + ".manifest";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the host is asked to read it.
        std::ofstream(manifest) << "service VarnethTolvarX\nhardware-id USB\\VID_1A2B&PID_00C4\n";
        chmod(manifest.c_str(), 0644);
        // A rebind that meets the link may fail, so successes are only counted; one in thirty is
        // enough for the check below.
        installed += host->Ask("rebind device USB\\VID_1A2B&PID_00C4\\S1 " + manifest) == "ok 1";
    }
    close(stop[1]);
    int status = 0;
    // The member is waited for before its folder is listed, so no swap is still under way.
    ASSERT_EQ(waitpid(member, &status, 0), member);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_GT(installed, 0) << "no rebind went through while the member swapped";
    std::vector<std::string> landed;
    for (const auto& entry : std::filesystem::directory_iterator(target))
        landed.push_back(entry.path().filename());
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(landed.empty()) << "root wrote " << landed.front() << " into the member's folder";
}
}
