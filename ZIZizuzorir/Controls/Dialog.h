#pragma once
// The base of the dialogs. So far only what the application frame asks of a dialog that is a
// root window's root control.
#include "ZIZizuzorir/ControlBase/Control.h"

namespace VX
{
class LDialog : public LControl
{
public:
    using LControl::Close;
    using LControl::LControl;

    // Closes the dialog with `result` unless its closing is cancelled: the modal loop of its
    // root window ends with the result. True when closed.
    virtual bool Close(int32_t result) = 0;
};
}
