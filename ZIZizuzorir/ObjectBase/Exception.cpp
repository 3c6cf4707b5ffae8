/*
 * Builds and throws the framework's exceptions. The Raise functions hand the kind, message and
 * place to RaiseText, which joins them into one line and picks the throw function for the kind.
 * That function wraps the text in Exception<E>, so a handler can catch either the standard type or
 * ExceptionBase.
 */
#include "ZIZizuzorir/ObjectBase/Exception.h"
#include "ZIZizuzorir/ObjectBase/FunctionName.h"

#include <cstdio>

namespace VX
{
ExceptionBase::~ExceptionBase() = default;

// The cast goes sideways, from this base to the std::exception part of the complete object;
// without such a part the text is empty. The returned pointer belongs to the exception object and
// must not outlive it.
const char* ExceptionBase::What() const
{
    const auto* standard = dynamic_cast<const std::exception*>(this);
    return standard ? standard->what() : "";
}

FailedResultException::FailedResultException(const std::string& message) : mMessage(message) {}

const char* FailedResultException::what() const noexcept
{
    return mMessage.c_str();
}

void ThrowLogicError(const char* text)
{
    throw Exception<std::logic_error>(text);
}
void ThrowLogicError(const std::string& text)
{
    throw Exception<std::logic_error>(text);
}
void ThrowRuntimeError(const char* text)
{
    throw Exception<std::runtime_error>(text);
}
void ThrowRuntimeError(const std::string& text)
{
    throw Exception<std::runtime_error>(text);
}
// std::out_of_range, like the domain and argument errors below, derives from std::logic_error, so
// a handler for logic errors catches it too.
void ThrowOutOfRange(const char* text)
{
    throw Exception<std::out_of_range>(text);
}
void ThrowDomainError(const char* text)
{
    throw Exception<std::domain_error>(text);
}
void ThrowInvalidArgument(const char* text)
{
    throw Exception<std::invalid_argument>(text);
}
// std::bad_alloc takes no text, so its standard part is default-constructed and the text lives in
// the wrapper alone.
void ThrowBadAlloc(const char* text)
{
    throw Exception<std::bad_alloc>(text);
}
void ThrowFailedResult(const std::string& text)
{
    throw Exception<FailedResultException>(text);
}

std::string ResultToString(HRESULT result)
{
    char digits[16];
    // The cast limits the value to 32 bits, so at most eight digits and the terminator are
    // written. Leading zeros are left out: a result of 1 gives "1".
    std::snprintf(digits, sizeof digits, "%x", static_cast<uint32_t>(result));
    return std::string("VXRESULT = ") + digits;
}

namespace Detail
{
namespace
{
const char* KindText(ErrorKind kind)
{
    switch (kind)
    {
    case ErrorKind::LogicError:
        return "Logic Error";
    case ErrorKind::RuntimeError:
        return "Runtime Error";
    case ErrorKind::OutOfRange:
        return "Out of Range";
    case ErrorKind::DomainError:
        return "Domain Error";
    case ErrorKind::InvalidArgument:
        return "Invalid Argument";
    case ErrorKind::BadAlloc:
        return "Bad Alloc";
    case ErrorKind::FailedResult:
        return "Failed Result";
    }
    // Reached only for a value outside the enumeration.
    return "Error";
}

// A separate flag tells a missing message from an empty one: without a message its field is left
// out, while an empty message still adds its separator.
[[noreturn]] void RaiseText(ErrorKind kind, std::string_view message, bool hasMessage, const char* function,
                            const char* file, int line)
{
    std::string text = KindText(kind);
    text += " : ";
    if (hasMessage)
    {
        text += message;
        text += " : ";
    }
    text += QualifiedFunctionName(function);
    text += " : ";
    text += file;
    text += " : Line ";
    text += std::to_string(line);

    // No case needs a break, because each throw function is declared never to return.
    switch (kind)
    {
    case ErrorKind::LogicError:
        ThrowLogicError(text);
    case ErrorKind::RuntimeError:
        ThrowRuntimeError(text);
    case ErrorKind::OutOfRange:
        ThrowOutOfRange(text.c_str());
    case ErrorKind::DomainError:
        ThrowDomainError(text.c_str());
    case ErrorKind::InvalidArgument:
        ThrowInvalidArgument(text.c_str());
    case ErrorKind::BadAlloc:
        ThrowBadAlloc(text.c_str());
    case ErrorKind::FailedResult:
        ThrowFailedResult(text);
    }
    ThrowLogicError(text);
}
}

void Raise(ErrorKind kind, const char* function, const char* file, int line)
{
    RaiseText(kind, {}, /*hasMessage*/ false, function, file, line);
}

// A message given as a C string must not be null, since a string_view cannot be built from a null
// pointer.
void Raise(ErrorKind kind, const char* function, const char* file, int line, std::string_view message)
{
    RaiseText(kind, message, /*hasMessage*/ true, function, file, line);
}

void RaiseFailedResult(HRESULT result, const char* function, const char* file, int line)
{
    // The temporary string outlives the call's use of it: RaiseText copies it into its own text
    // before throwing.
    RaiseText(ErrorKind::FailedResult, ResultToString(result), /*hasMessage*/ true, function, file, line);
}
}
}
