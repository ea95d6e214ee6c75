#pragma once

#include "CEEPromType.h"

#include <vector>

class CEEPromTypes;

// The 33 memory types the program knows without a catalogue file, in table order.
const std::vector<CEEPromType>& BuiltinEEPromTypes();

// Enters every built-in type into an empty catalogue; a catalogue that holds any type
// (from its file or the user) is left alone. Returns whether it filled.
bool FillBuiltinEEPromTypes(CEEPromTypes& types);
