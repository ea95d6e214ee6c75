/*
 * Holds the memory array and the busy deadline behind mutex_. Transfer takes the lock, runs the
 * family's Execute with the current busy state, and pads or cuts the answer to tx.size() with
 * 0xFF. The other public methods are lock-guarded views and test controls. StartBusy, BigEndianAt,
 * ReadOut and LatchWrite are helpers that Execute runs under the same lock.
 */
#include "SimMemoryPart.h"

#include <algorithm>
#include <stdexcept>

// A new array starts erased, every byte 0xFF.
SimMemoryPart::SimMemoryPart(std::string name, size_t size) : name_(std::move(name)), memory_(size, 0xFF) {}

std::vector<uint8_t> SimMemoryPart::Transfer(const std::vector<uint8_t>& tx)
{
    std::lock_guard lock(mutex_);
    std::vector<uint8_t> rx = Execute(tx, BusyLocked());
    // Enforces the length rule of Execute even when a subclass returns too few or too many bytes.
    rx.resize(tx.size(), 0xFF);
    return rx;
}

size_t SimMemoryPart::Size() const
{
    std::lock_guard lock(mutex_);
    return memory_.size();
}

std::vector<uint8_t> SimMemoryPart::Contents() const
{
    std::lock_guard lock(mutex_);
    return memory_;
}

std::vector<uint8_t> SimMemoryPart::Peek(size_t address, size_t count) const
{
    std::lock_guard lock(mutex_);
    if (address >= memory_.size())
    {
        return {};
    }
    // Example: size 16, address 10, count 16 gives 6 bytes.
    const size_t n = std::min(count, memory_.size() - address);
    const auto first = memory_.begin() + static_cast<std::ptrdiff_t>(address);
    return {first, first + static_cast<std::ptrdiff_t>(n)};
}

void SimMemoryPart::Preset(size_t address, const std::vector<uint8_t>& bytes)
{
    std::lock_guard lock(mutex_);
    // Ordered so that memory_.size() - address is only computed when it cannot underflow.
    if (address > memory_.size() || bytes.size() > memory_.size() - address)
    {
        throw std::out_of_range("preset beyond the end of " + name_);
    }
    std::copy(bytes.begin(), bytes.end(), memory_.begin() + static_cast<std::ptrdiff_t>(address));
}

void SimMemoryPart::Fill(uint8_t value)
{
    std::lock_guard lock(mutex_);
    std::fill(memory_.begin(), memory_.end(), value);
}

void SimMemoryPart::SetTimeScale(double scale)
{
    std::lock_guard lock(mutex_);
    // With 0, StartBusy never sets a deadline, so the part is never busy unless held.
    timeScale_ = scale > 0 ? scale : 0;
}

double SimMemoryPart::TimeScale() const
{
    std::lock_guard lock(mutex_);
    return timeScale_;
}

void SimMemoryPart::SetHeldBusy(bool held)
{
    std::lock_guard lock(mutex_);
    held_ = held;
}

bool SimMemoryPart::IsBusy() const
{
    std::lock_guard lock(mutex_);
    return BusyLocked();
}

void SimMemoryPart::StartBusy(double milliseconds)
{
    // Example: 5 ms datasheet time times the default 0.001 gives 5 µs.
    const double scaled = milliseconds * timeScale_;
    // A zero result leaves busyUntil_ unchanged, so a running busy period still holds.
    if (scaled > 0)
    {
        busyUntil_ = Clock::now() +
                     std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(scaled));
    }
}

bool SimMemoryPart::BusyLocked() const
{
    return held_ || Clock::now() < busyUntil_;
}

uint32_t SimMemoryPart::BigEndianAt(const std::vector<uint8_t>& tx, size_t first, size_t count)
{
    uint32_t value = 0;
    // Stops at the end of tx: for tx {0x03, 0x12} and count 2 the value is 0x12.
    for (size_t i = first; i < first + count && i < tx.size(); ++i)
    {
        value = (value << 8) | tx[i];
    }
    return value;
}

void SimMemoryPart::ReadOut(std::vector<uint8_t>& rx, size_t from, size_t address) const
{
    if (memory_.empty())
    {
        return;
    }
    // Whole runs up to the array end, then on from its start.
    size_t position = address % memory_.size();
    // Example: array 8, address 6, rx of 6 bytes from 1: the first run copies cells 6 and 7, the
    // second copies cells 0 to 2.
    for (size_t i = from; i < rx.size(); position = 0)
    {
        const size_t count = std::min(rx.size() - i, memory_.size() - position);
        std::copy_n(memory_.begin() + static_cast<std::ptrdiff_t>(position), count,
                    rx.begin() + static_cast<std::ptrdiff_t>(i));
        i += count;
    }
}

void SimMemoryPart::LatchWrite(size_t address, size_t pageSize, const uint8_t* data, size_t count, bool andProgram)
{
    if (memory_.empty())
    {
        return;
    }
    const size_t limit = pageSize == 0 ? memory_.size() : pageSize;
    const size_t base = (address % memory_.size()) / limit * limit;
    // The latch holds at most one page: only the last `limit` bytes sent survive.
    const size_t skipped = count > limit ? count - limit : 0;
    // Example: page 16, address 0x23, count 20: base 0x20, skipped 4, offset 7; bytes 4 to 12 land
    // at offsets 7 to 15, and bytes 13 to 19 at offsets 0 to 6.
    size_t offset = (address % memory_.size() - base + skipped) % limit;
    // Whole runs up to the latch end, then on from its start.
    for (size_t i = skipped; i < count; offset = 0)
    {
        const size_t run = std::min(count - i, limit - offset);
        uint8_t* cells = memory_.data() + base + offset;
        if (andProgram)
        {
            for (size_t k = 0; k < run; ++k)
            {
                // AND programming only clears bits: 0xF0 written over 0x3C leaves 0x30.
                cells[k] &= data[i + k];
            }
        }
        else
        {
            std::copy_n(data + i, run, cells);
        }
        i += run;
    }
}
