#pragma once
// Common ground of the simulated SPI memory parts: the memory array, the busy
// time after a program or erase, and the controls that tests use. Each family
// interprets whole transfers (one chip-select cycle) as its datasheet says.

#include "SimSpiTarget.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class SimMemoryPart : public SimSpiTarget
{
public:
    // Busy times are the datasheet times multiplied by this factor by default.
    static constexpr double kDefaultTimeScale = 0.001;

    std::vector<uint8_t> Transfer(const std::vector<uint8_t>& tx) final;

    const std::string& Name() const { return name_; }
    // Bytes of the memory array (for a DataFlash: pages x the current page size).
    size_t Size() const;

    std::vector<uint8_t> Contents() const;
    // Up to `count` bytes from `address`; fewer when the array ends first.
    std::vector<uint8_t> Peek(size_t address, size_t count) const;
    // Stores bytes at `address`, bypassing the command set; throws
    // std::out_of_range when they do not fit.
    void Preset(size_t address, const std::vector<uint8_t>& bytes);
    void Fill(uint8_t value);

    // Factor on every datasheet busy time; 0 = never busy. Negative values are
    // taken as 0.
    void SetTimeScale(double scale);
    double TimeScale() const;
    // A held part reports busy until released, whatever it was doing.
    void SetHeldBusy(bool held);
    bool IsBusy() const;

protected:
    SimMemoryPart(std::string name, size_t size);

    // One chip-select cycle, under the part's lock; `busy` tells whether a
    // program or erase was still running when chip select fell. The result
    // must hold exactly tx.size() bytes.
    virtual std::vector<uint8_t> Execute(const std::vector<uint8_t>& tx, bool busy) = 0;

    // Starts a busy period of the given datasheet time (scaled here).
    void StartBusy(double milliseconds);
    bool BusyLocked() const;

    // Helpers for the subclasses, called under the part's lock.
    std::vector<uint8_t>& Array() { return memory_; }
    // The `count` bytes of tx from `first` on as a big-endian number.
    static uint32_t BigEndianAt(const std::vector<uint8_t>& tx, size_t first, size_t count);
    // rx[from...] := the array from `address` on, wrapping at the array end.
    void ReadOut(std::vector<uint8_t>& rx, size_t from, size_t address) const;
    // Writes data into the page holding `address` as the page latch of a
    // serial part does: past the page end the data wrap to the page start and
    // the last byte sent for an offset wins. pageSize 0: no page, the data run
    // on and wrap at the array end. andProgram: flash cells only clear bits.
    void LatchWrite(size_t address, size_t pageSize, const uint8_t* data, size_t count, bool andProgram);

    mutable std::mutex mutex_;

private:
    using Clock = std::chrono::steady_clock;

    std::string name_;
    std::vector<uint8_t> memory_;
    double timeScale_ = kDefaultTimeScale;
    bool held_ = false;
    Clock::time_point busyUntil_{};
};
