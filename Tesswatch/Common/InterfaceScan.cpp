/*
 * Walks the present interfaces of one device class through SetupAPI and hands each path to a
 * callback; the list form is that same walk with a callback that collects the path and lets it go
 * on.
 */
#include "Tesswatch/Common/InterfaceScan.h"

bool VisitPresentInterfaces(const GUID& interfaceClass,
                            const std::function<bool(HDEVINFO, SP_DEVINFO_DATA&, const VX::StringW&)>& visit)
{
    HDEVINFO set = SetupDiGetClassDevsW(&interfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE)
        return false;
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof(data);
    for (DWORD index = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &interfaceClass, index, &data); ++index)
    {
        DWORD needed = 0;
        // Called without a buffer, this fails by design and only fills in `needed`, which grows
        // with the path's length.
        SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &needed, nullptr);
        if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
            continue;
        std::vector<unsigned char> block(needed, 0);
        auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(block.data());
        // cbSize takes the size of the fixed structure, not of the whole block; SetupAPI refuses
        // the second call otherwise.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof(device);
        // An interface whose details cannot be read is passed over without calling `visit`; only
        // an answer of false breaks the loop.
        if (SetupDiGetDeviceInterfaceDetailW(set, &data, detail, needed, nullptr, &device) &&
            !visit(set, device, VX::StringW(detail->DevicePath)))
            break;
    }
    SetupDiDestroyDeviceInfoList(set);
    return true;
}

std::vector<VX::StringW> PresentInterfaces(const GUID& interfaceClass)
{
    std::vector<VX::StringW> paths;
    VisitPresentInterfaces(interfaceClass, [&](HDEVINFO, SP_DEVINFO_DATA&, const VX::StringW& path) {
        paths.push_back(path);
        return true;
    });
    return paths;
}
