#pragma once

#include <string>
#include <vector>

#include "COrvOptionSet.h"

// The process arguments, argv[0] (the program path) first. A derived class
// declares its options in DoExchange; Exchange runs the declaration pass and
// then the read pass over them.
class COrvCommandLineOptions : public COrvOptionSet
{
public:
    COrvCommandLineOptions() = default;
    COrvCommandLineOptions(int argc, char** argv);
    ~COrvCommandLineOptions() override = default;

    // save is not used: the command line is only read. Returns true.
    bool Exchange(int save) override;
    void ExchangeWith(COrvExchangeContext& context) override;
    virtual void DoExchange(COrvExchangeContext& context);

    // Replaces the list by argv[0] to argv[argc - 1]; a null argv, a count
    // below 1 or a null entry ends the list early.
    void SetArguments(int argc, char** argv);
    const std::vector<std::string>& GetArguments() const { return m_oArguments; }

private:
    std::vector<std::string> m_oArguments;
};
