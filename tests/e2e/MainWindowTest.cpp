// The real program without a batch word, driven by keystrokes and the pointer on a
// display of its own: the screenshot script opens a hex file with Ctrl-O, makes an
// optimised copy and quits with Ctrl-Q, which asks about the unsaved copy (Cancel, then
// Discard in English; Save in German); it fails when a window or a picture of the dump
// does not come, the saved copy differs from the image or the exit status is not 0.

#include <gtest/gtest.h>

#include <unistd.h>

#include "BatchE2ESupport.h"

using namespace e2e;

TEST(MainWindowTest, OpensAFileAsksAboutTheUnsavedCopyAndQuitsWith0InBothLanguages)
{
    ScratchDirectory scratch;
    // The script's time limits follow the build's slowdown.
    const ProcessResult result = e2e::Run({"/usr/bin/env", "SCREENSHOT_LIMIT=" + std::to_string(Scaled(20)),
                                           "/bin/bash", SCREENSHOTS_SCRIPT, scratch.Path(), FerrowritePath()},
                                          scratch.Path());
    EXPECT_EQ(result.status, 0) << result.err;
    for (const char* language : {"en", "de"})
        for (const char* picture : {"main-window-", "unsaved-"})
            EXPECT_EQ(0, ::access(scratch.File(picture + std::string(language) + ".png").c_str(), R_OK))
                << picture << language << "\n"
                << result.err;
    EXPECT_EQ(0, ::access(scratch.File("saved-de.hex").c_str(), R_OK)) << result.err;
}
