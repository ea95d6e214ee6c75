#pragma once

#include <fx.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>

#include "ScratchDirectory.h"

// A temporary HOME, so that the toolkit's registry store never touches the user's;
// removed when the test process ends.
inline void UseTemporaryHome()
{
    static const ScratchDirectory home;
    const std::string& path = home.Path();
    // Without the trailing '/', as a login sets it.
    ::setenv("HOME", path.substr(0, path.size() - 1).c_str(), 1);
}

// A toolkit application with an open display for one test, and a main window to hold
// the widgets under test. The toolkit allows one application at a time.
template <typename Application = FX::FXApp>
class ToolkitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseTemporaryHome();
        app = MakeApplication();
        static char name[] = "gui_tests";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        app->init(argc, argv);
        window = new FX::FXMainWindow(app.get(), "tests");
        app->create();
    }

    void TearDown() override { app.reset(); }

    virtual std::unique_ptr<Application> MakeApplication()
    {
        if constexpr (std::is_constructible_v<Application, const char*, const char*>)
            return std::make_unique<Application>("gui_tests", "FerrowriteTests");
        else
            return nullptr;
    }

    std::unique_ptr<Application> app;
    FX::FXMainWindow* window = nullptr; // the application deletes it
};
