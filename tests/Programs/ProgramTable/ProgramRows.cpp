// The program table: one block for each program the installation ships and each test tool users
// run. A program joins it with a block of its own here: its file, number and text arguments
// (ProgramTable.h says what each kind of row is tried with) and its usual work.
#include "tests/Programs/ProgramTable/ProgramTable.h"

#include "tests/ASIO/Common/StackPedal.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/XvfbServer.h"
#include "tests/support/Installation.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/RunProgram.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace ProgramTable
{
namespace
{
namespace fs = std::filesystem;

// A number in lower-case hexadecimal digits, at least `width` of them.
std::string Hex(unsigned long long value, int width)
{
    char text[24];
    std::snprintf(text, sizeof text, "%0*llx", width, value);
    return text;
}

// The device host with the stand-in driver, which plugs a pedal at once, in stepped mode.
Command DeviceHost(const std::string& pedal)
{
    return {"tolvar-devhost", {"--stepped", "--driver", "{bin}/libtolvar_test_driver.so", "--plug", pedal}, "plugged "};
}

// A pedal option with a number, which plugging refuses or takes; taking leaves no trace.
NumberRow PedalOption(const std::string& option, NumberType type, Verdict smallest, Verdict largest)
{
    return {DeviceHost("1a2b 00c4 N " + option), type, smallest, largest, nullptr, {}};
}

ProgramRows DeviceHostRows()
{
    const auto interfaceOf = [](const std::string& number) {
        return "&mi_" + Hex(std::strtoull(number.c_str(), nullptr, 10), 2) + "#";
    };
    ProgramRows rows{
        "tolvar-devhost",
        nullptr,
        {{{"tolvar-devhost", {"--stepped", "--driver", "{bin}/libtolvar_test_driver.so", "--trace", "{}"}, "ready"},
          Place::File}},
        {
            {DeviceHost("{} 00c4 N"),
             NumberType::Hex16,
             Verdict::Taken,
             Verdict::Taken,
             [](const std::string& number) {
                 return "plugged usb#vid_" + Hex(std::strtoull(number.c_str(), nullptr, 16), 4);
             },
             {}},
            {DeviceHost("1a2b {} N"),
             NumberType::Hex16,
             Verdict::Taken,
             Verdict::Taken,
             [](const std::string& number) { return "&pid_" + Hex(std::strtoull(number.c_str(), nullptr, 16), 4); },
             {}},
            {DeviceHost("1a2b 00c4 N {}"), NumberType::UInt8, Verdict::Taken, Verdict::Taken, interfaceOf, {}},
            PedalOption("rate={}", NumberType::UInt32, Verdict::Refused, Verdict::Refused),
            PedalOption("ppm={}", NumberType::Int32, Verdict::Refused, Verdict::Refused),
            PedalOption("external-clock=on external-rate={}", NumberType::UInt32, Verdict::Refused, Verdict::Refused),
            PedalOption("short-descriptors={}", NumberType::UInt32, Verdict::Taken, Verdict::Taken),
            // The largest count is "forever", which has its word.
            PedalOption("delay=82:{}", NumberType::UInt32, Verdict::Taken, Verdict::Refused),
            PedalOption("drop={}:1", NumberType::Hex8, Verdict::Taken, Verdict::Taken),
            PedalOption("drop=82:{}", NumberType::UInt32, Verdict::Taken, Verdict::Taken),
            PedalOption("resize=82:{}:0", NumberType::UInt32, Verdict::Taken, Verdict::Taken),
            PedalOption("resize=82:1:{}", NumberType::Int32, Verdict::Taken, Verdict::Taken),
        },
        {
            // A serial becomes part of interface paths; a trace file's name is the user's.
            {DeviceHost("1a2b 00c4 S{}"), Verdict::Refused, {}},
            {{"tolvar-devhost",
              {"--stepped", "--driver", "{bin}/libtolvar_test_driver.so", "--trace", "{dir}/t{}"},
              "ready"},
             Verdict::Taken,
             {"/usr/bin/ls", {"{dir}"}}},
        },
        DeviceHost("1a2b 00c4 M"),
    };
    rows.Help = {"tolvar-devhost", {"--help"}};
    return rows;
}

// The stack the ASIO host streams from: the build installed and a pedal that loops its outputs
// to its inputs plugged into the device host, on its stepped clock, and recorded.
struct AsioStack
{
    AsioStack()
    {
        TestSupport::InstallBuild();
        AsioTest::AttachPedal(host, "loop=on");
    }
    TestSupport::DeviceHostProcess host{TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"}};
};

// The ASIO host streaming briefly in device time, which it steps itself.
Command AsioHost(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"--stepped", "--seconds", "0.2"});
    return {"tolvar-asiohost", arguments};
}

// The benchmark, whose sizes take a moment each in real time (the pedal's clock stands still:
// no size streams).
Command AsioBenchmark(const std::string& json)
{
    return {"tolvar-asiohost", {"--benchmark", "0.001", "--json", json}};
}

// A number that a run only refuses: outside what the host reads, or passed on whole to the
// driver, which refuses it.
NumberRow AsioHostNumber(Command run, NumberType type)
{
    return {std::move(run), type, Verdict::Refused, Verdict::Refused, nullptr, {}};
}

ProgramRows AsioHostRows()
{
    // A class of no driver: a library registered for it can replace none.
    const std::string nobody = "{5EC0A5E5-0000-4000-8000-000000000001}";
    ProgramRows rows{
        "tolvar-asiohost",
        nullptr,
        {
            {AsioHost({"--wav", "{}"}), Place::File},
            {AsioHost({"--trace", "{}"}), Place::File},
            {AsioBenchmark("{}"), Place::File},
        },
        {
            AsioHostNumber(AsioHost({"--buffer", "{}"}), NumberType::Int32),
            // A rate reaches the pedal as whole hertz in 32 bits.
            AsioHostNumber(AsioHost({"--rate", "{}"}), NumberType::UInt32),
            AsioHostNumber(AsioHost({"--verify", "--rate-change", "{}"}), NumberType::UInt32),
            AsioHostNumber({"tolvar-asiohost", {"--seconds", "{}"}}, NumberType::Double),
            AsioHostNumber({"tolvar-asiohost", {"--rate", "{}"}}, NumberType::Double),
            AsioHostNumber({"tolvar-asiohost", {"--rate-change", "{}"}}, NumberType::Double),
            AsioHostNumber({"tolvar-asiohost", {"--benchmark", "{}"}}, NumberType::Double),
        },
        {
            // The files' names are the user's; a library's path goes into the registry as text.
            {AsioHost({"--wav", "{dir}/r{}.wav"}), Verdict::Taken, {"/usr/bin/ls", {"{dir}"}}},
            {AsioHost({"--trace", "{dir}/t{}"}), Verdict::Taken, {"/usr/bin/ls", {"{dir}"}}},
            {AsioBenchmark("{dir}/j{}.json"), Verdict::Taken, {"/usr/bin/ls", {"{dir}"}}},
            {{"tolvar-asiohost", {"--register", "{dir}/l{}.so", "--clsid", nobody}}, Verdict::Refused, {}},
            {{"tolvar-asiohost", {"--clsid", nobody + "{}"}}, Verdict::Refused, {}},
        },
        // Long enough for the pedal's first buffers to come back. A try where the server the
        // client library starts cannot run waits for it for seconds: a step of 8 MiB.
        {"tolvar-asiohost", {"--stepped", "--seconds", "0.5", "--verify"}},
        8,
        [] { return std::make_shared<AsioStack>(); },
    };
    rows.Help = {"tolvar-asiohost", {"--help"}};
    return rows;
}

// A value of the registry read back as tolvar-reg prints it.
NumberRow RegistryNumber(const std::string& type, NumberType numberType)
{
    return {{"tolvar-reg", {"set", "HKLM\\Software\\Table", type, type, "{}"}},
            numberType,
            Verdict::Taken,
            Verdict::Taken,
            [type](const std::string& number) { return type + " " + number + "\n"; },
            {"tolvar-reg", {"get", "HKLM\\Software\\Table", type}}};
}

ProgramRows RegistryToolRows()
{
    ProgramRows rows{
        "tolvar-reg",
        nullptr,
        {},
        {
            RegistryNumber("int8", NumberType::Int8),
            RegistryNumber("uint8", NumberType::UInt8),
            RegistryNumber("int16", NumberType::Int16),
            RegistryNumber("uint16", NumberType::UInt16),
            RegistryNumber("int32", NumberType::Int32),
            RegistryNumber("uint32", NumberType::UInt32),
            RegistryNumber("int64", NumberType::Int64),
            RegistryNumber("uint64", NumberType::UInt64),
            RegistryNumber("dword", NumberType::UInt32),
            RegistryNumber("qword", NumberType::UInt64),
            RegistryNumber("float", NumberType::Float),
            RegistryNumber("double", NumberType::Double),
        },
        {
            {{"tolvar-reg", {"set", "HKLM\\Software\\Table\\k{}", "n", "sz", "x"}}, Verdict::Refused, {}},
            {{"tolvar-reg", {"set", "HKLM\\Software\\Table", "n{}", "sz", "x"}}, Verdict::Refused, {}},
            {{"tolvar-reg", {"set", "HKLM\\Software\\Table", "n", "sz", "t{}"}}, Verdict::Refused, {}},
            // A name that lost its odd bytes would delete another value.
            {{"tolvar-reg", {"delete", "HKLM\\Software\\Table", "n{}"}}, Verdict::Refused, {}},
            {{"tolvar-reg", {"set", "HKLM\\Software\\Table", "s", "string", "t{}"}},
             Verdict::Taken,
             {"tolvar-reg", {"get", "HKLM\\Software\\Table", "s"}}},
        },
        {"tolvar-reg", {"dump"}},
    };
    rows.Help = {"tolvar-reg", {"--help"}};
    return rows;
}

// An installation whose prefix is named with the value, of stand-ins for the files the
// installation step looks for: signing them takes no time, and leaves the build's own alone.
void InstallationPrefix(const std::string& dir, const std::string& value)
{
    TestSupport::StandInInstallation(dir + "/prefix" + value + "/lib/tolvar");
}

ProgramRows SetupRows()
{
    ProgramRows rows{
        "tolvar-setup",
        InstallationPrefix,
        {},
        {},
        {{{"tolvar-setup", {"install", "--prefix", "{dir}/prefix{}"}}, Verdict::Refused, {}}},
        {"tolvar-setup", {"install", "--prefix", "{dir}/prefix"}},
    };
    rows.Help = {"tolvar-setup", {"--help"}};
    return rows;
}

// A key pair, and a file to sign named with the value.
void KeysAndFile(const std::string& dir, const std::string& value)
{
    TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-sign"), {"new-key", dir + "/s.key", dir + "/p.pub"});
    std::ofstream(dir + "/f" + value) << "signed\n";
}

ProgramRows SignRows()
{
    ProgramRows rows{
        "tolvar-sign",
        KeysAndFile,
        {
            {{"tolvar-sign", {"new-key", "{}", "{dir}/new.pub"}}, Place::File},
            {{"tolvar-sign", {"new-key", "{dir}/new.key", "{}"}}, Place::File},
            {{"tolvar-sign", {"sign", "{dir}/s.key", "{}"}}, Place::File},
        },
        {},
        {
            {{"tolvar-sign", {"new-key", "{dir}/s{}", "{dir}/p{}"}}, Verdict::Taken, {"/usr/bin/ls", {"{dir}"}}},
            {{"tolvar-sign", {"sign", "{dir}/s.key", "{dir}/f{}"}}, Verdict::Taken, {"/usr/bin/ls", {"{dir}"}}},
        },
        {"tolvar-sign", {"new-key", "{dir}/m.key", "{dir}/m.pub"}},
    };
    rows.Help = {"tolvar-sign", {"--help"}};
    return rows;
}

ProgramRows SkinToolRows()
{
    const std::string skin = "{source}/tests/Programs/SkinTool/Fixture";
    const std::string controls = "{source}/tests/ZIZizuzorir/Controls/Fixture";
    return {
        "tolvar-skin",
        nullptr,
        {
            {{"tolvar-skin", {"save", skin, "{}"}}, Place::Folder},
            {{"tolvar-skin", {"render", controls, "renderLabel", "{}"}}, Place::File},
            {{"tolvar-skin", {"generate", "{}"}}, Place::Folder},
        },
        {},
        {
            {{"tolvar-skin", {"dump", skin + "{}"}}, Verdict::Refused, {}},
            {{"tolvar-skin", {"save", skin, "{dir}/s{}"}}, Verdict::Refused, {}},
            {{"tolvar-skin", {"render", controls, "renderLabel{}", "{dir}/r.png"}}, Verdict::Refused, {}},
            {{"tolvar-skin", {"render", controls, "renderLabel", "{dir}/r{}.png"}},
             Verdict::Taken,
             {"/usr/bin/ls", {"{dir}"}}},
            {{"tolvar-skin", {"generate", "{dir}/g{}"}}, Verdict::Refused, {}},
        },
        {"tolvar-skin", {"dump", skin}},
    };
}

ProgramRows PanelSkinRows()
{
    return {
        "tolvar-panel-skin",
        nullptr,
        {
            {{"tolvar-panel-skin", {"images", "{}"}}, Place::Folder},
            {{"tolvar-panel-skin", {"large", "{}"}}, Place::Folder},
        },
        {},
        {
            {{"tolvar-panel-skin", {"images", "{dir}/i{}"}}, Verdict::Refused, {}},
            {{"tolvar-panel-skin", {"large", "{dir}/l{}"}}, Verdict::Refused, {}},
        },
        {"tolvar-panel-skin", {"images", "{dir}"}},
    };
}

// The file argument is checked before the wait, and the PNG's name is the user's (kept by
// construction), so no text row shows more. Its usual work looks at a display of the test's own.
ProgramRows PanelShotRows()
{
    return {
        "tolvar-panel-shot",
        nullptr,
        {{{"tolvar-panel-shot", {"shoot", "1", "{}"}}, Place::File}},
        {{{"tolvar-panel-shot", {"shoot", "{}", "{dir}/x.png"}},
          NumberType::Int32,
          Verdict::Refused,
          Verdict::Refused,
          nullptr,
          {}}},
        {},
        {"tolvar-panel-shot", {"display"}},
        1,
        [] {
            TestSupport::Gui::UseDisplay();
            return std::make_shared<int>(0);
        },
    };
}

ProgramRows ServiceRows()
{
    return {
        "Tesswatch",
        nullptr,
        {},
        {},
        {{{"Tesswatch", {"/install{}"}}, Verdict::Refused, {}}},
        {"Tesswatch", {"/uninstall"}},
    };
}

ProgramRows ServerRows()
{
    const std::string id = "DeviceID" + std::string(64, '0');
    return {
        "Tesshub",
        nullptr,
        {},
        {},
        {{{"Tesshub", {"DeviceID=" + id.substr(0, 70) + "{}"}}, Verdict::Refused, {}}},
        // A server for a device that nobody uses ends 5 s after its start.
        {"Tesshub", {"DeviceID=" + id}},
    };
}

// The replacer reports in the event log: an id it took shows in the report of a job it cannot run.
NumberRow ReplacerId(const std::string& option, const std::string& reported)
{
    return {{"Tessmend", {"/" + option + ":{}", "/infpath:/nonexistent.manifest"}},
            NumberType::Int32,
            Verdict::Taken,
            Verdict::Taken,
            [reported](const std::string& number) {
                char text[32];
                std::snprintf(text, sizeof text, "%s = 0x%08X", reported.c_str(),
                              static_cast<unsigned>(std::strtoll(number.c_str(), nullptr, 10)));
                return std::string(text);
            },
            {}};
}

ProgramRows ReplacerRows()
{
    return {
        "Tessmend",
        nullptr,
        {},
        {ReplacerId("vid", "vid"), ReplacerId("pid", "pid")},
        {
            {{"Tessmend", {"/vid:6699", "/pid:196", "/infpath:{dir}/m{}.manifest"}}, Verdict::Refused, {}},
            {{"Tessmend", {"/hardwareid:USB\\VID_1A2B&PID_00C4{}", "/infpath:/x.manifest", "/drivernotbound"}},
             Verdict::Refused,
             {}},
        },
        {"Tessmend", {"/reenumeratephantomdevices"}},
    };
}
}

const std::vector<ProgramRows>& Programs()
{
    static const std::vector<ProgramRows> programs = {
        AsioHostRows(),  DeviceHostRows(), RegistryToolRows(), SetupRows(),  SignRows(),     SkinToolRows(),
        PanelSkinRows(), PanelShotRows(),  ServiceRows(),      ServerRows(), ReplacerRows(),
    };
    return programs;
}
}
