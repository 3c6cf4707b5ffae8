/*
 * Locates the root of the device tree, which a null device id stands for, and has it enumerated
 * again, waiting until that has finished.
 */
#include "Tessmend/Common/PhantomDevices.h"

#include "Platform/Setup/CfgMgr32.h"
#include "Tessmend/Common/SystemQueries.h"

int ReenumeratePhantomDevices()
{
    if (IsWindowsVersionAtLeast(2))
        return 0;
    DEVINST root = 0;
    if (CM_Locate_DevNodeW(&root, nullptr, CM_LOCATE_DEVNODE_PHANTOM) != CR_SUCCESS ||
        CM_Reenumerate_DevNode(root, CM_REENUMERATE_SYNCHRONOUS) != CR_SUCCESS)
        return -1;
    return 0;
}
