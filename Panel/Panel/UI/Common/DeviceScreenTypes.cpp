#include "Panel/Panel/UI/Common/DeviceScreenTypes.h"

#include "Panel/Panel/UI/Common/BufferSizePanel.h"
#include "Panel/Panel/UI/Common/DriverStandardPropertiesPanel.h"
#include "Panel/Panel/UI/Common/MainControl.h"
#include "Panel/Panel/UI/Common/SampleRatePanel.h"
#include "Panel/Panel/UI/DeviceView.h"

const std::vector<VX::ControlTypeRow>& DeviceScreenTypes()
{
    // No framework class names: the skin editor's code generator may write skeletons for them.
    static const std::vector<VX::ControlTypeRow> rows = {
        {{u"ControlPanel.MainControl"}, &VX::LControl::Create<VX::LMainControl>, nullptr},
        {{u"ControlPanel.Panel.DriverStandardProperties"},
         &VX::LControl::Create<VX::LDriverStandardPropertiesPanel>,
         nullptr},
        {{u"ControlPanel.View.Device"}, &VX::LControl::Create<VX::LDeviceView>, nullptr},
        {{u"ControlPanel.Panel.SampleRate"}, &VX::LControl::Create<VX::LSampleRatePanel>, nullptr},
        {{u"ControlPanel.Panel.BufferSize"}, &VX::LControl::Create<VX::LBufferSizePanel>, nullptr},
    };
    return rows;
}
