#pragma once
// The command set that serial flash, serial EEPROM and FRAM share: write
// enable 06 sets the write-enable latch; 04 and every accepted write clear it;
// writes are ignored without it. Status 05 (repeated while chip select stays
// low): bit 0 busy, bit 1 the latch. While busy every other command is ignored.
// Read 03 runs on and wraps at the memory end. Write 02 goes through the page
// latch (see LatchWrite). One-byte commands run only when chip select rises
// right after them.

#include "SimMemoryPart.h"

#include <string>
#include <vector>

class SimLatchPart : public SimMemoryPart
{
public:
    bool WriteEnabled() const;

    struct Layout
    {
        size_t addressBytes;
        size_t pageSize;       // 0: writes are not confined to a page
        bool andProgram;       // flash: programming only clears bits
        bool opcodeAddressBit; // opcode bit 3 is address bit 8 (one address byte)
        double writeMs;        // typical program or write cycle time
    };

protected:
    SimLatchPart(const std::string& name, size_t size, const Layout& layout);

    std::vector<uint8_t> Execute(const std::vector<uint8_t>& tx, bool busy) final;

    // Commands beyond the shared set, run when the part is not busy; true when
    // the opcode was one of them.
    virtual bool ExecuteMore(const std::vector<uint8_t>& tx, std::vector<uint8_t>& rx);

    const Layout& GetLayout() const { return layout_; }
    bool writeEnabled_ = false;

private:
    const Layout layout_;
};
