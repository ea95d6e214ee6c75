#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

class COrvFileStatus;

// Paths use '/' as their only separator and end a directory in '/'.

bool IsPathSeparator(char c);

// Any output may be null. "//server/" (a network prefix) is reported as the
// drive; "dir/" gives the directory alone; a leading '.' starts no extension.
void SplitPath(const char* path, std::string* drive, std::string* dir, std::string* name, std::string* ext);
// drive + dir
std::string GetDirectoryPart(const char* path);
// name + ext
std::string GetFileNamePart(const char* path);
std::string StripTrailingSeparator(const std::string& path);

// relative joined to baseDirectory, with its leading "./" and "../" parts
// resolved against the base. An absolute relative path, or any path without
// a base, is returned as it is.
std::string MakeAbsolutePath(const char* relative, const char* baseDirectory);

// Directory of the running program, from /proc/self/exe; "./" when it
// cannot be had.
std::string GetProgramDirectory();
// Current directory; "./" when it cannot be had.
std::string GetWorkingDirectory();
// 2: the program directory; any other value: the working directory.
std::string GetBaseDirectory(int location);

bool FileExists(const char* path);

// Largest file that the program reads for itself (option files, message catalogues).
constexpr size_t kMaxOwnFileBytes = 64u << 20;

enum class OwnFileRead
{
    read,       // content holds the whole file
    missing,    // no such file
    unreadable, // it is there but cannot be opened or read; problem says why
    refused,    // not a regular file, or larger than maxBytes; problem says which
};

// Reads a file that the program reads for itself, only when it is a regular file of
// at most maxBytes: a named pipe or a device is never waited on nor read without end.
OwnFileRead ReadOwnFile(const std::string& path, size_t maxBytes, std::string& content, std::string& problem);
// Writes the warning line "<program>: warning: <path>: <problem>" (OrvStandardError).
void WarnOwnFile(const std::string& path, const std::string& problem);
// False and status unchanged when the path (which may hold wildcards: the
// first match in name order counts) names nothing.
bool GetFileStatus(const char* path, COrvFileStatus& status);

// Writes content to fd, in one write where the system takes it whole and on after a
// short one; 0, or the errno of the write that failed. written, when given, tells how
// much of content reached fd.
int WriteAll(int fd, std::string_view content, size_t* written = nullptr);

// Where a save to a path goes. A symbolic link stays: it is followed, link by link as
// the system would, to the file it leads to, which need not exist yet. A path that
// names a descriptor of this process (/dev/stdout, /dev/stderr, /dev/stdin, /dev/fd/N,
// /proc/self/fd/N, /proc/<own id>/fd/N, or a link to one) leads into that descriptor.
// Another process's descriptor (/proc/<id>/fd/N) leads to the file its link names while
// that name leads to the same file, and otherwise through the link itself, as the
// system's open does: to a pipe, a socket or a deleted file.
struct SaveTarget
{
    // The file to write or replace; empty for a descriptor.
    std::string path;
    // The descriptor to write into as it stands, or -1.
    int descriptor = -1;
    // 0, or why nothing is to be saved there: ENOENT for an empty path, ELOOP for links
    // without end, EACCES for a link that another user planted in a shared sticky folder,
    // EBADF for a descriptor that the process was not given open for writing.
    int error = 0;
    // path is another process's descriptor of a regular file that no name leads to (one
    // deleted while it is open): it can only be written in place.
    bool nameless = false;
};
SaveTarget FindSaveTarget(const std::string& path);

// Waits until the descriptor is ready for events (poll's), in slices of 100 ms so that a
// cancel request (null for none) is heard within one. Returns 0, ECANCELED, or the errno
// of a failed wait (EBADF for a descriptor that is not open).
int WaitForDescriptor(int descriptor, short events, const std::atomic<bool>* cancel);

// Writes content into a descriptor at the position it stands at, never emptying or
// moving it. A pipe or device is written in pieces that it takes without blocking once
// poll finds room, so that a cancel request (null for none) is heard within 100 ms.
// Returns 0, ECANCELED or the errno of the failed write.
int WriteIntoDescriptor(int descriptor, std::string_view content, const std::atomic<bool>* cancel);

// Writes content to a temporary file beside the save target of path and renames it
// over that file, so a failure never leaves a truncated file nor a temporary one. The
// new file takes the old one's permission bits and, where the process may, its owner
// and group; a hard link to the old file keeps the old contents. A symbolic link stays
// and the file it leads to is replaced, or created as a shell's redirection creates
// it; a pipe or device is written into directly, a descriptor of the process (see
// FindSaveTarget) as it stands: a file a shell opened for appending is appended to. An
// existing file that cannot be opened for writing stays as it is (EACCES). One that may
// be written but not replaced (in a folder that takes no new file, another user's in a
// sticky folder, a deleted file another process holds open) is written in place, with
// room for the content made first, so that a full disk or a file-size limit leaves it
// as it was. A write beyond the file-size limit fails with EFBIG where the program
// ignores SIGXFSZ. On failure returns false with errno in error.
bool ReplaceFileContents(const std::string& path, const std::string& content, int& error);

// Takes one piece of a file's content; returns 0 or the errno of a failure.
using ContentSink = std::function<int(std::string_view piece)>;
// Hands a file's content to a sink piece by piece, in order; returns 0, or at once the
// first failure of the sink or of its own (an errno).
using ContentSource = std::function<int(const ContentSink& put)>;
// ReplaceFileContents for content that is written as it is made, never held whole. A
// failure of the source, or an exception from it, leaves the file as it was.
bool ReplaceFileContents(const std::string& path, const ContentSource& source, int& error);

// Runs program (searched along PATH) with argv (null-terminated, argv[0]
// included), waits for it and returns its exit status; 128 plus the signal
// number when a signal ended it; -1 when it cannot be started.
int SpawnProcess(const char* program, char** argv);
