#include "Programs/DeviceHost/DeviceTree.h"

#include "Platform/Base/KsAudioFormats.h"
#include "Platform/Base/UsbIoDef.h"

#include <cstdio>
#include <dlfcn.h>

using namespace Platform::DeviceHost;

namespace
{
const std::u16string kServiceKey = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\VarnethTolvarX";

std::string InterfacePath(const std::string& devicePath, const GUID& category, const std::string& reference = "")
{
    // Gives "\\?\" + device path + "#{CLASS}", and with a reference string a further "\global",
    // say. Arrival and removal must build the same text, since the path is what names the entry in
    // the table.
    std::string path = "\\\\?\\" + devicePath + "#" + GuidText(category);
    return reference.empty() ? path : path + "\\" + reference;
}

// The generic audio driver's one interface.
std::string GlobalAudioInterface(const std::string& devicePath)
{
    return InterfacePath(devicePath, KSCATEGORY_AUDIO, "global");
}

// bcdDevice of a device descriptor.
USHORT DeviceRelease(const std::vector<UCHAR>& descriptor)
{
    // The field is little-endian at offsets 12 and 13: bytes 13 02 (hex) give 0x0213, printed as
    // REV_0213. A descriptor too short to hold it counts as release 0.
    return descriptor.size() >= 14 ? static_cast<USHORT>(descriptor[12] | (descriptor[13] << 8)) : 0;
}
}

DeviceTree::DeviceTree()
{
    // The observer holds this object's address, so it has to be cleared before the table goes
    // away; the destructor does that.
    KsSetInterfaceObserver([this](const KsInterfaceReport& report) {
        if (report.Arrived)
            mInterfaces.Arrive(report.Category, report.Path);
        else
            mInterfaces.Remove(report.Category, report.Path);
    });
    mManifests.Load();
}

DeviceTree::~DeviceTree()
{
    // Devices go while the observer is still set, so that the removals the driver reports still
    // reach the table. After an explicit Shutdown this second one finds no devices, bus or driver
    // and does nothing.
    Shutdown();
    KsSetInterfaceObserver(nullptr);
}

bool DeviceTree::LoadDriver(const std::string& library, std::string* error)
{
    // A name without a folder is a file of the working folder, as every path on a command line
    // is: the loader would search its library path for it, and load another file.
    const std::string path = library.find('/') == std::string::npos ? "./" + library : library;
    // RTLD_NOW makes an unresolved symbol fail here, with a message, instead of at the first call
    // into the driver; RTLD_LOCAL keeps the driver's symbols from resolving those of libraries
    // loaded later.
    mLibrary = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!mLibrary)
    {
        *error = dlerror();
        return false;
    }
    auto entry = reinterpret_cast<PDRIVER_INITIALIZE>(dlsym(mLibrary, "DriverEntry"));
    if (!entry)
    {
        *error = library + " has no DriverEntry";
        return false;
    }
    NTSTATUS status = KsHostLoadDriver(entry, kServiceKey, &mDriver);
    if (!NT_SUCCESS(status))
    {
        char text[64];
        std::snprintf(text, sizeof text, "DriverEntry failed with 0x%08X", static_cast<unsigned>(status));
        *error = text;
        return false;
    }
    return true;
}

bool DeviceTree::HasDriver(const std::string& service)
{
    // The empty service, meaning no driver, is not among these; Plug lets it through by a check of
    // its own.
    return service == kDriverService || service == kGenericAudioService || service == kGenericCompositeService;
}

// Needs Pedal and Physical already set in `plugged`. A function of -1 describes the USB device
// itself; 0 or more describes that function, so 1 adds "&MI_01" to both hardware ids. The mask
// keeps the number to two hexadecimal digits, which fit the small buffer.
DeviceTree::Node DeviceTree::MakeNode(const Plugged& plugged, int function) const
{
    Node node;
    const PedalIdentity& pedal = plugged.Pedal->Identity();
    node.Identity.VendorId = pedal.VendorId;
    node.Identity.ProductId = pedal.ProductId;
    node.Identity.Serial = pedal.Serial;
    node.Identity.InterfaceNumber = function;
    node.Identity.BusDevice = plugged.Physical;
    node.Path = KsDeviceInstancePath(node.Identity);
    char ids[2][80];
    char mi[8] = "";
    if (function >= 0)
        std::snprintf(mi, sizeof mi, "&MI_%02X", function & 0xFF);
    std::snprintf(ids[0], sizeof ids[0], "USB\\VID_%04X&PID_%04X&REV_%04X%s", pedal.VendorId, pedal.ProductId,
                  DeviceRelease(PedalDeviceDescriptor(pedal)), mi);
    std::snprintf(ids[1], sizeof ids[1], "USB\\VID_%04X&PID_%04X%s", pedal.VendorId, pedal.ProductId, mi);
    node.HardwareIds = {ids[0], ids[1]};
    return node;
}

std::string DeviceTree::FirstService(const Node& node, const std::string& requested) const
{
    // An installed manifest wins over what the plug asked for. HasDriver is handed along so that
    // the choice can be held to services this host can run.
    std::string installed = mManifests.ServiceFor(node.HardwareIds, HasDriver);
    return installed.empty() ? requested : installed;
}

// Binds one node that has no driver at the moment. `childService` matters for the composite
// service alone, as the fallback for the child it creates. An empty service succeeds and leaves
// the node without a driver.
NTSTATUS DeviceTree::Bind(Plugged& plugged, Node& node, const std::string& service, const std::string& childService)
{
    NTSTATUS status = STATUS_SUCCESS;
    if (service == kDriverService)
    {
        if (!mDriver)
            return STATUS_DEVICE_NOT_READY;
        status = KsPnpAddDevice(mDriver, node.Identity, &node.Device);
        if (NT_SUCCESS(status))
        {
            // A device that was added but does not start is removed again at once, and the pointer
            // is cleared below, so that a later Unbind does not remove it a second time.
            status = KsPnpStartDevice(node.Device);
            if (!NT_SUCCESS(status))
                KsPnpRemoveDevice(node.Device);
        }
        if (!NT_SUCCESS(status))
            node.Device = nullptr;
    }
    else if (service == kGenericAudioService)
    {
        mInterfaces.Arrive(KSCATEGORY_AUDIO, GlobalAudioInterface(node.Path));
    }
    else if (service == kGenericCompositeService)
    {
        // It serves composite devices only: a pedal plugged as one function of one.
        if (&node != &plugged.Usb || plugged.Function < 0)
            return STATUS_NOT_SUPPORTED;
        // The child is bound by one recursive call. That cannot nest further, because a child is
        // never plugged.Usb and so is refused the composite service above. If the child's driver
        // fails, the child is dropped and the parent's binding fails with the same status.
        plugged.Child = std::make_unique<Node>(MakeNode(plugged, plugged.Function));
        status = Bind(plugged, *plugged.Child, FirstService(*plugged.Child, childService), "");
        if (!NT_SUCCESS(status))
            plugged.Child.reset();
    }
    else if (!service.empty())
    {
        return STATUS_NOT_SUPPORTED;
    }
    // Recorded on success alone: Unbind reads the service to decide whether there is a generic
    // audio interface to take out.
    if (NT_SUCCESS(status))
        node.Service = service;
    return status;
}

// Handles this node alone. A composite parent's child has to be unbound by the caller first, as
// Remove and Rebind do. On a node without a driver it changes nothing.
void DeviceTree::Unbind(Node& node, bool surprise)
{
    if (node.Device)
    {
        if (surprise)
            KsPnpSurpriseRemoval(node.Device);
        else
            KsPnpQueryRemoveDevice(node.Device);
        KsPnpRemoveDevice(node.Device);
        node.Device = nullptr;
    }
    else if (node.Service == kGenericAudioService)
    {
        mInterfaces.Remove(KSCATEGORY_AUDIO, GlobalAudioInterface(node.Path));
    }
    node.Service.clear();
}

NTSTATUS DeviceTree::Plug(const KsDeviceIdentity& identity, const PedalIdentity& pedal, std::string* instancePath,
                          const std::string& firstService)
{
    *instancePath = KsDeviceInstancePath(identity);
    if (!mDriver)
        return STATUS_DEVICE_NOT_READY;
    // The path without a function number is looked up as well, so one physical pedal cannot be
    // plugged twice under different functions: with function 1 present, function 2 of the same ids
    // and serial matches the parent's path and is refused.
    KsDeviceIdentity device = identity;
    device.InterfaceNumber = -1;
    if (FindPlugged(*instancePath) || FindPlugged(KsDeviceInstancePath(device)))
        return STATUS_INVALID_DEVICE_STATE;
    if (!HasDriver(firstService) && !firstService.empty())
        return STATUS_NOT_SUPPORTED;
    if (!mBus)
        mBus = std::make_unique<UsbBus>();
    Plugged plugged;
    // The simulated pedal takes its ids and serial from the identity, so that its descriptor and
    // the node's path agree.
    PedalIdentity made = pedal;
    made.VendorId = identity.VendorId;
    made.ProductId = identity.ProductId;
    made.Serial = identity.Serial;
    plugged.Pedal = std::make_unique<SimulatedPedal>(made);
    plugged.Physical = mBus->Plug(plugged.Pedal.get());
    plugged.Function = identity.InterfaceNumber;
    plugged.Usb = MakeNode(plugged, -1);
    // The bus enumerates the device before any driver runs it.
    mInterfaces.Arrive(GUID_DEVINTERFACE_USB_DEVICE, InterfacePath(plugged.Usb.Path, GUID_DEVINTERFACE_USB_DEVICE));
    // For a composite pedal the requested service goes to the function, and the parent defaults to
    // the composite driver. Function 1 with "usbaudio" thus gives a parent on "usbccgp" and a
    // child on "usbaudio", unless manifests say otherwise. A manifest that puts another driver on
    // the parent means no child is made.
    NTSTATUS status = plugged.Function >= 0 ? Bind(plugged, plugged.Usb,
                                                   FirstService(plugged.Usb, kGenericCompositeService), firstService)
                                            : Bind(plugged, plugged.Usb, FirstService(plugged.Usb, firstService), "");
    if (!NT_SUCCESS(status))
    {
        // Nothing is bound at this point, so this takes back the USB device interface and the bus
        // port. The pedal never entered the map.
        Remove(plugged, /*surprise*/ false);
        return status;
    }
    // Moving keeps the pedal and the child at their addresses, as both are held by pointer; the
    // bus was given the pedal's raw pointer.
    mDevices[*instancePath] = std::move(plugged);
    return status;
}

// The order is the reverse of Plug: child, parent, USB interface, port. A pulled pedal leaves the
// bus before its drivers hear of it, so they meet a device that is already gone. The pedal object
// must live until the bus has removed the port.
void DeviceTree::Remove(Plugged& plugged, bool surprise)
{
    if (surprise)
        mBus->Disconnect(plugged.Physical);
    if (plugged.Child)
        Unbind(*plugged.Child, surprise);
    plugged.Child.reset();
    Unbind(plugged.Usb, surprise);
    mInterfaces.Remove(GUID_DEVINTERFACE_USB_DEVICE, InterfacePath(plugged.Usb.Path, GUID_DEVINTERFACE_USB_DEVICE));
    mBus->Remove(plugged.Physical);
}

DeviceTree::Plugged* DeviceTree::FindPlugged(const std::string& path, Node** node)
{
    for (auto& [key, plugged] : mDevices)
    {
        Node* found = SameId(plugged.Usb.Path, path)                       ? &plugged.Usb
                      : plugged.Child && SameId(plugged.Child->Path, path) ? plugged.Child.get()
                                                                           : nullptr;
        // The key still names a composite pedal after its parent was rebound and the child
        // dropped. The pedal is then found with a null node: Pedal and Unplug go on working, while
        // Device and Rebind report no such node. When nothing matches, `*node` is left as the
        // caller set it.
        if (found || SameId(key, path))
        {
            if (node)
                *node = found;
            return &plugged;
        }
    }
    return nullptr;
}

const DeviceTree::Plugged* DeviceTree::FindPlugged(const std::string& path, const Node** node) const
{
    Node* found = nullptr;
    // The cast is sound because the other overload changes nothing in the tree; it merely returns
    // non-const pointers.
    const Plugged* plugged = const_cast<DeviceTree*>(this)->FindPlugged(path, &found);
    *node = found;
    return plugged;
}

bool DeviceTree::Unplug(const std::string& instancePath)
{
    Plugged* found = FindPlugged(instancePath);
    if (!found)
        return false;
    // Searched by address, not by key, since the path given may be the parent's while the key is
    // the function's.
    for (auto entry = mDevices.begin(); entry != mDevices.end(); ++entry)
        if (&entry->second == found)
        {
            // Taken out of the map before the removal, so that lookups no longer find it, and held
            // here so that the pedal outlives Remove.
            Plugged plugged = std::move(entry->second);
            mDevices.erase(entry);
            Remove(plugged, /*surprise*/ true);
            break;
        }
    return true;
}

PKSDEVICE DeviceTree::OurDevice(const std::string& instancePath)
{
    Plugged* plugged = FindPlugged(instancePath);
    if (!plugged)
        return nullptr;
    // A parent on the composite driver has no device of its own, so the child's comes first. Null
    // when neither node runs on the loaded driver.
    return plugged->Child && plugged->Child->Device ? plugged->Child->Device : plugged->Usb.Device;
}

NTSTATUS DeviceTree::Rebalance(const std::string& instancePath)
{
    PKSDEVICE device = OurDevice(instancePath);
    if (!device)
        return STATUS_NO_SUCH_DEVICE;
    NTSTATUS status = KsPnpQueryStopDevice(device);
    if (!NT_SUCCESS(status))
    {
        // A refused query is cancelled, which lets the device carry on with its resources, and the
        // refusal is the answer.
        KsPnpCancelStopDevice(device);
        return status;
    }
    KsPnpStopDevice(device);
    return KsPnpStartDevice(device);
}

NTSTATUS DeviceTree::SetPower(const std::string& instancePath, bool on)
{
    PKSDEVICE device = OurDevice(instancePath);
    if (!device)
        return STATUS_NO_SUCH_DEVICE;
    return KsPnpSetDevicePower(device, on ? PowerDeviceD0 : PowerDeviceD3);
}

SimulatedPedal* DeviceTree::Pedal(const std::string& instancePath)
{
    Plugged* plugged = FindPlugged(instancePath);
    return plugged ? plugged->Pedal.get() : nullptr;
}

std::vector<PresentInterface> DeviceTree::InterfacesOf(const GUID& category) const
{
    std::vector<PresentInterface> found;
    for (const InterfaceTable::Entry& entry : mInterfaces.Present())
        if (entry.Category == category)
            found.push_back({entry.Path, InstanceIdOfDevicePath(DevicePathOfInterface(entry.Path))});
    return found;
}

bool DeviceTree::Device(const std::string& instanceId, DeviceProperties* device) const
{
    const Node* node = nullptr;
    if (!FindPlugged(DevicePathOfInstanceId(instanceId), &node) || !node)
        return false;
    *device = {InstanceIdOfDevicePath(node->Path), node->HardwareIds, node->Service};
    return true;
}

std::vector<std::string> DeviceTree::DevicesWithHardwareId(const std::string& hardwareId) const
{
    std::vector<std::string> found;
    // The casts give both pointers one type, which the braced list needs. A node's two ids differ
    // by the revision, so a node is listed at most once. Ids are returned, not nodes, and so stay
    // valid while rebinding drops children.
    for (const auto& [key, plugged] : mDevices)
        for (const Node* node : {static_cast<const Node*>(&plugged.Usb), static_cast<const Node*>(plugged.Child.get())})
            if (node)
                for (const std::string& id : node->HardwareIds)
                    if (SameId(id, hardwareId))
                        found.push_back(InstanceIdOfDevicePath(node->Path));
    return found;
}

NTSTATUS DeviceTree::Rebind(const std::string& instanceId, const std::string& service)
{
    Node* node = nullptr;
    Plugged* plugged = FindPlugged(DevicePathOfInstanceId(instanceId), &node);
    if (!plugged || !node)
        return STATUS_NO_SUCH_DEVICE;
    // Bind makes the same check, but by then the old driver would be gone; refusing here leaves
    // the node as it was.
    if (service == kGenericCompositeService && (node != &plugged->Usb || plugged->Function < 0))
        return STATUS_NOT_SUPPORTED;
    // The child exists only through its parent's composite driver, so it goes before that driver
    // does.
    if (node == &plugged->Usb && plugged->Child)
    {
        Unbind(*plugged->Child, /*surprise*/ false);
        plugged->Child.reset();
    }
    Unbind(*node, /*surprise*/ false);
    // With no service asked for the child, a parent rebound to the composite driver gets a child
    // on a manifest's driver or on none.
    return Bind(*plugged, *node, service, "");
}

void DeviceTree::Shutdown()
{
    // Devices go first, since Remove uses the bus and calls into the driver; then the bus, and the
    // driver last.
    for (auto& [path, plugged] : mDevices)
        Remove(plugged, /*surprise*/ false);
    mDevices.clear();
    mBus.reset();
    if (mDriver)
        KsHostUnloadDriver(mDriver);
    // From here Plug answers STATUS_DEVICE_NOT_READY, and another Shutdown does not unload again.
    mDriver = nullptr;
    // The library stays mapped: threads of the host may still return through its code.
}
