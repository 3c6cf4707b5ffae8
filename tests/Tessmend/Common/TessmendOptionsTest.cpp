// The driver replacer's command line and the ids it reads from hardware ids.
#include "Tessmend/Common/TessmendOptions.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::string Narrow(const VX::StringW& text)
{
    return text.ToNarrow().GetString();
}

TEST(TessmendOptions, EachArgumentIsOneOptionWhoseValueKeepsItsCaseAndSlashes)
{
    const struct
    {
        std::vector<VX::StringW> Arguments;
        int32_t VendorId, ProductId;
        std::string InfPath, HardwareId;
        bool NotBound, Reenumerate;
        TessmendJob Job;
    } cases[] = {
        {{}, -1, -1, "", "", false, false, TessmendJob::ReplaceDriver},
        {{u"/vid:6699", u"/pid:196", u"/infpath:\"/opt/Tolvar/Drivers/Pedal.Manifest\""},
         6699,
         196,
         "/opt/Tolvar/Drivers/Pedal.Manifest",
         "",
         false,
         false,
         TessmendJob::ReplaceDriver},
        // Option words in any case; blanks, tabs, CR and LF around the argument go.
        {{u" \t/VID:5\r\n", u"/Pid: 6", u"/INFPATH: \" /a/B.manifest\" "},
         5,
         6,
         "/a/B.manifest",
         "",
         false,
         false,
         TessmendJob::ReplaceDriver},
        // Written with a hyphen, options are separate arguments: both are read.
        {{u"-vid:5", u"-pid:6"}, 5, 6, "", "", false, false, TessmendJob::ReplaceDriver},
        // Decimal numbers: a sign, digits up to the first non-digit, none gives 0.
        {{u"/vid:0x5", u"/pid:-7abc"}, 0, -7, "", "", false, false, TessmendJob::ReplaceDriver},
        {{u"/vid:", u"/pid:+12"}, 0, 12, "", "", false, false, TessmendJob::ReplaceDriver},
        // A later option overrides an earlier one; the product id stays missing.
        {{u"/vid:1", u"/vid:2"}, 2, -1, "", "", false, false, TessmendJob::ReplaceDriver},
        {{u"/vid:\" 17\"", u"/pid:\"18 \""}, 17, 18, "", "", false, false, TessmendJob::ReplaceDriver},
        {{u"/hardwareid:\"USB\\VID_1A2B&PID_00C4&MI_00\"", u"/infpath:\"/x/y z.manifest\"", u"/drivernotbound"},
         -1,
         -1,
         "/x/y z.manifest",
         "USB\\VID_1A2B&PID_00C4&MI_00",
         true,
         false,
         TessmendJob::UpdateDriver},
        // Both flags: job 3; a flag stays set.
        {{u"/drivernotbound", u"/reenumeratephantomdevices", u"/vid:3"},
         3,
         -1,
         "",
         "",
         true,
         true,
         TessmendJob::ReenumeratePhantomDevices},
        // A value that holds another option's word stays a value.
        {{u"/infpath:/srv/pid:7/vid:8.manifest"},
         -1,
         -1,
         "/srv/pid:7/vid:8.manifest",
         "",
         false,
         false,
         TessmendJob::ReplaceDriver},
        // Text that is no option is ignored.
        {{u"/help", u"", u"/"}, -1, -1, "", "", false, false, TessmendJob::ReplaceDriver},
    };
    for (const auto& entry : cases)
    {
        TessmendSettings settings = ReadTessmendArguments(entry.Arguments);
        std::string shown = entry.Arguments.empty() ? "(none)" : Narrow(entry.Arguments[0]);
        EXPECT_EQ(settings.VendorId, entry.VendorId) << shown;
        EXPECT_EQ(settings.ProductId, entry.ProductId) << shown;
        EXPECT_EQ(Narrow(settings.InfPath), entry.InfPath) << shown;
        EXPECT_EQ(Narrow(settings.HardwareId), entry.HardwareId) << shown;
        EXPECT_EQ(settings.DriverNotBound, entry.NotBound) << shown;
        EXPECT_EQ(settings.ReenumeratePhantomDevices, entry.Reenumerate) << shown;
        EXPECT_EQ(ChooseTessmendJob(settings), entry.Job) << shown;
    }
}

// An id is a 32-bit integer: its extremes are taken exactly, a number past them is refused with
// the option that holds it, never taken as the largest.
TEST(TessmendOptions, AnIdPastA32BitIntegerIsRefusedNotClamped)
{
    const struct
    {
        VX::StringW Argument;
        int32_t VendorId, ProductId;
        std::string Refused;
    } cases[] = {
        {u"/vid:-2147483648", INT32_MIN, -1, ""},
        {u"/pid:2147483647", -1, INT32_MAX, ""},
        {u"/vid:2147483648", -1, -1, "vid:2147483648 is beyond a 32-bit integer"},
        {u"/PID:-2147483649abc", -1, -1, "PID:-2147483649abc is beyond a 32-bit integer"},
        {u"/vid:99999999999999999999999", -1, -1, "vid:99999999999999999999999 is beyond a 32-bit integer"},
    };
    for (const auto& entry : cases)
    {
        TessmendSettings settings = ReadTessmendArguments({entry.Argument});
        EXPECT_EQ(settings.VendorId, entry.VendorId) << Narrow(entry.Argument);
        EXPECT_EQ(settings.ProductId, entry.ProductId) << Narrow(entry.Argument);
        EXPECT_EQ(Narrow(settings.Refused), entry.Refused);
    }
}
}
