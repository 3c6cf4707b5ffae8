/*
 * Checks the translation between device parameters, which have negative ids and raw byte values,
 * and module parameters, which have small offsets and typed Variants. One test feeds device bytes
 * in and compares the resulting offset and value. The other goes the opposite way, first with
 * values that must be refused, then with values whose exact bytes are compared. The cases sit in
 * tables walked by one loop each, so a new case is a new row, and no state is shared between the
 * tests.
 */
#include "Tesshub/Middleware/CommonMiddleware/Src/ParamTranslation.h"

#include "tests/Tesshub/ServerApp/DeviceSideDouble.h"
#include "tests/support/VariantValues.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace
{
using TestSupport::Bool;
using TestSupport::Bytes;
using TestSupport::Double;
using TestSupport::DoubleBytes;
using TestSupport::Int;
using TestSupport::ListOf;
using TestSupport::Text;
using TestSupport::U32Bytes;
using VX::Variant;

// Appends the parts in order with nothing between them, so a table row can spell out a device
// value field by field.
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes joined;
    for (const Bytes& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

TEST(ParamTranslationTest, DeviceValuesReadAsModuleValues)
{
    // No byte here is zero, so the text has no terminator; the expected result keeps 63 of the 64
    // characters.
    Bytes text64(64, 'v');
    Variant text63;
    text63.SetString(std::string(63, 'v').c_str());
    Variant shortText;
    shortText.SetString("7.0.0.3502");
    // The byte after the zero must not show up in the result: the text ends at the first zero, not
    // at the end of the data.
    Bytes version = {'7', '.', '0', '.', '0', '.', '3', '5', '0', '2', 0, 'x'};

    struct Case
    {
        const char* name;
        int32_t deviceParam;
        Bytes bytes;
        // Doubles as the expected return value: 0 or more means the call must return true with
        // this offset.
        int32_t offset; // -1: not converted
        Variant value;
    };
    // In a rate list the first two doubles become integers, cut toward zero (1.9 gives 1), and the
    // rest stay doubles; two doubles alone are refused because no rate follows. A clock source is
    // four 32-bit numbers of which the last two are kept, so {0, 0, 1, 0x73706466} gives [1,
    // 0x73706466].
    const Case cases[] = {
        {"rate", -251, DoubleBytes(48000.0), 4, Double(48000.0)},
        {"rate too short", -251, U32Bytes({1}), -1, {}},
        {"rate list", -250, Join({DoubleBytes(5.0), DoubleBytes(0.0), DoubleBytes(44100.0)}), 5,
         ListOf({Int(5), Int(0), Double(44100.0)})},
        {"rate list, sole index -1, truncated", -250,
         Join({DoubleBytes(1.9), DoubleBytes(-1.0), DoubleBytes(48000.0), DoubleBytes(96000.0)}), 5,
         ListOf({Int(1), Int(-1), Double(48000.0), Double(96000.0)})},
        {"rate list of two", -250, Join({DoubleBytes(0.0), DoubleBytes(44100.0)}), -1, {}},
        {"clock sources", -248, Join({U32Bytes({0, 0, 1, 0x73706466}), U32Bytes({0, 0, 2, 0x41444154})}), 7,
         ListOf({ListOf({Int(1), Int(0x73706466)}), ListOf({Int(2), Int(0x41444154)})})},
        {"no clock sources", -248, {}, 7, ListOf({})},
        {"buffer size", -246, U32Bytes({128}), 2, Int(128)},
        {"buffer size limits", -245, U32Bytes({32, 4096, 32}), 3, ListOf({Int(32), Int(4096), Int(32)})},
        {"clock source", -249, U32Bytes({1}), 6, Int(1)},
        {"clock status", -247, U32Bytes({2}), 8, Int(2)},
        {"streaming", -253, U32Bytes({1}), 9, Int(1)},
        {"streaming, one byte", -253, {1}, -1, {}},
        {"streaming, eight bytes", -253, U32Bytes({1, 0}), -1, {}},
        {"status flag", -252, U32Bytes({0}), 10, Int(0)},
        {"version text", -255, version, 0, shortText},
        {"firmware text of 64 bytes without a zero", -254, text64, 1, text63},
        {"version text of 70 bytes", -255, Bytes(70, 'v'), -1, {}},
        {"latencies", -244, U32Bytes({64, 64}), -1, {}},
        {"device setting", -243, U32Bytes({1}), -1, {}},
    };
    for (const Case& c : cases)
    {
        Variant device;
        device.SetBorrowedData(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        int32_t offset = -1;
        Variant value;
        bool converted = TranslateDeviceParamValueToModuleParamValue(c.deviceParam, device, offset, value);
        EXPECT_EQ(converted, c.offset >= 0) << c.name;
        // After a refusal the outputs are not looked at, so the test demands nothing of what they
        // hold.
        if (converted)
        {
            EXPECT_EQ(offset, c.offset) << c.name;
            EXPECT_TRUE(value == c.value) << c.name;
        }
    }

    // A read that brought nothing converts to nothing.
    int32_t offset;
    // Differs from the row with zero bytes for the same parameter, which converts to an empty
    // list: an empty Variant is no value at all and is refused.
    Variant value;
    EXPECT_FALSE(TranslateDeviceParamValueToModuleParamValue(-248, Variant(), offset, value));
}

// What the device is to take is of the parameter's own type and held exactly: a text is not
// read as its length, a 64-bit number not cut short, a rate not rounded.
TEST(ParamTranslationTest, ModuleValuesOfTheWrongTypeOrShapeAreNotSent)
{
    // Each holds a number that would pass if its type were ignored. The low 32 bits of the wide
    // one are 512, a size accepted further down, so cutting it short would go unnoticed; 48000 is
    // exact as a float, so only its type can refuse it.
    Variant wide, unsigned32, bytes, single;
    wide.SetUInt64((uint64_t{1} << 32) + 512);
    unsigned32.SetUInt32(512);
    bytes.SetBytes(U32Bytes({1024}).data(), 4);
    single.SetFloat(48000.0f);
    const std::pair<int32_t, Variant> wrong[] = {
        {2, Text("AAAAAAAAAAAAAAA")},
        {2, wide},
        {2, unsigned32},
        {2, bytes},
        {2, Double(512.0)},
        {2, Int(-16)},
        {6, Bool(false)},
        {4, Double(48000.7)},
        {4, Int(48000)},
        {4, single},
        {4, Double(-48000.0)},
        {4, Double(4294967296.0)},
        {4, Double(std::nan(""))},
        {3, ListOf({Int(1), Int(2)})}, // limits need exactly three
        {3, Int(64)},                  // not a list
        {5, ListOf({Int(0), Int(0)})}, // a rate list needs three or more
        {7, Int(0)},                   // not a list
        {7, ListOf({Int(0)})},         // an entry that is no [index, type]
        {11, Int(0)},                  // no device parameter
    };
    for (const auto& [offset, value] : wrong)
    {
        VX::ParamDescriptor device;
        Variant deviceValue;
        EXPECT_EQ(TranslateModuleParamValueToDeviceParamValue(offset, value, device, deviceValue), E_FAIL) << offset;
    }

    // The accepted values, with the device parameter and bytes each must turn into. An empty list
    // becomes zero bytes, the reverse of the row without clock sources above.
    const struct
    {
        int32_t offset;
        Variant value;
        int32_t deviceParam;
        Bytes bytes;
    } sent[] = {
        {7, ListOf({}), -248, {}},
        {2, Int(512), -246, U32Bytes({512})},
        {4, Double(48000.0), -251, DoubleBytes(48000.0)},
        {6, Int(0), -249, U32Bytes({0})},
        {8, Bool(true), -247, U32Bytes({1})}, // only reported by the device, which refuses it
    };
    for (const auto& c : sent)
    {
        VX::ParamDescriptor device;
        Variant deviceValue;
        // Stops the test on failure, since the descriptor and bytes compared next mean something
        // only after S_OK.
        ASSERT_EQ(TranslateModuleParamValueToDeviceParamValue(c.offset, c.value, device, deviceValue), S_OK)
            << c.offset;
        EXPECT_EQ(device.id, c.deviceParam);
        EXPECT_EQ(TestSupport::BytesOf(deviceValue), c.bytes) << c.offset;
    }
}
}
