/*
 * Checks the exceptions raised by the VX_THROW macros and the texts they carry. The functions in
 * Sites raise through one macro each, so the function name expected in the text is known. TextOf
 * turns a raise into its text and EndsWithLine checks the tail, which leaves the file name and
 * line number free to change. Further tests cover the standard class behind each kind, failed
 * HRESULT values and copies.
 */
#include "ZIZizuzorir/ObjectBase/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

// Raising sites with plain qualified names, as framework code has them.
namespace Sites
{
void Logic()
{
    VX_THROW_LOGIC_ERROR("no undo here");
}
void Runtime()
{
    VX_THROW_RUNTIME_ERROR(std::string("Null Pointer : couldn't find viewDevice"));
}
void Range()
{
    VX_THROW_OUT_OF_RANGE("index 4 of 4");
}
void Domain()
{
    VX_THROW_DOMAIN_ERROR("negative gain");
}
void Argument()
{
    VX_THROW_INVALID_ARGUMENT("empty name");
}
void Alloc()
{
    VX_THROW_BAD_ALLOC("heap exhausted");
}
void NoMessage()
{
    VX_THROW_RUNTIME_ERROR();
}
HRESULT Check(HRESULT result)
{
    VX_THROW_IF_FAILED(result);
    return result;
}
}

namespace
{
// Returns a copy of the text, because the exception object ends with the handler. An exception
// that does not derive from VX::ExceptionBase is not caught here and passes on to the caller.
std::string TextOf(const std::function<void()>& raise)
{
    try
    {
        raise();
    }
    catch (const VX::ExceptionBase& error)
    {
        return error.What();
    }
    return "(nothing raised)";
}

bool EndsWithLine(const std::string& text)
{
    // The searched text is 8 characters long, so at + 8 is where the number starts. A text that
    // stops there is turned away first, since looking for a non-digit in an empty rest would also
    // give npos.
    size_t at = text.rfind(" : Line ");
    if (at == std::string::npos || at + 8 >= text.size())
        return false;
    return text.find_first_not_of("0123456789", at + 8) == std::string::npos;
}

TEST(Exception, TextJoinsKindMessageFunctionFileAndLine)
{
    struct Case
    {
        std::function<void()> raise;
        std::string start;
    } cases[] = {
        {Sites::Logic, "Logic Error : no undo here : Sites::Logic : "},
        {Sites::Runtime, "Runtime Error : Null Pointer : couldn't find viewDevice : Sites::Runtime : "},
        {Sites::Range, "Out of Range : index 4 of 4 : Sites::Range : "},
        {Sites::Domain, "Domain Error : negative gain : Sites::Domain : "},
        {Sites::Argument, "Invalid Argument : empty name : Sites::Argument : "},
        {Sites::Alloc, "Bad Alloc : heap exhausted : Sites::Alloc : "},
        {Sites::NoMessage, "Runtime Error : Sites::NoMessage : "},
        {[] { Sites::Check(E_FAIL); }, "Failed Result : VXRESULT = 80004005 : Sites::Check : "},
    };
    for (const Case& c : cases)
    {
        std::string text = TextOf(c.raise);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the file name after it is not compared.
        EXPECT_EQ(text.rfind(c.start, 0), 0u) << text;
        EXPECT_TRUE(EndsWithLine(text)) << text;
    }
}

TEST(Exception, EachKindIsCaughtAsItsStandardClass)
{
    EXPECT_THROW(Sites::Logic(), std::logic_error);
    EXPECT_THROW(Sites::Runtime(), std::runtime_error);
    EXPECT_THROW(Sites::Range(), std::out_of_range);
    EXPECT_THROW(Sites::Domain(), std::domain_error);
    EXPECT_THROW(Sites::Argument(), std::invalid_argument);
    EXPECT_THROW(Sites::Alloc(), std::bad_alloc);
    EXPECT_THROW(Sites::Check(E_INVALIDARG), VX::FailedResultException);
}

TEST(Exception, FailedResultIsNotARuntimeError)
{
    bool caughtAsRuntime = false;
    bool caughtAsException = false;
    try
    {
        // The inner handler must let the exception through to the outer one, which shows that it
        // is a std::exception but not a std::runtime_error.
        try
        {
            Sites::Check(E_FAIL);
        }
        catch (const std::runtime_error&)
        {
            caughtAsRuntime = true;
        }
    }
    catch (const std::exception& error)
    {
        caughtAsException = true;
        EXPECT_STREQ(error.what(), dynamic_cast<const VX::ExceptionBase&>(error).What());
    }
    EXPECT_FALSE(caughtAsRuntime);
    EXPECT_TRUE(caughtAsException);
}

TEST(Exception, ResultsThatDidNotFailPass)
{
    EXPECT_EQ(Sites::Check(S_OK), S_OK);
    // S_FALSE is 1, a success code, so it comes back unchanged just as S_OK does.
    EXPECT_EQ(Sites::Check(S_FALSE), S_FALSE);
}

TEST(Exception, ResultTextIsLowerCaseHexWithoutLeadingZeros)
{
    EXPECT_EQ(VX::ResultToString(E_FAIL), "VXRESULT = 80004005");
    EXPECT_EQ(VX::ResultToString(E_INVALIDARG), "VXRESULT = 80070057");
    EXPECT_EQ(VX::ResultToString(0x1A), "VXRESULT = 1a");
    EXPECT_EQ(VX::ResultToString(S_OK), "VXRESULT = 0");
}

TEST(Exception, ACopyKeepsItsTextAfterTheOriginalIsGone)
{
    std::unique_ptr<VX::Exception<std::runtime_error>> copy;
    {
        auto original = std::make_unique<VX::Exception<std::runtime_error>>(std::string("Runtime Error : gone"));
        copy = std::make_unique<VX::Exception<std::runtime_error>>(*original);
    }
    EXPECT_STREQ(copy->what(), "Runtime Error : gone");
    EXPECT_STREQ(copy->What(), "Runtime Error : gone");
}
}
