#pragma once

#include "COrvCommandLineExchangeContext.h"

class COrvBaseApplication;

// Command-line context whose declarations are those of an application's
// Exchange rather than those of the options object.
class COrvApplicationCommandLineContext : public COrvCommandLineExchangeContext
{
public:
    // Without options and without application.
    COrvApplicationCommandLineContext() = default;
    // Runs the declaration pass over application.Exchange.
    COrvApplicationCommandLineContext(COrvBaseApplication& application, COrvCommandLineOptions& options);
    ~COrvApplicationCommandLineContext() override = default;

    void Run() override;

private:
    COrvBaseApplication* m_pApplication = nullptr;
};
