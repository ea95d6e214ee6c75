// The real program without a batch word, driven by keystrokes on a display of
// its own: the screenshot script opens a hex file with Ctrl-O and quits with
// Ctrl-Q, and fails when a window does not come or the exit status is not 0.

#include <gtest/gtest.h>

#include <unistd.h>

#include "BatchE2ESupport.h"

using namespace e2e;

TEST(MainWindowTest, OpensAFileFromTheKeyboardAndQuitsWith0InBothLanguages)
{
    ScratchDirectory scratch;
    const ProcessResult result =
        e2e::Run({"/bin/bash", SCREENSHOTS_SCRIPT, scratch.Path(), FerrowritePath()}, scratch.Path());
    EXPECT_EQ(result.status, 0) << result.err;
    for (const char* language : {"en", "de"})
        EXPECT_EQ(0, ::access(scratch.File(std::string("main-window-") + language + ".png").c_str(), R_OK))
            << language << "\n"
            << result.err;
}
