// The real program's window over a catalogue it cannot take whole or cannot write, driven
// by real X input on a display of the test's own: the file is named at start, stays byte
// for byte as it was after the device-definitions editor has been changed and closed with
// the answer No, and the program ends by Quit or the window manager's close when the user
// chooses to end without it, and by every termination signal. Choosing to go on keeps the
// main window, however the user asked to quit.

#include "BatchE2ESupport.h"
#include "Utf16.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

using namespace e2e;
using namespace std::string_literals;
using ::testing::HasSubstr;

namespace
{
// $1 program, $2 its directory (HOME too), $3 "damaged" (a warning at start, and each save
// asks to write over the file: No) or "unwritable" (each save fails with a box), $4 how it
// ends: "quit" (Ctrl-Q, then Yes to ending without the catalogue), "close" (the window
// manager's close, answered No, then once more, answered Yes), "start" (SIGTERM in the
// warning at start), "question" (SIGTERM in the question to quit) or a signal name (in the
// main window), $5 the program that sends the window manager's close; the rest: the
// command that runs the program.
const char kArguments[] = "ferro=$1; dir=$2; kind=$3; ending=$4; wm_close=$5; shift 5";
const char kBody[] = R"sh(
# The visible window of that title, within 20 s (stretched by the slowdown).
box() {
  w=$(timeout $((20 * slowdown)) xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1)
  [ -n "$w" ] || fail "no window \"$1\" within $((20 * slowdown)) s"
  echo "$w"
}
# Clicks the tool bar's Device type list button until the editor shows; prints its id.
editor() {
  end=$(($(now) + 20 * slowdown))
  until e=$(xdotool search --onlyvisible --name '^Device type list$' | head -n 1) && [ -n "$e" ]; do
    [ "$(now)" -lt $end ] || fail "no window \"Device type list\" within $((20 * slowdown)) s"
    focus "$main"
    timeout $((2 * slowdown)) xdotool mousemove --window "$main" 532 44 click 1
    sleep "$slowdown"
  done
  echo "$e"
}
# Keys to the box of that title; waits until it has gone. Its first button, Yes or OK,
# has the focus.
no="Tab space"
answer() {
  w=$(box "$1"); focus "$w"; xdotool key $2
  end=$(($(now) + 20 * slowdown))
  while xdotool search --onlyvisible --name "^$1\$" | grep -qx "$w"; do
    [ "$(now)" -lt $end ] || fail "\"$1\" did not close"
    sleep 0.05
  done
}
# The save that a change asks for: No to writing over a damaged file, OK to a failure.
refused() {
  if [ "$kind" = damaged ]; then answer 'EEProm warning' "$no"; else answer File-Error Return; fi
}
HOME=$dir "$@" env --default-signal=INT "$ferro" 2>"$dir/stderr" & f=$!
if [ "$kind" = damaged ]; then
  if [ "$ending" = start ]; then box 'EEProm warning' >/dev/null; kill -TERM $f; else answer 'EEProm warning' Return; fi
fi
if [ "$ending" != start ]; then
  main=$(box Ferrowrite)
  # The tool bar's Device type list button; then New and Close.
  editor=$(editor)
  focus "$editor"
  xdotool key alt+n
  sleep 0.3
  xdotool key alt+c
  refused
  case $ending in
    close)
      "$wm_close" "$main" || fail "the window manager's close was not sent"
      refused
      answer 'EEProm warning' "$no"
      xdotool search --onlyvisible --name '^Ferrowrite$' | grep -qx "$main" ||
        fail "the main window went when the user chose to go on"
      # It answers: the editor opens again, and closes without a change.
      editor >/dev/null
      answer 'Device type list' alt+c
      "$wm_close" "$main" || fail "the window manager's close was not sent"
      refused
      answer 'EEProm warning' Return ;;
    quit|question)
      focus "$main"; xdotool key ctrl+q
      refused
      if [ "$ending" = quit ]; then answer 'EEProm warning' Return
      else box 'EEProm warning' >/dev/null; kill -TERM $f; fi ;;
    *) kill -s "$ending" $f ;;
  esac
fi
)sh";

constexpr const char* kRecord = "MINE,5,128,-1,-1,16,1,0,0,0,0,-1,-1,-1,-1,121";

struct WindowCase
{
    const char* name;
    std::string file;
    // Mode bits of the file, which is the ordinary user's: 0200 may be written, not read;
    // 0400 read, not written.
    mode_t mode;
    const char* kind;
    const char* ending;
    // What standard error names at start; null: nothing.
    const char* problem;
    // The program's folder is root's and holds no catalogue, as in a system install;
    // file and mode are not used.
    bool systemInstall = false;
};

const WindowCase kCases[] = {
    {"Utf16QuitsWithoutSaving", Utf16(std::string("[Device1]\r\nDevice1=") + kRecord + "\r\n"), 0600, "damaged", "quit",
     "No type record could be read from the file"},
    {"JunkEndsOnTerm",
     "\x7f"
     "ELF\x02\x01\x01\0\0\0=\xff\xfe\n\x01\x02"s,
     0600, "damaged", "TERM", "No type record could be read from the file"},
    {"RepeatedKeyEndsOnInt", std::string("[Device1]\nDevice1=") + kRecord + "\nDevice1=OTHER" + (kRecord + 4) + "\n",
     0600, "damaged", "INT", "Device1 is given more than once in section [Device1]"},
    {"WriteOnlyEndsOnHup", std::string("[Device1]\nDevice1=") + kRecord + "\n", 0200, "damaged", "HUP",
     "The file cannot be read: Permission denied."},
    {"DamagedEndsOnTermAtStart", Utf16("[Device1]"), 0600, "damaged", "start",
     "No type record could be read from the file"},
    {"DamagedEndsOnTermInTheQuestionToQuit", "junk\n", 0600, "damaged", "question",
     "The line \"junk\" yields no record."},
    {"ReadOnlyQuitsWithoutSaving", std::string("[Device1]\nDevice1=") + kRecord + "\n", 0400, "unwritable", "quit",
     nullptr},
    {"ReadOnlyEndsOnTermInTheQuestionToQuit", std::string("[Device1]\nDevice1=") + kRecord + "\n", 0400, "unwritable",
     "question", nullptr},
    {"ReadOnlyStaysOnTheWindowManagersCloseAnsweredNo", std::string("[Device1]\nDevice1=") + kRecord + "\n", 0400,
     "unwritable", "close", nullptr},
    {"DamagedStaysOnTheWindowManagersCloseAnsweredNo", "junk\n", 0600, "damaged", "close",
     "The line \"junk\" yields no record."},
    {"SystemInstallQuitsWithoutSaving", "", 0, "unwritable", "quit", nullptr, true},
};

void PrintTo(const WindowCase& c, std::ostream* out)
{
    *out << c.name;
}

class CatalogueWindowTest : public ::testing::TestWithParam<WindowCase>
{
};

TEST_P(CatalogueWindowTest, TheFileStaysAndTheProgramEnds)
{
    const WindowCase& c = GetParam();
    ScratchDirectory scratch;
    // Root may read and write every file: the program runs as an ordinary user, who owns
    // its directory and the catalogue, or, in a system install, neither.
    const std::string folder = c.systemInstall ? scratch.File("lib/ferrowrite/") : scratch.Path();
    const std::string program = CopyProgramInto(folder);
    const std::string path = folder + "Ferrowrite.ini";
    ::chown(scratch.Path().c_str(), kOrdinaryUser, kOrdinaryUser);
    if (!c.systemInstall)
    {
        WriteFile(path, c.file);
        ::chown(path.c_str(), kOrdinaryUser, kOrdinaryUser);
        ::chmod(path.c_str(), c.mode);
    }

    std::vector<std::string> argv = {"/bin/sh", "-c",     OwnDisplayScript(kArguments, kBody),
                                     "sh",      program,  scratch.Path(),
                                     c.kind,    c.ending, WM_CLOSE_EXE};
    for (const std::string& word : AsOrdinaryUser({}))
        argv.push_back(word);
    const ProcessResult result = e2e::Run(argv, scratch.Path());
    const std::string err = ReadFile(scratch.File("stderr"));
    EXPECT_THAT(result.out, HasSubstr("status=0")) << result.out << result.err << err;
    if (c.problem != nullptr)
    {
        EXPECT_THAT(err, HasSubstr("Ferrowrite: warning: The device definitions file <" + path + "> is damaged."));
        EXPECT_THAT(err, HasSubstr(c.problem));
    }
    // At start nothing has changed yet.
    const bool changed = std::string(c.ending) != "start";
    EXPECT_EQ(changed, err.find("Ferrowrite: warning: The changes to the device definitions were not saved.\n") !=
                           std::string::npos)
        << err;
    if (c.systemInstall)
    {
        EXPECT_FALSE(std::filesystem::exists(path));
        return;
    }
    ::chmod(path.c_str(), 0600);
    EXPECT_EQ(c.file, ReadFile(path)) << "byte for byte as it was";
}

INSTANTIATE_TEST_SUITE_P(Catalogues, CatalogueWindowTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<WindowCase>& info) { return info.param.name; });
} // namespace
