/*
 * Writes a fontconfig configuration with one font folder and a cache folder of its own, then names
 * it in the environment, where fontconfig looks when it initialises.
 */
#include "tests/support/Gui/FixtureFonts.h"

#include "tests/support/BuildPaths.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace TestSupport::Gui
{
void UseFixtureFonts()
{
    std::string path = MachineRoot() + "/fonts.conf";
    std::ofstream config(path);
    config << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
           << "  <dir>" << SourcePath("tests/fixtures/fonts") << "</dir>\n"
           << "  <cachedir>" << MachineRoot() << "/fontconfig-cache</cachedir>\n"
           << "</fontconfig>\n";
    if (!config)
        ADD_FAILURE() << "cannot write " << path;
    // The 1 overwrites a value inherited from the environment.
    setenv("FONTCONFIG_FILE", path.c_str(), 1);
}
}
