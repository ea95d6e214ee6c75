/*
 * Holds the process arguments and runs a derived class's option declarations over them in two
 * passes through the same DoExchange.
 */
#include "COrvCommandLineOptions.h"

#include "COrvCommandLineExchangeContext.h"

COrvCommandLineOptions::COrvCommandLineOptions(int argc, char** argv)
{
    SetArguments(argc, argv);
}

bool COrvCommandLineOptions::Exchange(int)
{
    // Construction already runs the declaration pass and leaves the context reading, so the
    // DoExchange call below is the read pass.
    COrvCommandLineExchangeContext context(*this);
    DoExchange(context);
    return true;
}

void COrvCommandLineOptions::ExchangeWith(COrvExchangeContext& context)
{
    DoExchange(context);
}

void COrvCommandLineOptions::DoExchange(COrvExchangeContext&) {}

void COrvCommandLineOptions::SetArguments(int argc, char** argv)
{
    m_oArguments.clear();
    for (int i = 0; argv != nullptr && i < argc && argv[i] != nullptr; ++i)
        m_oArguments.emplace_back(argv[i]);
}
