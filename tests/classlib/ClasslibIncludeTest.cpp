// The socket layer traces, so the trace object and the trace server must not
// reach it: the monitor service, which is made of sockets, sits above them and
// is added to the server as one of its outputs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace
{
// The classes each class of the class library includes, its header and its
// source taken together.
std::map<std::string, std::set<std::string>> IncludeGraph()
{
    std::map<std::string, std::set<std::string>> graph;
    const std::string directive = "#include \"";
    for (const auto& entry : std::filesystem::directory_iterator(CLASSLIB_SOURCE_DIR))
    {
        const std::string from = entry.path().stem().string();
        std::ifstream source(entry.path());
        std::string line;
        while (std::getline(source, line))
        {
            const std::size_t end = line.find(".h\"", directive.size());
            if (line.rfind(directive, 0) == 0 && end != std::string::npos)
            {
                graph[from].insert(line.substr(directive.size(), end - directive.size()));
            }
        }
    }
    return graph;
}

std::set<std::string> Reachable(const std::map<std::string, std::set<std::string>>& graph, const std::string& from)
{
    std::set<std::string> reached;
    std::set<std::string> next{from};
    while (!next.empty())
    {
        const std::string name = *next.begin();
        next.erase(next.begin());
        const auto it = graph.find(name);
        for (const std::string& to : it != graph.end() ? it->second : std::set<std::string>())
        {
            if (reached.insert(to).second)
            {
                next.insert(to);
            }
        }
    }
    return reached;
}
} // namespace

TEST(ClasslibIncludeTest, TraceObjectAndServerDoNotReachTheSocketLayer)
{
    const auto graph = IncludeGraph();
    ASSERT_TRUE(Reachable(graph, "COrvTCPIPBase").count("COrvTrace")) << "the socket layer no longer traces";
    for (const char* below : {"COrvTrace", "COrvTraceServer", "COrvFileTraceServer", "COrvTraceMessage"})
    {
        for (const std::string& name : Reachable(graph, below))
        {
            EXPECT_NE(name.rfind("COrvTCPIP", 0), 0u) << below << " reaches " << name;
            EXPECT_NE(name.rfind("COrvTraceMonitor", 0), 0u) << below << " reaches " << name;
            EXPECT_NE(name, "COrvTraceServerContainer") << below << " reaches it";
        }
    }
}
