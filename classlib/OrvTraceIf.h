#pragma once

#include <sstream>

#include "COrvTrace.h"

// Composes and posts a text only when its level is on, so that a disabled
// level costs no formatting:
//   TraceIf(m_oTrace, TRACE_INFO, [&](std::ostream& text) { text << ...; });
template <typename Compose>
void TraceIf(COrvTrace& trace, int level, Compose&& compose)
{
    if (COrvTraceServer* server = trace.IsEnabled(level))
    {
        std::ostringstream text;
        compose(text);
        trace.Write(level, text, server);
    }
}
