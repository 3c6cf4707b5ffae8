/*
 * Ties the type name of each device-screen control to the function that creates it, in one
 * constant table that start-up code can register from.
 */
#include "Panel/Panel/UI/Common/DeviceScreenTypes.h"

#include "Panel/Panel/UI/Common/BufferSizePanel.h"
#include "Panel/Panel/UI/Common/DriverStandardPropertiesPanel.h"
#include "Panel/Panel/UI/Common/MainControl.h"
#include "Panel/Panel/UI/Common/SampleRatePanel.h"
#include "Panel/Panel/UI/DeviceView.h"

// The rows are built on the first call and reused by later ones, so they don't depend on the
// initialization order of other files' globals. A new row needs its class's header included above,
// since Create is instantiated here.
const std::vector<VX::ControlTypeRow>& DeviceScreenTypes()
{
    // Not the framework's classes: the skin editor's code generator may write skeletons for them.
    static const std::vector<VX::ControlTypeRow> rows = {
        {{u"ControlPanel.MainControl"}, &VX::LControl::Create<VX::LMainControl>, u"LMainControl", false},
        {{u"ControlPanel.Panel.DriverStandardProperties"},
         &VX::LControl::Create<VX::LDriverStandardPropertiesPanel>,
         u"LDriverStandardPropertiesPanel",
         false},
        {{u"ControlPanel.View.Device"}, &VX::LControl::Create<VX::LDeviceView>, u"LDeviceView", false},
        {{u"ControlPanel.Panel.SampleRate"}, &VX::LControl::Create<VX::LSampleRatePanel>, u"LSampleRatePanel", false},
        {{u"ControlPanel.Panel.BufferSize"}, &VX::LControl::Create<VX::LBufferSizePanel>, u"LBufferSizePanel", false},
    };
    // The reference stays valid until static destruction at program exit.
    return rows;
}
