/*
 * Builds the error in two steps: the class name is first turned into an explanation for the user,
 * then the raising function, file and line are put around it for the full text. The public
 * constructor does the first step and delegates the second to the private one.
 */
#include "ZIZizuzorir/ControlBase/UnregisteredControlClass.h"

#include "ZIZizuzorir/ObjectBase/FunctionName.h"

namespace VX
{
namespace
{
std::string ExplanationFor(const StringW& className)
{
    return std::string("This program cannot create controls of the class \"") + className.ToNarrow().GetString() +
           "\": a class of the application's own comes into it with the code the skin editor generates for it, "
           "its skeleton (\"AppSkins/SkeletonSources\") and registration (\"GeneratedCode/"
           "ControlClassRegistrations.h\"), which must be built into the program.";
}
}

UnregisteredControlClassError::UnregisteredControlClassError(const StringW& className, const char* function,
                                                             const char* file, int line)
    : UnregisteredControlClassError(ExplanationFor(className), function, file, line)
{
}

// The explanation is needed twice, in the base's text and in the member. Taking it as a parameter
// lets both use one string, although the base is initialised before any member exists.
UnregisteredControlClassError::UnregisteredControlClassError(const std::string& explanation, const char* function,
                                                             const char* file, int line)
    : Exception("Runtime Error : " + explanation + " : " + Detail::QualifiedFunctionName(function) + " : " + file +
                " : Line " + std::to_string(line)),
      mExplanation(explanation)
{
}
}
