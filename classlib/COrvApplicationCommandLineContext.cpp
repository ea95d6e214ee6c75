/*
 * Builds a command-line context whose declarations come from the application's Exchange; the base
 * constructor runs its own pass first, and this constructor's qualified Run then replaces it with
 * the application's.
 */
#include "COrvApplicationCommandLineContext.h"

#include "COrvBaseApplication.h"

COrvApplicationCommandLineContext::COrvApplicationCommandLineContext(COrvBaseApplication& application,
                                                                     COrvCommandLineOptions& options)
    : COrvCommandLineExchangeContext(options), m_pApplication(&application)
{
    COrvApplicationCommandLineContext::Run();
}

void COrvApplicationCommandLineContext::Run()
{
    RunDeclarationPass(
        [this]
        {
            if (m_pApplication != nullptr)
                m_pApplication->Exchange(*this);
        });
}
