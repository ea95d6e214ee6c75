// Whether the batch window is mapped, on a display of the test's own (other tests map
// batch windows of the same title on the shared one).

#include "BatchE2ESupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <iostream>
#include <string>

using namespace e2e;
using ::testing::HasSubstr;

namespace
{
// $1 program, $2 gateway address, $3 scratch directory, $4 screenshot path or "", then
// extra options. A recorder logs every window made or mapped on the display; markers
// before and after the job show that it saw the whole job. The chip erase stays busy,
// so the window lives for the device time-out, long enough for the screenshot.
const char kScript[] = R"sh(
ferro=$1; addr=$2; dir=$3; shot=$4; shift 4
# Every wait ends by the clock, not by a count of tries that a loaded machine stretches,
# and all of them together stay well within the test's deadline for this script.
now() { date +%s; }
# Says what did not happen and ends everything the script started (its process group).
fail() { echo "$1"; trap '' TERM; kill -TERM 0; exit 1; }
rm -f "$dir/display" "$dir/events"
# A display that resets whenever its last client goes would refuse the recorder meanwhile.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" & x=$!
end=$(($(now) + 10 * slowdown))
while [ ! -s "$dir/display" ] && [ "$(now)" -lt $end ]; do sleep 0.05; done
if [ ! -s "$dir/display" ]; then
  cat "$dir/xvfb.log" >&2; fail "the own display did not start within $((10 * slowdown)) s"
fi
export DISPLAY=:$(cat "$dir/display")
stdbuf -oL xev -root -event substructure -event property > "$dir/events" 2>/dev/null & e=$!
# Sets a root property until the recorder has logged $1 property changes (at most 10 s,
# stretched by the slowdown).
mark() {
  end=$(($(now) + 10 * slowdown))
  while [ "$(now)" -lt $end ]; do
    xprop -root -f FERRO_TEST_MARK 8s -set FERRO_TEST_MARK "$1"
    sleep 0.05
    [ "$(grep -c '^PropertyNotify' "$dir/events")" -ge "$1" ] && return 0
  done
  return 1
}
recorder=ok
mark 1 || recorder=missing
rm -f "$dir/status"
("$ferro" clear -ipaddress "$addr" -eeprom M25P05 -devicetimeout 5000 "$@"; echo $? > "$dir/status") & f=$!
# The job ends after the device time-out; the screenshot is taken as soon as the window
# is seen mapped.
end=$(($(now) + 20 * slowdown))
while [ ! -s "$dir/status" ] && [ "$(now)" -lt $end ]; do
  if [ -n "$shot" ] && xwininfo -name 'Ferrowrite (Batch-Mode)' 2>/dev/null | grep -q IsViewable; then
    sleep 0.5; import -window root "$shot"; shot=
  fi
  sleep 0.05
done
[ -s "$dir/status" ] || fail "the job did not end within $((20 * slowdown)) s"
wait $f
status=$(cat "$dir/status")
mark 2 || recorder=missing
kill $e $x 2>/dev/null; wait $e $x 2>/dev/null
created=no; grep -q '^CreateNotify' "$dir/events" && created=yes
mapped=no; grep -q '^MapNotify' "$dir/events" && mapped=yes
echo "status=$status recorder=$recorder created=$created mapped=$mapped"
)sh";

ProcessResult RunOnOwnDisplay(const ScratchDirectory& scratch, const std::string& address, const std::string& shot,
                              const std::string& option)
{
    std::vector<std::string> argv = {"/bin/sh",        "-c",    WithSlowdown(kScript), "sh",
                                     FerrowritePath(), address, scratch.Path(),        shot};
    if (!option.empty())
        argv.push_back(option);
    return Run(argv, scratch.Path());
}
} // namespace

TEST(BatchWindowTest, ShownWithProgressUnlessNoWindow)
{
    ScratchDirectory scratch;
    GatewayProcess gateway("M25P05", scratch, 1e9);
    ASSERT_TRUE(gateway.IsRunning());

    char cwd[4096];
    const std::string shot = std::string(::getcwd(cwd, sizeof cwd) ? cwd : ".") + "/BatchWindowProgress.png";
    const ProcessResult shown = RunOnOwnDisplay(scratch, gateway.Address(), shot, "");
    EXPECT_THAT(shown.out, HasSubstr("status=164 recorder=ok created=yes mapped=yes")) << shown.err;
    EXPECT_EQ(0, ::access(shot.c_str(), R_OK));
    std::cout << "screenshot of the batch window: " << shot << std::endl;

    const ProcessResult hidden = RunOnOwnDisplay(scratch, gateway.Address(), "", "-nowindow");
    // The job never asked the display for anything: after its end the log holds no window.
    EXPECT_THAT(hidden.out, HasSubstr("status=164 recorder=ok created=no mapped=no")) << hidden.err;
}
