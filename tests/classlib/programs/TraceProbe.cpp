// A minimal application for the tests of the trace server's program-directory
// set-up: the tests copy it beside a "Trace.ini" of their own and run it.
#include "COrvBaseApplication.h"

namespace
{
class CTraceProbe : public COrvBaseApplication
{
protected:
    int Run() override
    {
        if (COrvTraceServer* poServer = GetGlobalTrace().IsEnabled(TRACE_ERROR))
        {
            std::ostringstream oText;
            oText << "probe";
            GetGlobalTrace().Write(TRACE_ERROR, oText, poServer);
        }
        return 0;
    }
};
} // namespace

int main(int argc, char** argv)
{
    CTraceProbe oApplication;
    // Execute answers ExitInstance's 1, which is no failure here.
    oApplication.Execute(argc, argv);
    return 0;
}
