#pragma once
// The signals that ask the program to stop: the command that starts it holds them back
// while it loads, and the program catches them. No other header, so that the command
// needs nothing but the C library.

#include <signal.h>

inline constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};
