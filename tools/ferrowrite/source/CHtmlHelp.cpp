#include "CHtmlHelp.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <utility>

extern char** environ;

namespace
{

constexpr const char* kViewer = "xchm";
// A viewer that cannot read its file or open its window gives up at once;
// one still running after this long shows the help.
constexpr auto kStartup = std::chrono::seconds(1);
// How long closed viewers may take to end on SIGTERM before they are killed.
constexpr auto kCloseGrace = std::chrono::seconds(2);

std::atomic<int> s_iInstances{0};

// A posix_spawn file-actions or attributes object, destroyed with its scope.
template <typename T, int (*Init)(T*), int (*Destroy)(T*)>
struct SpawnObject
{
    T value;
    SpawnObject() { Init(&value); }
    ~SpawnObject() { Destroy(&value); }
    SpawnObject(const SpawnObject&) = delete;
    SpawnObject& operator=(const SpawnObject&) = delete;
};
using SpawnActions =
    SpawnObject<posix_spawn_file_actions_t, posix_spawn_file_actions_init, posix_spawn_file_actions_destroy>;
using SpawnAttributes = SpawnObject<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

// The viewer gets none of the program's descriptors (a gateway connection must
// close when the program closes it), none of its blocked or ignored signals, and
// no terminal output: its toolkit's chatter would mix with the batch mode's lines.
pid_t SpawnViewer(std::string argument)
{
    SpawnActions files;
    posix_spawn_file_actions_addopen(&files.value, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files.value, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&files.value, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&files.value, STDERR_FILENO + 1);
    SpawnAttributes spawn;
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&spawn.value, &signals);
    for (int number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGXFSZ})
        sigaddset(&signals, number);
    posix_spawnattr_setsigdefault(&spawn.value, &signals);
    posix_spawnattr_setflags(&spawn.value, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string viewer = kViewer;
    char* argv[] = {viewer.data(), argument.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, kViewer, &files.value, &spawn.value, argv, environ) != 0)
        return -1;
    return pid;
}

// The viewers the wrappers started. Each has a thread of its own that waits for
// its end and reaps it, so no viewer stays a zombie and nothing relies on a
// SIGCHLD handler. The thread reaps only under the lock, after marking the
// viewer ended, so a signal never reaches another process that reuses the pid
// (unless SIGCHLD is ignored: then the system reaps at once).
class ViewerSet
{
public:
    ViewerSet() = default;
    ~ViewerSet() { CloseAll(); }
    ViewerSet(const ViewerSet&) = delete;
    ViewerSet& operator=(const ViewerSet&) = delete;

    // False when the viewer cannot start or ends with a failure within kStartup.
    bool Start(std::string argument)
    {
        JoinEnded();
        const pid_t pid = SpawnViewer(std::move(argument));
        if (pid <= 0)
            return false;
        std::unique_lock lock(m_oMutex);
        Viewer& viewer = m_oViewers.emplace_back(pid);
        viewer.waiter = std::thread(&ViewerSet::Await, this, std::ref(viewer));
        if (!m_oEnded.wait_for(lock, kStartup, [&viewer] { return viewer.ended; }))
            return true;
        return !viewer.failed;
    }

    // Ends every running viewer and waits for all of them.
    void CloseAll()
    {
        std::list<Viewer> closed;
        {
            std::unique_lock lock(m_oMutex);
            SignalRunning(SIGTERM);
            if (!m_oEnded.wait_for(lock, kCloseGrace, [this] { return AllEnded(); }))
                SignalRunning(SIGKILL);
            closed.swap(m_oViewers);
        }
        for (Viewer& viewer : closed)
            viewer.waiter.join();
    }

private:
    struct Viewer
    {
        explicit Viewer(pid_t id) : pid(id) {}
        const pid_t pid;
        bool ended = false;
        bool failed = false;
        std::thread waiter;
    };

    void Await(Viewer& viewer)
    {
        siginfo_t info{};
        int waited = 0;
        // WNOWAIT leaves the child unreaped, so its pid stays ours until marked.
        while ((waited = ::waitid(P_PID, static_cast<id_t>(viewer.pid), &info, WEXITED | WNOWAIT)) != 0 &&
               errno == EINTR)
        {
        }
        {
            const std::lock_guard lock(m_oMutex);
            int status = 0;
            // With SIGCHLD ignored the system has reaped it already and its
            // status is lost (ECHILD): an unknown end counts as a failure.
            viewer.failed = waited != 0 || ::waitpid(viewer.pid, &status, WNOHANG) != viewer.pid ||
                            !WIFEXITED(status) || WEXITSTATUS(status) != 0;
            viewer.ended = true;
        }
        m_oEnded.notify_all();
    }

    // Joins the threads of viewers that have ended on their own.
    void JoinEnded()
    {
        std::list<Viewer> ended;
        {
            const std::lock_guard lock(m_oMutex);
            for (auto it = m_oViewers.begin(); it != m_oViewers.end();)
                if (it->ended)
                    ended.splice(ended.end(), m_oViewers, it++);
                else
                    ++it;
        }
        for (Viewer& viewer : ended)
            viewer.waiter.join();
    }

    // Under the lock.
    void SignalRunning(int number)
    {
        for (const Viewer& viewer : m_oViewers)
            if (!viewer.ended)
                ::kill(viewer.pid, number);
    }

    // Under the lock.
    bool AllEnded() const
    {
        for (const Viewer& viewer : m_oViewers)
            if (!viewer.ended)
                return false;
        return true;
    }

    std::mutex m_oMutex;
    std::condition_variable m_oEnded;
    // A list: the waiting threads hold their element while others come and go.
    std::list<Viewer> m_oViewers;
};

ViewerSet& Viewers()
{
    static ViewerSet viewers;
    return viewers;
}

} // namespace

CHtmlHelp::CHtmlHelp(const char* fileName, std::string directory) : m_sDirectory(std::move(directory))
{
    ++s_iInstances;
    SetFileName(fileName);
}

CHtmlHelp::~CHtmlHelp()
{
    if (--s_iInstances == 0)
        Viewers().CloseAll();
}

int CHtmlHelp::GetInstanceCount()
{
    return s_iInstances;
}

void CHtmlHelp::SetFileName(const char* name)
{
    if (name != nullptr)
        m_sFileName = name;
}

bool CHtmlHelp::Show()
{
    return ShowTopic(nullptr);
}

bool CHtmlHelp::ShowTopic(const char* page)
{
    const std::string path = GetPath();
    if (m_sFileName.empty() || !FileExists(path.c_str()))
        return false;
    if (page == nullptr || *page == '\0')
        return Viewers().Start(path);
    // The viewer's own form of a page within a file.
    return Viewers().Start("file:" + path + "#xchm:" + (*page == '/' ? "" : "/") + page);
}
