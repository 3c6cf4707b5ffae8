#pragma once
// A fixed set of fonts for tests that measure or draw text: fontconfig then sees only the
// fonts of tests/fixtures/fonts (DejaVu Sans), so metrics never depend on what a machine has
// installed.
namespace TestSupport::Gui
{
// Call before the process's first use of fontconfig. Writes a configuration into the test's
// machine root and points FONTCONFIG_FILE at it.
void UseFixtureFonts();
}
