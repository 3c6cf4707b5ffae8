#pragma once
// The framework's exceptions. Each carries one finished line of text: its kind, an optional
// message, the raising function, the source file and the line, joined by " : ", for example
//   Logic Error : Undo() not implemented for RefCountedObject : VX::LRefCountedObject::Undo : <file> : Line 42
// Raise them with the VX_THROW_... macros, which fill in the function, file and line.
#include "Platform/Base/WinDef.h"

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace VX
{
// Marks an exception as the framework's.
struct ExceptionBase
{
    virtual ~ExceptionBase();
    // The text of the exception this is part of (the standard part's what()).
    virtual const char* What() const;
};

// A failed HRESULT. Deliberately not a std::runtime_error: catchers of runtime errors do not
// take failed results for them.
class FailedResultException : public std::exception
{
public:
    explicit FailedResultException(const std::string& message);
    const char* what() const noexcept override;

private:
    std::string mMessage;
};

template <class E>
class Exception : public E, public ExceptionBase
{
public:
    explicit Exception(const char* text) : Exception(std::string(text ? text : "")) {}
    explicit Exception(const std::string& text) : E(StandardPart(text)), mText(text) {}
    Exception(const Exception&) = default;

    const char* what() const noexcept override { return mText.what(); }

private:
    static E StandardPart(const std::string& text)
    {
        if constexpr (std::is_constructible_v<E, const std::string&>)
            return E(text);
        else
            return E();
    }

    // Kept in a standard exception, whose copies share the text: copying a caught exception
    // never allocates and never throws.
    std::runtime_error mText;
};

// Throw functions: each takes the finished text and never returns.
[[noreturn]] void ThrowLogicError(const char* text);
[[noreturn]] void ThrowLogicError(const std::string& text);
[[noreturn]] void ThrowRuntimeError(const char* text);
[[noreturn]] void ThrowRuntimeError(const std::string& text);
[[noreturn]] void ThrowOutOfRange(const char* text);
[[noreturn]] void ThrowDomainError(const char* text);
[[noreturn]] void ThrowInvalidArgument(const char* text);
[[noreturn]] void ThrowBadAlloc(const char* text);
[[noreturn]] void ThrowFailedResult(const std::string& text);

// "VXRESULT = " and the result's 32 bits in lower-case hexadecimal, e.g. "VXRESULT = 80004005".
std::string ResultToString(HRESULT result);

enum class ErrorKind
{
    LogicError,
    RuntimeError,
    OutOfRange,
    DomainError,
    InvalidArgument,
    BadAlloc,
    FailedResult,
};

namespace Detail
{
// Assemble the text of a raising site and throw it. `function` is the compiler's pretty
// function name, reduced to the qualified name.
[[noreturn]] void Raise(ErrorKind kind, const char* function, const char* file, int line);
[[noreturn]] void Raise(ErrorKind kind, const char* function, const char* file, int line, std::string_view message);
[[noreturn]] void RaiseFailedResult(HRESULT result, const char* function, const char* file, int line);
}
}

#define VX_RAISING_SITE __PRETTY_FUNCTION__, __FILE__, __LINE__

// Each takes an optional message: a C string or a standard string.
#define VX_THROW_LOGIC_ERROR(...)                                                                                      \
    ::VX::Detail::Raise(::VX::ErrorKind::LogicError, VX_RAISING_SITE __VA_OPT__(, ) __VA_ARGS__)
#define VX_THROW_RUNTIME_ERROR(...)                                                                                    \
    ::VX::Detail::Raise(::VX::ErrorKind::RuntimeError, VX_RAISING_SITE __VA_OPT__(, ) __VA_ARGS__)
#define VX_THROW_OUT_OF_RANGE(...)                                                                                     \
    ::VX::Detail::Raise(::VX::ErrorKind::OutOfRange, VX_RAISING_SITE __VA_OPT__(, ) __VA_ARGS__)
#define VX_THROW_DOMAIN_ERROR(...)                                                                                     \
    ::VX::Detail::Raise(::VX::ErrorKind::DomainError, VX_RAISING_SITE __VA_OPT__(, ) __VA_ARGS__)
#define VX_THROW_INVALID_ARGUMENT(...)                                                                                 \
    ::VX::Detail::Raise(::VX::ErrorKind::InvalidArgument, VX_RAISING_SITE __VA_OPT__(, ) __VA_ARGS__)
#define VX_THROW_BAD_ALLOC(...)                                                                                        \
    ::VX::Detail::Raise(::VX::ErrorKind::BadAlloc, VX_RAISING_SITE __VA_OPT__(, ) __VA_ARGS__)

// Evaluates an HRESULT once; a negative one raises "Failed Result : VXRESULT = ...".
#define VX_THROW_IF_FAILED(result)                                                                                     \
    do                                                                                                                 \
    {                                                                                                                  \
        const HRESULT vxCheckedResult = (result);                                                                      \
        if (vxCheckedResult < 0)                                                                                       \
            ::VX::Detail::RaiseFailedResult(vxCheckedResult, VX_RAISING_SITE);                                         \
    } while (false)
