/*
 * Checks how multicast DNS names are made from text and compared, with no engine started. A
 * parameterised test runs MakeDomainName over a table of texts, where a row gives the expected
 * verdict and dotted form, and two small builders write the rows whose length matters. A separate
 * test makes pairs of names through the same call and hands them to SameDomainName.
 */
#include "Platform/Mdns/MdnsEngine.h"

#include <gtest/gtest.h>

namespace
{
using Platform::Mdns::DomainName;
using Platform::Mdns::MakeDomainName;
using Platform::Mdns::SameDomainName;

// A label of `bytes` spaces, each written as its escape.
std::string EscapedSpaces(int bytes)
{
    std::string label;
    // Four characters of text are added for one byte of label, so 63 passes write 252 characters
    // that still fit.
    for (int i = 0; i < bytes; ++i)
        label += "\\032";
    return label;
}

// Five labels of 60 bytes: each label fits, the name does not.
std::string LongName()
{
    // Five times 60 bytes and a dot make 305, past the 255 bytes DNS allows a name, so only a
    // check of the whole can refuse it.
    std::string name;
    for (int i = 0; i < 5; ++i)
        name += std::string(60, 'x') + ".";
    return name;
}

struct MadeName
{
    std::string Text;
    bool Valid;
    // Not read when Valid is false; those rows leave it empty.
    std::string Dotted;
};

class MakeDomainNameTest : public testing::TestWithParam<MadeName>
{};

TEST_P(MakeDomainNameTest, ChecksLabelsAndEndsWithADot)
{
    // Filled beforehand, to show that a refused text leaves the output as it was.
    DomainName name{"unchanged."};
    EXPECT_EQ(MakeDomainName(GetParam().Text, name), GetParam().Valid);
    EXPECT_EQ(name.Dotted, GetParam().Valid ? GetParam().Dotted : "unchanged.");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MakeDomainNameTest,
    testing::Values(MadeName{"_kestrin-device._tcp.", true, "_kestrin-device._tcp."}, MadeName{"local", true, "local."},
                    MadeName{"Pedal One._kestrin-device._tcp.local.", true, "Pedal One._kestrin-device._tcp.local."},
                    MadeName{"", false, ""}, MadeName{".", false, ""}, MadeName{"a..b.", false, ""},
                    MadeName{".local.", false, ""},
                    MadeName{std::string(63, 'x') + ".local.", true, std::string(63, 'x') + ".local."},
                    MadeName{std::string(64, 'x') + ".local.", false, ""}, MadeName{LongName(), false, ""},
                    // Escapes as the engines write instance names: each is the one byte it stands for.
                    MadeName{R"(Tolvar\032X\032v1\.2\032\195\156bung._tcp.local.)", true,
                             R"(Tolvar\032X\032v1\.2\032\195\156bung._tcp.local.)"},
                    MadeName{EscapedSpaces(63) + ".local.", true, EscapedSpaces(63) + ".local."},
                    MadeName{EscapedSpaces(64) + ".local.", false, ""}, MadeName{R"(Pedal\.)", true, R"(Pedal\..)"},
                    MadeName{R"(Pedal\)", false, ""}, MadeName{R"(Pedal\03)", false, ""},
                    MadeName{R"(Pedal\256.local.)", false, ""}, MadeName{R"(Pedal\03x.local.)", false, ""}));

TEST(SameDomainNameTest, IgnoresAsciiCaseOnly)
{
    const auto same = [](const char* a, const char* b) {
        DomainName x, y;
        EXPECT_TRUE(MakeDomainName(a, x));
        EXPECT_TRUE(MakeDomainName(b, y));
        return SameDomainName(x, y);
    };
    // The second text lacks the final dot, which MakeDomainName adds, so only case is left to
    // differ.
    EXPECT_TRUE(same("Pedal._kestrin-device._tcp.local.", "PEDAL._Kestrin-Device._TCP.LOCAL"));
    EXPECT_FALSE(same("Pedal._kestrin-device._tcp.local.", "Pedal2._kestrin-device._tcp.local."));
    EXPECT_FALSE(same("Pédal.local.", "PÉdal.local."));
}
}
