// A host's side of COM: GUID text, class registration in the registry store, and creation
// failing for each missing piece.
#include "Platform/Com/ComClient.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Core/WinError.h"
#include "tests/support/BuildPaths.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A fixed class id for both tests, with letters among its digits so that the case of the text
// matters.
constexpr CLSID kClass = {0xBA5441A1, 0x713D, 0x47BD, {0x9A, 0xC1, 0x0D, 0xCE, 0xC9, 0xAF, 0x10, 0x00}};

TEST(ComGuidText, RoundTripsAndRefusesAnythingElse)
{
    // The text is 38 characters, two braces, 32 digits and four hyphens, so it needs 39 with the
    // terminator, which the returned count includes.
    WCHAR text[39];
    EXPECT_EQ(StringFromGUID2(kClass, text, 38), 0) << "no room for the terminator";
    ASSERT_EQ(StringFromGUID2(kClass, text, 39), 39);
    EXPECT_EQ(std::u16string(text), u"{BA5441A1-713D-47BD-9AC1-0DCEC9AF1000}");
    CLSID read{};
    ASSERT_EQ(CLSIDFromString(u"{ba5441a1-713d-47bd-9ac1-0dcec9af1000}", &read), S_OK);
    EXPECT_TRUE(read == kClass);
    // Each text breaks one rule: empty, no braces, a digit short, a digit over, a wrong separator,
    // a digit that is not hexadecimal, no closing brace.
    for (const char16_t* bad : {u"", u"ba5441a1-713d-47bd-9ac1-0dcec9af1000", u"{ba5441a1-713d-47bd-9ac1-0dcec9af100}",
                                u"{ba5441a1-713d-47bd-9ac1-0dcec9af10000}", u"{ba5441a1x713d-47bd-9ac1-0dcec9af1000}",
                                u"{ga5441a1-713d-47bd-9ac1-0dcec9af1000}", u"{ba5441a1-713d-47bd-9ac1-0dcec9af1000"})
        EXPECT_EQ(CLSIDFromString(bad, &read), E_INVALIDARG)
            << std::string(bad, bad + std::char_traits<char16_t>::length(bad));
}

TEST(ComRegistration, NamesTheLibraryAndCreationFailsForEachMissingPiece)
{
    // Starts as a non-null value, so the null check below proves that a failed creation clears the
    // caller's pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);

    // Registering succeeds for a library that does not exist; its absence shows only when an
    // object is created.
    ASSERT_EQ(Platform::RegisterInprocServer(kClass, u"/nowhere/libNothing.so", u"Nothing"), 0);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{BA5441A1-713D-47BD-9AC1-0DCEC9AF1000}\\InprocServer32", 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    WCHAR value[64] = {};
    // The size is in bytes and holds back one character of the zeroed array, so the text read
    // stays terminated however long it is.
    DWORD size = sizeof value - 2, type = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"", nullptr, &type, reinterpret_cast<BYTE*>(value), &size), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(std::u16string(value), u"/nowhere/libNothing.so");
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), CO_E_DLLNOTFOUND);

    // A library that is no COM server.
    std::string tesslink = TestSupport::BuiltFile("libTesslink.so");
    // Copying char by char into UTF-16 is right only while the build path is ASCII.
    ASSERT_EQ(Platform::RegisterInprocServer(kClass, std::u16string(tesslink.begin(), tesslink.end()).c_str(), u"x"),
              0);
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), CO_E_ERRORINDLL);
    // The class is still registered here, so the refusal comes from the context asked for and not
    // from a missing entry.
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, 0x4, IID_IUnknown, &object), REGDB_E_CLASSNOTREG)
        << "only in-process servers are served";

    EXPECT_EQ(Platform::UnregisterInprocServer(kClass), ERROR_SUCCESS);
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
}
}
