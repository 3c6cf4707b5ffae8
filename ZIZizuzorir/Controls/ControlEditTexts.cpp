/*
 * Builds two display strings about a control being edited, from its descriptor's names and, for
 * the class text, from the live control's C++ type; neither function keeps state.
 */
#include "ZIZizuzorir/Controls/ControlEditTexts.h"

#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/ControlIdentifier.h"
#include "ZIZizuzorir/ControlBase/SkinIdentifier.h"
#include "ZIZizuzorir/ObjectBase/TypeName.h"

namespace VX
{
namespace
{
// What the info label shows for a descriptor edited without a run-time control.
const WCHAR kNoRuntimeControl[] = u"<No Runtime Control Being Edited>";
}

StringW ControlEditTitle(const LControlDescriptor& edited, bool changed, uint32_t count)
{
    // The identifier is asked for its skin only when the skin class name is not empty.
    StringW title = edited.GetSkinClassName().IsEmpty() ? StringW(u"ROOT")
                                                        : edited.GetIdentifier()->GetSkinIdentifier()->ToString();
    title += StringW(u" : ") + edited.GetClassName() + StringW(u" : ") + edited.GetControlName();
    // With a count of 3 the title starts "(*3) ROOT : ".
    if (changed)
        title = StringW::Format(u"(*%u) ", count) + title;
    return title;
}

StringW ControlClassText(const StringW& className, const LControl* control)
{
    // Dereferencing inside typeid gives the most derived class; the null test comes first because
    // typeid on a dereferenced null pointer throws.
    const StringW runtime = control ? StringW(TypeName(typeid(*control)).c_str()) : StringW(kNoRuntimeControl);
    return className + StringW(u"  {") + runtime + StringW(u"}");
}
}
