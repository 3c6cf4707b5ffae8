#include "Tesswatch/Common/Tesswatch.h"

Tesswatch::Tesswatch()
    : mServiceName(u"Tolvar X Tesswatch"), mDisplayName(u"Tolvar X Audio Device Monitor"),
      mDescription(u"Manages device settings and hot plugging for Varneth Tolvar X devices.")
{
}
