#pragma once
// The control factory's "Runtime Error" for a control class that no create function is
// registered for. A skin names such a class when its author gave a control a class of the
// application's own that the running program was not built with (a class added or renamed in
// the skin editor): its text names the class and says how it comes into the program, so that
// whoever meets it (an error box of the skin editor, the start-up error box) knows what to do.
#include "ZIZizuzorir/ObjectBase/Exception.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <stdexcept>
#include <string>

namespace VX
{
class UnregisteredControlClassError : public Exception<std::runtime_error>
{
public:
    // Raised at the site (VX_RAISING_SITE) for the class; its text is the framework's
    // "Runtime Error : <explanation> : <function> : <file> : Line <line>".
    UnregisteredControlClassError(const StringW& className, const char* function, const char* file, int line);

    // The explanation alone, for the user: which class, and that its generated skeleton must
    // be built into the program.
    const char* Explanation() const noexcept { return mExplanation.what(); }

private:
    UnregisteredControlClassError(const std::string& explanation, const char* function, const char* file, int line);

    // Kept as the base keeps its text: a copy of the exception shares it and cannot throw.
    std::runtime_error mExplanation;
};
}
