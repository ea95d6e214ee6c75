#pragma once

class COrvExchangeContext;

// Anything whose options are declared once and exchanged in both directions.
class COrvOptionSet
{
public:
    COrvOptionSet() = default;
    virtual ~COrvOptionSet() = default;

    COrvOptionSet(const COrvOptionSet&) = delete;
    COrvOptionSet& operator=(const COrvOptionSet&) = delete;

    // save 1 stores the members, save 0 loads them.
    virtual bool Exchange(int save) = 0;
    // Runs the declarations against a context of the caller's.
    virtual void ExchangeWith(COrvExchangeContext&) {}
};
