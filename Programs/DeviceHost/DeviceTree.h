#pragma once
// The device host's part of the Plug and Play manager. Every plugged device is a simulated
// pedal on the host's USB bus. Plug and Play knows it as a USB device node, with an instance id
// ("USB\VID_1A2B&PID_00C4\SN9"), hardware ids from its device descriptor (most specific first:
// "...&REV_0213", then without the revision) and the driver bound to it, named by its service:
// the one driver the host loads (kDriverService), or a stand-in of the system's generic USB
// audio driver ("usbaudio": one audio interface ending in "\global", serving nothing), or of
// its generic composite driver ("usbccgp": a child node for the pedal's function, "...&MI_NN",
// with hardware ids of its own), or none. The bus gives every USB device node (a composite
// parent, not its functions) a GUID_DEVINTERFACE_USB_DEVICE interface.
//
// A device is bound when it is plugged, to an installed manifest's driver when one serves its
// hardware ids, else to the driver the plug asks for; a rebind unbinds the node's driver (its
// interfaces go) and binds another (ours runs Add and Start). Runs on one thread at a time
// (PASSIVE_LEVEL): the host's hardware thread while its control socket serves.
#include "Platform/DeviceHost/DeviceHostProtocol.h"
#include "Platform/Ks/KsHost.h"
#include "Platform/Usb/UsbBus.h"
#include "Programs/DeviceHost/InstalledManifests.h"
#include "Programs/DeviceHost/InterfaceTable.h"
#include "Simulator/SimulatedPedal.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// The service of the driver the host loads.
constexpr const char* kDriverService = "VarnethTolvarX";

class DeviceTree
{
public:
    // Device interfaces of the driver's devices are kept in Interfaces() from now on.
    DeviceTree();
    DeviceTree(const DeviceTree&) = delete;
    DeviceTree& operator=(const DeviceTree&) = delete;
    ~DeviceTree();

    // Loads the driver library (dlopen; a name without a folder is a file of the working folder) and
    // calls its DriverEntry.
    bool LoadDriver(const std::string& library, std::string* error);
    // Plugs a pedal of `pedal`'s making (its USB ids and serial those of `identity`; a function
    // number makes it that function of a composite device, whose parent runs on "usbccgp") into
    // the bus and binds it: to an installed manifest's driver, else to `firstService` (a driver
    // the host has, or "" for none). When our driver fails to start nothing of it is left. The
    // instance path names the pedal (its function's node, for a composite one).
    NTSTATUS Plug(const KsDeviceIdentity& identity, const PedalIdentity& pedal, std::string* instancePath,
                  const std::string& firstService = kDriverService);
    // The pedal is pulled: it leaves the bus, then surprise removal and Remove. False when no
    // such device is plugged. A composite pedal is named by its function or its parent.
    bool Unplug(const std::string& instancePath);
    // Plug and Play moves a plugged device's resources (a rebalance): query stop, stop, and start
    // again. STATUS_NO_SUCH_DEVICE when no such device runs on our driver, else the start's status.
    NTSTATUS Rebalance(const std::string& instancePath);
    // The machine sleeps (the device goes to D3) or wakes (back to D0).
    NTSTATUS SetPower(const std::string& instancePath, bool on);
    // The pedal of a plugged device; null when there is none.
    SimulatedPedal* Pedal(const std::string& instancePath);
    // Orderly removal of every device (query, then Remove) and unloading of the driver.
    void Shutdown();

    // Whether the host has a driver of this service.
    static bool HasDriver(const std::string& service);
    // The present interfaces of a class, in the order they arrived, with their devices.
    std::vector<Platform::DeviceHost::PresentInterface> InterfacesOf(const GUID& category) const;
    // What Plug and Play knows of a present device node; false when there is none.
    bool Device(const std::string& instanceId, Platform::DeviceHost::DeviceProperties* device) const;
    // The instance ids of the present nodes that have `hardwareId` among theirs.
    std::vector<std::string> DevicesWithHardwareId(const std::string& hardwareId) const;
    // Unbinds the node's driver and binds `service`'s. STATUS_NO_SUCH_DEVICE when no such node
    // is present; a driver that fails to start leaves the node without one.
    NTSTATUS Rebind(const std::string& instanceId, const std::string& service);

    InterfaceTable& Interfaces() { return mInterfaces; }
    InstalledManifests& Manifests() { return mManifests; }

private:
    struct Node
    {
        KsDeviceIdentity Identity; // BusDevice: the pedal's port
        std::string Path;
        std::vector<std::string> HardwareIds;
        std::string Service;
        PKSDEVICE Device = nullptr; // while our driver runs it
    };
    struct Plugged
    {
        std::unique_ptr<SimulatedPedal> Pedal;
        PDEVICE_OBJECT Physical = nullptr;
        Node Usb;                    // the USB device; a composite parent when Function >= 0
        int Function = -1;           // the pedal's function number in a composite device
        std::unique_ptr<Node> Child; // that function, while the parent runs on "usbccgp"
    };

    Node MakeNode(const Plugged& plugged, int function) const;
    std::string FirstService(const Node& node, const std::string& requested) const;
    NTSTATUS Bind(Plugged& plugged, Node& node, const std::string& service, const std::string& childService);
    void Unbind(Node& node, bool surprise);
    void Remove(Plugged& plugged, bool surprise);
    // The plugged device that has a node of this instance path, and that node.
    Plugged* FindPlugged(const std::string& path, Node** node = nullptr);
    const Plugged* FindPlugged(const std::string& path, const Node** node) const;
    // The node our driver runs, of a device named by its pedal or its parent.
    PKSDEVICE OurDevice(const std::string& instancePath);

    void* mLibrary = nullptr;
    PDRIVER_OBJECT mDriver = nullptr;
    std::unique_ptr<UsbBus> mBus;            // made at the first plug
    std::map<std::string, Plugged> mDevices; // by the pedal's instance path
    InterfaceTable mInterfaces;
    InstalledManifests mManifests;
};
