// Save As in the real program's main window, driven by keystrokes on a display of the
// test's own: a save that waits for a reader of a named pipe leaves the program to a
// signal as everywhere else, and a file-size limit fails the save with a box instead of
// ending the program.

#include "BatchE2ESupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "TestDeadline.h"

using namespace e2e;
using ::testing::HasSubstr;

namespace
{
// $1 program, $2 its directory (HOME too), $3 the image to open, $4 the path to save it
// to, $5 "term" to end the waiting save by SIGTERM, "limit" to save under a file-size
// limit that the image passes.
const char kArguments[] = "ferro=$1; dir=$2; image=$3; target=$4; ending=$5";
const char kBody[] = R"sh(
alive() { s=$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null) && [ "$s" != Z ]; }
# The top-level window of this title once it shows, or nothing within the limit.
await() { timeout $((20 * slowdown)) xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1; }
# Presses key in the main window until the dialog of that title shows (a key pressed
# before the window took it is lost), types text into its file name field and accepts.
through_dialog() {
  end=$(($(now) + 20 * slowdown))
  until dialog=$(xdotool search --onlyvisible --name "^$2\$" | head -n 1) && [ -n "$dialog" ]; do
    [ "$(now)" -lt $end ] || fail "no dialog \"$2\" within $((20 * slowdown)) s"
    xdotool windowfocus --sync "$main" key "$1"
    sleep 0.5
  done
  # The dialog is 500 x 300 with the file name field in its second row from the bottom.
  xdotool windowfocus --sync "$dialog" mousemove --window "$dialog" 240 253 click 1 type --delay 2 "$3"
  xdotool key Return
  while xdotool search --onlyvisible --name "^$2\$" >/dev/null; do
    [ "$(now)" -lt $end ] || fail "the dialog \"$2\" stayed"
    sleep 0.05
  done
}
[ "$ending" = limit ] && ulimit -f 20
HOME=$dir "$ferro" & f=$!
main=$(await Ferrowrite)
[ -n "$main" ] || fail "no main window within $((20 * slowdown)) s"
through_dialog ctrl+o "Open/load hex data file" "$image"
through_dialog ctrl+s "Save hex data as" "$target"
if [ "$ending" = term ]; then
  box=$(await "Saving hex data")
  [ -n "$box" ] || fail "no box of the waiting save within $((20 * slowdown)) s"
  alive $f || fail "the program ended while the save waited"
  start=$(date +%s%N)
  kill -TERM $f
  while alive $f && [ $(($(date +%s%N) - start)) -lt $((20 * slowdown * 1000000000)) ]; do sleep 0.01; done
  echo "ended after $((($(date +%s%N) - start) / 1000000)) ms"
else
  box=$(await File-Error)
  [ -n "$box" ] || fail "no error box within $((20 * slowdown)) s"
  alive $f || fail "the program ended with the error box"
  xdotool windowfocus --sync "$box" key Return
  while xdotool search --onlyvisible --name '^File-Error$' >/dev/null; do sleep 0.05; done
  xdotool windowfocus --sync "$main" key ctrl+q
fi
)sh";

class MainWindowSaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 64 KiB as Intel HEX: more than 20 KiB.
        const std::vector<uint8_t> bytes = Pattern(64 * 1024, 3);
        image = scratch.Write("image.hex", IntelHex(ToByteMap(0, bytes)));
    }

    ProcessResult Run(const std::string& target, const char* ending)
    {
        return e2e::Run({"/bin/sh", "-c", OwnDisplayScript(kArguments, kBody), "sh", FerrowritePath(), scratch.Path(),
                         image, target, ending},
                        scratch.Path());
    }

    // The names in the scratch directory, but those of the display and the settings.
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(scratch.Path()))
            names.insert(entry.path().filename().string());
        for (const char* own : {".foxrc", "display", "xvfb.log"})
            names.erase(own);
        return names;
    }

    ScratchDirectory scratch;
    std::string image;
};

// SIGTERM while Save As waits for a reader of a named pipe ends the program within a
// second, as Quit ends it; the pipe stays a pipe.
TEST_F(MainWindowSaveTest, TerminationWhileTheSaveWaitsForAReaderEndsTheProgramAtOnce)
{
    const std::string fifo = scratch.File("fifo");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const ProcessResult result = Run(fifo, "term");
    EXPECT_THAT(result.out, HasSubstr("status=0")) << result.out << result.err;
    const size_t at = result.out.find("ended after ");
    ASSERT_NE(std::string::npos, at) << result.out;
    EXPECT_LE(std::stoi(result.out.substr(at + 12)), Scaled(1000)) << result.out;
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_EQ((std::set<std::string>{"fifo", "image.hex"}), Names());
}

// A save that passes the file-size limit fails with the box that names the limit; the
// program goes on, quits with 0, and leaves no file behind.
TEST_F(MainWindowSaveTest, AFileSizeLimitFailsTheSaveWithABox)
{
    const ProcessResult result = Run(scratch.File("out.hex"), "limit");
    EXPECT_THAT(result.out, HasSubstr("status=0")) << result.out << result.err;
    EXPECT_EQ((std::set<std::string>{"image.hex"}), Names());
}
} // namespace
