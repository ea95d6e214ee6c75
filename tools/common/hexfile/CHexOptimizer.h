#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CHexfile;

// The smaller copies of an image that the optimise command builds: runs of one
// byte value or one address range cut out of the blocks. The source is only
// read; each copy is a new image of new blocks, with its min and max address
// taken from them.
class CHexOptimizer
{
public:
    // Cuts every run of at least minLength bytes equal to value out of each block;
    // a run ends with its block. A value above 0xFF matches no byte, and a
    // minLength of 0 cuts nothing.
    static std::unique_ptr<CHexfile> CutValue(const CHexfile& source, uint32_t value, uint32_t minLength);
    // Cuts the addresses from start to end, both included, out of every block.
    static std::unique_ptr<CHexfile> CutRange(const CHexfile& source, uint32_t start, uint32_t end);
    // The name of a copy: the translated "Optimized" before the last '.' of name
    // (image.hex gives imageOptimized.hex), or after the name when it has no '.'.
    static std::string OptimizedName(const std::string& name);
};
