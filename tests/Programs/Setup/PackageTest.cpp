// The Debian package built from this build as tools/package builds it: what it holds, what it
// depends on, its maintainer scripts, what lintian says of it (no error, no warning), that the
// programs it holds run from wherever it is unpacked, that each program on the path has a
// manual page whose synopsis is what its --help prints, and the service's systemd unit as
// systemd reads it.
#include "tests/support/BuildPaths.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace
{
using TestSupport::ProgramResult;
using TestSupport::RunProgram;

std::string Text(const std::string& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const char* const kPrograms[] = {"tolvar-setup", "tolvar-reg", "tolvar-asiohost", "tolvar-sign", "tolvar-devhost"};

// The words of a synopsis, one line for each form of the command: the usage lines of a --help
// (from "usage:" on, each line that starts with the program or continues its options), or the
// lines of a rendered page's SYNOPSIS section.
std::string UsageWords(const std::string& help, const std::string& program)
{
    std::istringstream lines(help.substr(std::min(help.find("usage: "), help.size())));
    std::string line, words;
    for (bool first = true; std::getline(lines, line); first = false)
    {
        std::istringstream in(first ? line.substr(7) : line);
        std::string word;
        in >> word;
        if (!first && word != program && word.rfind('[', 0) != 0)
            break;
        if (word == program && !words.empty())
            words += "\n";
        do
            words += (words.empty() || words.back() == '\n' ? "" : " ") + word;
        while (in >> word);
    }
    return words;
}

std::string SynopsisWords(const std::string& page, const std::string& program)
{
    std::istringstream lines(page);
    std::string line, synopsis;
    while (std::getline(lines, line) && line != "SYNOPSIS")
        ;
    while (std::getline(lines, line) && (line.empty() || line[0] == ' '))
        synopsis += line + "\n";
    return UsageWords("usage: " + std::regex_replace(synopsis, std::regex("^\\s+"), ""), program);
}

TEST(DebianPackage, HoldsTheInstallationItsDependenciesAndTheStepsThatInstallIt)
{
    std::string folder = TestSupport::MachineRoot() + "/package";
    // Under the narrowest umask, whatever the test's: the package must be the one tools/package
    // builds under 022, the folders the packager makes before the first install rule included.
    const mode_t umaskBefore = umask(077);
    ProgramResult built =
        RunProgram(TOLVAR_CPACK, {"--config", TestSupport::BuildFolder() + "/CPackConfig.cmake", "-B", folder});
    umask(umaskBefore);
    ASSERT_EQ(built.ExitCode, 0) << built.Output << built.Errors;
    std::string package;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".deb")
            package = entry.path().string();
    ASSERT_NE(package.find("/tolvar-x_" TOLVAR_VERSION "_"), std::string::npos) << package;

    std::string contents = RunProgram("/usr/bin/dpkg-deb", {"--contents", package}).Output;
    for (const char* file :
         {" ./usr/bin/tolvar-setup\n", " ./usr/bin/tolvar-reg\n", " ./usr/bin/tolvar-asiohost\n",
          " ./usr/bin/tolvar-devhost -> ../lib/tolvar/tolvar-devhost\n", " ./usr/lib/tolvar/tolvar-devhost\n",
          " ./usr/lib/tolvar/libVarnethTolvarX.so\n", " ./usr/lib/tolvar/VarnethTolvarX.manifest\n",
          " ./usr/lib/tolvar/Tessmend\n", " ./usr/lib/tolvar/Tesshub\n", " ./usr/lib/tolvar/libTesslink.so\n",
          " ./usr/lib/tolvar/libTessasio.so\n", " ./usr/lib/tolvar/libplatform_core.so\n",
          " ./usr/share/doc/tolvar-x/copyright\n", " ./usr/share/man/man1/tolvar-setup.1.gz\n",
          " ./usr/lib/systemd/system/tolvar-tesswatch.service\n"})
        EXPECT_NE(contents.find(file), std::string::npos) << file << " in\n" << contents;
    for (const char* testsOnly : {"_tests", "Stub", "benchmark", "gtest"})
        EXPECT_EQ(contents.find(testsOnly), std::string::npos) << testsOnly << " in\n" << contents;
    std::istringstream entries(contents);
    for (std::string entry; std::getline(entries, entry);)
        EXPECT_TRUE(entry[0] != 'd' || entry.rfind("drwxr-xr-x ", 0) == 0)
            << "a folder every account must reach: " << entry;

    std::string depends = RunProgram("/usr/bin/dpkg-deb", {"--field", package, "Depends"}).Output;
    for (const char* library : {"libc6", "libstdc++6", "libsqlite3-0", "libsndfile1"})
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;

    std::string control = folder + "/control";
    ASSERT_EQ(RunProgram("/usr/bin/dpkg-deb", {"--control", package, control}).ExitCode, 0);
    EXPECT_NE(Text(control + "/postinst").find("tolvar-setup install"), std::string::npos);
    EXPECT_NE(Text(control + "/prerm").find("tolvar-setup uninstall"), std::string::npos);
    EXPECT_NE(Text(control + "/postrm").find("purge"), std::string::npos);
    EXPECT_NE(Text(control + "/postrm").find("/run/tolvar"), std::string::npos) << "a purge takes the run folder";
    for (const char* script : {"/postinst", "/prerm", "/postrm"})
        EXPECT_EQ(Text(control + script).find("ldconfig"), std::string::npos)
            << script << ": the package's libraries are private, and dpkg's triggers run ldconfig where one is needed";
    // The service's unit is enabled and started, stopped, and masked or forgotten (the calls
    // themselves: MaintainerScriptsTest).
    for (const auto& [script, call] :
         std::vector<std::pair<std::string, std::string>>{{"postinst", "deb-systemd-helper enable \"$unit\""},
                                                          {"postinst", "deb-systemd-invoke \"$action\" \"$unit\""},
                                                          {"prerm", "deb-systemd-invoke stop tolvar-tesswatch.service"},
                                                          {"postrm", "deb-systemd-helper mask \"$unit\""},
                                                          {"postrm", "deb-systemd-helper purge \"$unit\""}})
        EXPECT_NE(Text(control + "/" + script).find(call), std::string::npos) << script << ": " << call;

    // Lintian is clean: no error, no warning. The AddressSanitizer build links its programs at a
    // fixed address to start them fast; the package that ships is the plain build's, which is PIE.
    std::vector<std::string> lintianArguments{"--fail-on", "error,warning"};
#if defined(__SANITIZE_ADDRESS__)
    lintianArguments.insert(lintianArguments.end(), {"--suppress-tags", "hardening-no-pie"});
#endif
    lintianArguments.push_back(package);
    ProgramResult lintian = RunProgram("/usr/bin/lintian", lintianArguments);
    EXPECT_EQ(lintian.ExitCode, 0) << lintian.Output << lintian.Errors;
    EXPECT_FALSE(std::regex_search(lintian.Output, std::regex("^[EW]: ", std::regex::multiline))) << lintian.Output;

    // Unpacked anywhere, the stripped programs find their libraries and their prefix.
    std::string unpacked = folder + "/unpacked";
    ASSERT_EQ(RunProgram("/usr/bin/dpkg-deb", {"--extract", package, unpacked}).ExitCode, 0);
    ProgramResult installed = RunProgram(unpacked + "/usr/bin/tolvar-setup", {"install"});
    EXPECT_EQ(installed.ExitCode, 0) << installed.Errors;
    EXPECT_NE(installed.Output.find("SoftwarePath (32-bit view) = " + unpacked + "/usr/lib/tolvar\n"),
              std::string::npos)
        << installed.Output;

    // Each program on the path has its manual page, which man reads without a complaint, and
    // whose synopsis is the usage that the program's --help prints.
    for (const std::string program : kPrograms)
    {
        SCOPED_TRACE(program);
        std::string page = unpacked + "/usr/share/man/man1/" + program + ".1.gz";
        ASSERT_TRUE(std::filesystem::exists(page));
        ProgramResult read =
            RunProgram("/usr/bin/env", {"MANWIDTH=250", "LC_ALL=C.UTF-8", "/usr/bin/man", "--warnings", "-l", page});
        EXPECT_EQ(read.ExitCode, 0) << read.Errors;
        EXPECT_EQ(read.Errors, "");
        ProgramResult help = RunProgram(unpacked + "/usr/bin/" + program, {"--help"});
        EXPECT_EQ(help.ExitCode, 0) << help.Errors;
        EXPECT_NE(UsageWords(help.Output, program), "");
        EXPECT_EQ(SynopsisWords(read.Output, program), UsageWords(help.Output, program)) << read.Output;
    }
    // The service's unit: its own foreground run, ready when it says so, restarted on failure,
    // with the run folder as its runtime folder (the access group's, kept when it stops), kept
    // from what it does not need, with no setting that does nothing (the machine root below /var
    // is writable under ProtectSystem=full); and systemd reads it without a complaint (its
    // program, which systemd looks for, is the unpacked one here).
    std::string unit = Text(unpacked + "/usr/lib/systemd/system/tolvar-tesswatch.service");
    for (const char* line : {"\nType=notify\n", "\nExecStart=/usr/lib/tolvar/Tesswatch\n", "\nRestart=on-failure\n",
                             "\nGroup=audio\n", "\nRuntimeDirectory=tolvar\n", "\nRuntimeDirectoryMode=3750\n",
                             "\nRuntimeDirectoryPreserve=yes\n", "\nProtectSystem=full\n", "\nProtectHome=yes\n",
                             "\nPrivateTmp=yes\n", "\nNoNewPrivileges=yes\n", "\nWantedBy=multi-user.target\n"})
        EXPECT_NE(unit.find(line), std::string::npos) << line << " in\n" << unit;
    EXPECT_EQ(unit.find("ReadWritePaths="), std::string::npos) << unit;
    const std::string program = "/usr/lib/tolvar/Tesswatch";
    size_t at = unit.find("ExecStart=" + program);
    ASSERT_NE(at, std::string::npos);
    unit.replace(at + 10, program.size(), unpacked + program);
    const std::string here = folder + "/tolvar-tesswatch.service";
    std::ofstream(here) << unit;
    ProgramResult verified = RunProgram("/usr/bin/systemd-analyze", {"verify", here});
    EXPECT_EQ(verified.ExitCode, 0) << verified.Errors;
    EXPECT_EQ(verified.Errors, "");
}
}
