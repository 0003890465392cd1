/*
 * Runs a command with its output sent into a pipe, which a reader thread drains into a buffer. The
 * mutex guards that buffer and the end flag, and each change to them wakes the waiting test. The
 * process id is not guarded, so starting, signalling and stopping belong to one thread.
 */
#include "support/child_process.h"

#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kovrel {

ChildProcess::~ChildProcess() {
    if (pid_ > 0) Stop(SIGKILL);
}

bool ChildProcess::Start(const std::vector<std::string>& command) {
    int pipeEnds[2];
    if (pid_ > 0 || command.empty() || ::pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    // These pointers borrow from command, and the list is built before the fork so that the child
    // need not allocate.
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    // The copies made by dup2 survive the exec, while the pipe's own descriptors close with it. If
    // the exec fails, the child ends with status 127.
    if (pid == 0) {
        ::dup2(pipeEnds[1], 1);
        ::dup2(pipeEnds[1], 2);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    pid_ = pid;
    {
        const std::lock_guard lock(mutex_);
        output_.clear();
        ended_ = false;
    }
    // Stop has joined any earlier reader by now; assigning over a joinable thread would terminate
    // the program.
    reader_ = std::thread([this, fd = pipeEnds[0]] { Drain(fd); });
    return true;
}

void ChildProcess::Drain(int fd) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        const std::lock_guard lock(mutex_);
        if (got <= 0) {
            ended_ = true;
            changed_.notify_all();
            break;
        }
        output_.append(buffer, static_cast<std::size_t>(got));
        changed_.notify_all();
    }
    ::close(fd);
}

bool ChildProcess::WaitForLine(const std::string& text, int timeoutMs) {
    std::unique_lock lock(mutex_);
    // The end of output also wakes the wait, so the text is looked for once more to tell the two
    // apart.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return output_.find(text) != std::string::npos || ended_;
    }) && output_.find(text) != std::string::npos;
}

std::string ChildProcess::Output() {
    const std::lock_guard lock(mutex_);
    return output_;
}

void ChildProcess::Signal(int signal) const {
    if (pid_ > 0) ::kill(pid_, signal);
}

int ChildProcess::Stop(int signal) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // The reader leaves at end of file, so after the join the output is complete.
    if (reader_.joinable()) reader_.join();
    // A child killed by SIGKILL, signal 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace kovrel
