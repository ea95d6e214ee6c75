/*
 * Decodes each chip-select transfer of the shared latch command set. Execute answers status first,
 * passes non-busy transfers to ExecuteMore, and only when that declines does it split opcode and
 * address by the layout, then reads through ReadOut or writes through LatchWrite followed by
 * StartBusy.
 */
#include "SimLatchPart.h"

#include <algorithm>

namespace
{

constexpr uint8_t kWriteEnable = 0x06;
constexpr uint8_t kWriteDisable = 0x04;
constexpr uint8_t kReadStatus = 0x05;
constexpr uint8_t kRead = 0x03;
constexpr uint8_t kWrite = 0x02;
constexpr uint8_t kAddressBit8 = 0x08;

} // namespace

SimLatchPart::SimLatchPart(const std::string& name, size_t size, const Layout& layout)
    : SimMemoryPart(name, size), layout_(layout)
{
}

bool SimLatchPart::WriteEnabled() const
{
    std::lock_guard lock(mutex_);
    return writeEnabled_;
}

bool SimLatchPart::ExecuteMore(const std::vector<uint8_t>&, std::vector<uint8_t>&)
{
    return false;
}

std::vector<uint8_t> SimLatchPart::Execute(const std::vector<uint8_t>& tx, bool busy)
{
    std::vector<uint8_t> rx(tx.size(), 0xFF);
    if (tx.empty())
    {
        return rx;
    }
    if (tx[0] == kReadStatus)
    {
        // Busy with the latch set gives 0x03, repeated in every byte after the opcode.
        const auto status = static_cast<uint8_t>((busy ? 0x01 : 0x00) | (writeEnabled_ ? 0x02 : 0x00));
        std::fill(rx.begin() + 1, rx.end(), status);
        return rx;
    }
    // A busy part ignores the command, so rx stays all 0xFF.
    if (busy || ExecuteMore(tx, rx))
    {
        return rx;
    }
    const size_t size = tx.size();
    const size_t header = 1 + layout_.addressBytes;
    // Example with opcodeAddressBit and one address byte: tx {0x0B, 0x10} gives opcode 0x03 (read)
    // and address 0x110.
    const bool highBit = layout_.opcodeAddressBit && (tx[0] & kAddressBit8) != 0;
    const uint8_t opcode = layout_.opcodeAddressBit ? static_cast<uint8_t>(tx[0] & ~kAddressBit8) : tx[0];
    const size_t address = (highBit ? 0x100 : 0) | BigEndianAt(tx, 1, layout_.addressBytes);
    // Enable and disable compare the raw first byte and need a one-byte transfer.
    if (tx[0] == kWriteEnable && size == 1)
    {
        writeEnabled_ = true;
    }
    else if (tx[0] == kWriteDisable && size == 1)
    {
        writeEnabled_ = false;
    }
    else if (opcode == kRead && size >= header)
    {
        ReadOut(rx, header, address);
    }
    else if (opcode == kWrite && size > header && writeEnabled_)
    {
        LatchWrite(address, layout_.pageSize, tx.data() + header, size - header, layout_.andProgram);
        // An accepted write clears the latch and starts the busy period of writeMs.
        writeEnabled_ = false;
        StartBusy(layout_.writeMs);
    }
    return rx;
}
