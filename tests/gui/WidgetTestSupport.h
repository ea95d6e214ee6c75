#pragma once

#include <fx.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>

// A temporary HOME, so that the toolkit's registry store never touches the user's;
// removed when the test process ends.
inline void UseTemporaryHome()
{
  struct TemporaryHome
  {
    TemporaryHome()
    {
      char pattern[] = "/tmp/ferrowrite-gui-XXXXXX";
      if (::mkdtemp(pattern))
        path = pattern;
    }
    ~TemporaryHome()
    {
      std::error_code ignored;
      if (!path.empty())
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
  };
  static const TemporaryHome home;
  if (!home.path.empty())
    ::setenv("HOME", home.path.c_str(), 1);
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
