#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

// The floor for a request/confirmation protocol on this machine: blocking
// round trips over a loopback TCP connection with TCP_NODELAY on both ends.
// The client thread sends requestSize bytes and reads replySize bytes; an
// echo thread reads the whole request before it answers.
struct PingPongFigures
{
    long roundTrips = 0;
    double seconds = 0.0;

    double RoundTripsPerSecond() const { return seconds > 0.0 ? roundTrips / seconds : 0.0; }
    double MicrosecondsPerRoundTrip() const { return roundTrips > 0 ? seconds * 1e6 / roundTrips : 0.0; }
};

// Runs round trips for about duration after a short warm-up. Returns zero
// round trips when the loopback connection cannot be set up.
PingPongFigures MeasureLoopbackPingPong(size_t requestSize, size_t replySize, std::chrono::milliseconds duration);

// The same blocking round trips against a server on address and port: send
// request, read replySize bytes. Measures a server without its client
// library. Stops early, with the round trips so far, when the server fails;
// zero round trips when it cannot be reached.
PingPongFigures MeasureServerPingPong(const char* address, uint16_t port, const std::vector<char>& request,
                                      size_t replySize, std::chrono::milliseconds duration);
