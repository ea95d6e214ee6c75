#pragma once
// Simulated memory parts by name (the names of the built-in memory types).

#include "SimDataFlash.h"
#include "SimMemoryPart.h"

#include <memory>
#include <string>
#include <vector>

// The part of that name, or null for an unknown name; the page mode matters
// only for DataFlash.
std::unique_ptr<SimMemoryPart> SimCreatePart(const std::string& name, SimPageMode mode = SimPageMode::Standard);

// Every name that SimCreatePart knows.
std::vector<std::string> SimPartNames();
