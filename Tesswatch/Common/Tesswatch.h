#pragma once
// Tesswatch: the device monitor service. So far it brings its names only; it runs, answers
// interrogation and stops as the base does.
#include "Tesswatch/Common/Service.h"

class Tesswatch : public Service
{
public:
    Tesswatch();

    VX::StringW GetServiceName() const override { return mServiceName; }
    VX::StringW GetDisplayName() const override { return mDisplayName; }
    VX::StringW GetDescription() const override { return mDescription; }

private:
    VX::StringW mServiceName;
    VX::StringW mDisplayName;
    VX::StringW mDescription;
};
