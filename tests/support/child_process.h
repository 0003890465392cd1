// A program a test starts and stops (a Redis server, a relay node): its standard output and error are
// read line by line as it runs, so a test can wait for the line that says it is ready.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace kovrel {

class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts program (looked up in PATH) with its arguments. False when it cannot be started.
    bool Start(const std::vector<std::string>& command);
    // Waits for a line holding text, at most timeoutMs (a guard against a hang, not a measure): true
    // when one came, false when the program ended or the time passed first.
    bool WaitForLine(const std::string& text, int timeoutMs = 20000);
    // Everything it wrote so far.
    std::string Output();
    // Sends signal and waits for the program to end; its exit status (128 + N for signal N).
    int Stop(int signal);
    bool Running() const { return pid_ > 0; }
    // Sends a signal without waiting (SIGSTOP: a program that hangs).
    void Signal(int signal) const;

  private:
    void Drain(int fd);

    pid_t pid_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string output_;
    bool ended_ = false;
};

} // namespace kovrel
