#pragma once

#include "CEEPromType.h"

#include <cstdint>
#include <vector>

// Largest page the engine accepts: a program packet must fit one telegram.
inline constexpr int MaxEEPromPageSize = 16384;
// Largest memory the engine works on: a whole-memory read or a clear without chip erase
// holds all of it at once, and a catalogue entry may claim 4 GiB.
inline constexpr uint64_t MaxEEPromMemoryBytes = uint64_t{256} << 20;

// Every reason why a memory type can be neither stored in the catalogue nor used by the
// engine, in the order the device-definitions editor shows them; empty when it can be. The
// one check of a type: the editor makes it before it stores a type, every operation before
// anything is allocated or sent. numbersRead false leaves out what compares sizes, for a
// form whose numbers do not read yet. The texts are untranslated.
std::vector<const char*> EEPromTypeProblems(const CEEPromType& type, bool numbersRead = true);
// The first of them, or null.
const char* EEPromTypeProblem(const CEEPromType& type);
// The problem of a memory larger than MaxEEPromMemoryBytes.
extern const char* const EEPromTypeTooLarge;
