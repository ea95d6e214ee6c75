#include "ProgrammerJob.h"

#include "CEEPromType.h"

bool ProgrammerJob::ReadsWholeMemory(const CEEPromType& type) const
{
    return readStart == 0 && readEnd == type.GetSize() - 1;
}

EraseMode ConfigureProgrammer(CHexProgrammer& programmer, ProgrammerMode mode, const ProgrammerJob& job,
                              const CEEPromType& type)
{
    programmer.SetConnection(job.address.c_str(), job.port);
    programmer.SetSpiParameters(job.baudRate, job.signalLevel, job.voltage, job.clockMode, job.eraseType);
    programmer.SetStepTimeout(job.stepTimeoutMs);
    if (mode == PROGRAMMER_MODE_READ && job.ReadsWholeMemory(type))
        programmer.SetWholeMemory();
    programmer.SetFillValue(job.fillValue);
    return programmer.SetDevice(type);
}
