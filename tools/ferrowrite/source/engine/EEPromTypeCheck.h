#pragma once

#include "CEEPromType.h"

#include <cstdint>

// Largest page the engine accepts: a program packet must fit one telegram.
inline constexpr int MaxEEPromPageSize = 16384;
// Largest memory the engine works on: a whole-memory read or a clear without chip erase
// holds all of it at once, and a catalogue entry may claim 4 GiB.
inline constexpr uint64_t MaxEEPromMemoryBytes = uint64_t{256} << 20;

// Why the engine cannot work with a memory type, or null when it can: the one check that
// every operation makes before anything is allocated or sent, that the device-definitions
// editor makes before it stores a type, and that the catalogue's callers ask. The text is
// untranslated.
const char* EEPromTypeProblem(const CEEPromType& type);
// The problem of a memory larger than MaxEEPromMemoryBytes.
extern const char* const EEPromTypeTooLarge;
