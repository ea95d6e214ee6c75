#pragma once
// Real programs run by the tests as child processes.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Arguments.h"
#include "Sanitizers.h"
#include "TestDeadline.h"

// The longest a child of a test may run: the end-to-end jobs take seconds, and
// a child that hangs fails its test well within the test's own time-out.
inline constexpr int kChildDeadlineMs = Scaled(60000);

extern char** environ;

inline std::vector<std::string> CurrentEnvironment()
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    return environment;
}

// The current environment with name set to value.
inline std::vector<std::string> EnvironmentWith(const std::string& name, const std::string& value)
{
    std::vector<std::string> environment;
    for (std::string& entry : CurrentEnvironment())
        if (entry.rfind(name + "=", 0) != 0)
            environment.push_back(std::move(entry));
    environment.push_back(name + "=" + value);
    return environment;
}

// Ends the child and everything it started (each child leads a process group
// of its own).
inline void KillChildGroup(pid_t pid)
{
    // Never kill(-1, ...): that would reach every process of the user.
    if (pid > 0)
        ::kill(-pid, SIGKILL);
}

// Exit status, or 128 + signal; -1 when there is no such child. A child still
// running after timeoutMs fails the test and is killed with its group.
inline int WaitForExit(pid_t pid, int timeoutMs = kChildDeadlineMs)
{
    int status = 0;
    if (pid <= 0)
        return -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            break;
        if (ended < 0 && errno != EINTR)
            return -1;
        if (ended == 0 && std::chrono::steady_clock::now() >= end)
        {
            ADD_FAILURE() << "child process " << pid << " did not end within " << timeoutMs << " ms; killed";
            KillChildGroup(pid);
            // A killed process ends at once.
            while (::waitpid(pid, &status, 0) < 0)
                if (errno != EINTR)
                    return -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct ForkedResult
{
    int status = -1;        // as WaitForExit
    long peakMemoryKiB = 0; // the child's peak resident memory
};

// Runs work in a forked copy of this process, which ends with work's result (0 to
// 255), and measures what memory it took. Only the forking thread lives on in the
// copy: work must not wait for the others.
inline ForkedResult RunForked(const std::function<int()>& work)
{
    ForkedResult result;
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(work());
    if (pid < 0)
        return result;
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR)
            return result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#if defined(FERRO_TEST_TSAN)
    // The thread sanitizer's shadow of every page counts as the child's own:
    // there is no figure to check.
    result.peakMemoryKiB = 0;
#else
    result.peakMemoryKiB = usage.ru_maxrss;
#endif
    return result;
}

// Root may write every file: tests of what an ordinary user may not do run as nobody
// when they run as root.
constexpr uid_t kOrdinaryUser = 65534;

inline ForkedResult RunAsOrdinaryUser(const std::function<int()>& work)
{
    return RunForked(
        [&]
        {
            if (::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setgid(kOrdinaryUser) != 0 || ::setuid(kOrdinaryUser) != 0))
                return 254;
            return work();
        });
}

// argv run as nobody when this process runs as root; argv itself otherwise.
inline std::vector<std::string> AsOrdinaryUser(std::vector<std::string> argv)
{
    if (::geteuid() != 0)
        return argv;
    const std::string id = std::to_string(kOrdinaryUser);
    argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"});
    return argv;
}

// Starts argv[0], a path, as the leader of a new process group, with standard
// output and error on the descriptors given; -1 when it cannot start. The
// caller's other descriptors are to be close-on-exec, so that the child holds
// no pipe end open. The signals the tests send start at their default action
// whatever this process ignores (a shell's background job ignores SIGINT).
inline pid_t SpawnProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment, int outFd,
                          int errFd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&defaults, number);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    Arguments arguments(argv);
    Arguments variables(environment);
    pid_t pid = -1;
    if (argv.empty() ||
        ::posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, arguments.Vector(), variables.Vector()) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

struct ProcessResult
{
    int status = -1; // as WaitForExit
    std::string out;
    std::string err;
};

// Runs argv to its end and keeps what it wrote. A child still running after
// timeoutMs fails the test and is killed with everything it started.
inline ProcessResult RunProcess(const std::vector<std::string>& argv,
                                const std::vector<std::string>& environment = CurrentEnvironment(),
                                int timeoutMs = kChildDeadlineMs)
{
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    if (::pipe2(err, O_CLOEXEC) != 0)
    {
        ::close(out[0]);
        ::close(out[1]);
        throw std::runtime_error("pipe");
    }
    const pid_t pid = SpawnProcess(argv, environment, out[1], err[1]);
    ::close(out[1]);
    ::close(err[1]);
    ProcessResult result;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto left = [&end]
    { return std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count(); };
    bool expired = false;
    while (open > 0)
    {
        const int ready = left() > 0 ? ::poll(fds, 2, static_cast<int>(left())) : 0;
        if (ready == 0)
        {
            expired = true;
            break;
        }
        if (ready < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i)
        {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0)
                sinks[i]->append(buffer, static_cast<size_t>(got));
            else if (got == 0 || errno != EINTR)
            {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    if (expired)
    {
        ADD_FAILURE() << argv[0] << " did not end within " << timeoutMs << " ms; killed";
        KillChildGroup(pid);
        result.status = WaitForExit(pid);
    }
    else
        // A child that has just closed its output is given a moment to end.
        result.status = WaitForExit(pid, static_cast<int>(std::max<long long>(left(), Scaled(1000))));
    for (const pollfd& fd : fds)
        if (fd.fd >= 0)
            ::close(fd.fd);
    return result;
}

// A program running beside the test, its standard output on a pipe and its
// standard error on errFd (shared by default); killed and reaped when the object
// goes, unless waited for before.
class ChildProcess
{
public:
    explicit ChildProcess(const std::vector<std::string>& argv,
                          const std::vector<std::string>& environment = CurrentEnvironment(), int errFd = STDERR_FILENO)
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        m_nPid = SpawnProcess(argv, environment, out[1], errFd);
        ::close(out[1]);
        m_iOutput = out[0];
    }
    ~ChildProcess()
    {
        KillChildGroup(m_nPid);
        WaitForExit(m_nPid);
        ::close(m_iOutput);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of its standard output without the line end; what there
    // is at the end of the output, or when no line came within timeoutMs.
    std::string ReadLine(int timeoutMs = kChildDeadlineMs)
    {
        std::string line;
        char c = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd output{m_iOutput, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&output, 1, static_cast<int>(left.count())) == 0)
            {
                ADD_FAILURE() << "no line from the child process within " << timeoutMs << " ms";
                return line;
            }
            const ssize_t got = ::read(m_iOutput, &c, 1);
            if (got < 0 && errno == EINTR)
                continue;
            if (got != 1 || c == '\n')
                return line;
            line += c;
        }
    }

    void Signal(int number)
    {
        if (m_nPid > 0)
            ::kill(m_nPid, number);
    }

    // -1 once it was waited for.
    pid_t Pid() const { return m_nPid; }
    // The read end of its standard output.
    int Output() const { return m_iOutput; }

    // As WaitForExit; -1 when it never started or was waited for before.
    int Wait()
    {
        const int status = WaitForExit(m_nPid);
        m_nPid = -1;
        return status;
    }

    // As Wait, but -1 when it has not ended within timeoutMs (it then runs on).
    int WaitFor(int timeoutMs)
    {
        for (int waited = 0; m_nPid > 0; waited += 10)
        {
            int status = 0;
            const pid_t ended = ::waitpid(m_nPid, &status, WNOHANG);
            if (ended == m_nPid)
            {
                m_nPid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if ((ended < 0 && errno != EINTR) || waited >= timeoutMs)
                break;
            ::usleep(10000);
        }
        return -1;
    }

private:
    pid_t m_nPid = -1;
    int m_iOutput = -1;
};
