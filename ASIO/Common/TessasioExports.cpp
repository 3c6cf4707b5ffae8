// libTessasio.so's only exports: the class factory of the driver object and whether the
// library may be unloaded. Registering the class is the installation's work.
#include "ASIO/Common/DriverIdentity.h"
#include "ASIO/Common/PellamASIO.h"

namespace
{
const CFactoryTemplate kClasses[] = {
    {kPellamASIOClassName, &CLSID_PellamASIO, &PellamASIO::Create},
};
}

COM_SERVER_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    return ComServerGetClassObject(kClasses, 1, clsid, riid, ppv);
}

COM_SERVER_EXPORT HRESULT DllCanUnloadNow()
{
    return ComServerCanUnloadNow();
}
