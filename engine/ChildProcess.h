#pragma once
// TChildProcess: a helper program run by the engine, its standard input and output connected
// to this process and every exchange bounded by a deadline. The engine has no Qt, so this is
// its own small platform layer (POSIX and Windows).
//
// A child that outlives its use is killed: the destructor kills and reaps one still running,
// so no process is left behind whichever way its user ends.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>

// Starts Program (a full path) with Input, Output and Errors as its standard descriptors
// (-1: /dev/null) and default signal handling. Returns 0 and sets Pid, or an errno value.
int SpawnProgram(const std::string& Program, const std::vector<std::string>& Arguments, int Input, int Output,
                 int Errors, pid_t& Pid);
#endif

class TChildProcess {
public:
    using TClock = std::chrono::steady_clock;

    enum class TIo {
        Done,      // every byte moved
        TimedOut,  // the deadline passed first
        Closed,    // the child closed its end (it ended, or is ending)
    };

    // How the child ended.
    struct TEnd {
        bool Signalled = false;   // ended by a signal (POSIX); Code is then the signal
        int Code = 0;             // exit code, or signal number
        bool KilledHere = false;  // this process killed it
    };

    TChildProcess() = default;
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // Starts Program (a full path, not searched) with Arguments. False with a reason when it
    // cannot be started.
    bool Start(const std::string& Program, const std::vector<std::string>& Arguments, std::string& Error);
#ifndef _WIN32
    // Takes over a process that another process started for this one (a fork server): Channel
    // is its standard input and output, Errors its standard error, PidFd a pidfd of it or -1.
    // It is killed here but reaped by its own parent, so how it ended is not known here.
    void Adopt(int Pid, int PidFd, int Channel, int Errors);
#endif
    bool Running() const;

    // Writes all of Data to the child's standard input.
    TIo Write(const void* Data, std::size_t Size, TClock::time_point Deadline);
    // Reads exactly Size bytes of the child's standard output.
    TIo Read(void* Data, std::size_t Size, TClock::time_point Deadline);

    // Waits for the child to end until Deadline, then kills it; reaps it either way.
    TEnd Finish(TClock::time_point Deadline);
    // Kills the child at once and reaps it.
    TEnd Kill();

    // The last few kilobytes the child wrote to its standard error, for telling why it ended.
    const std::string& ErrorOutput() const { return FErrorOutput; }

private:
    void KeepErrorOutput(const char* Data, std::size_t Size);
    void CloseHandles();
    TEnd Reap(bool Wait);

#ifdef _WIN32
    void* FProcess = nullptr;
    void* FInput = nullptr;
    void* FOutput = nullptr;
    void* FErrors = nullptr;
    void DrainErrors();
#else
    int FPid = -1;
    bool FAdopted = false;
    int FPidFd = -1;    // adopted processes only, when the system has pidfds
    int FChannel = -1;  // the child's standard input and output, one socket
    int FErrors = -1;   // the child's standard error
    // Waits for the channel to become ready for Events until Deadline, draining standard
    // error meanwhile; false at the deadline.
    bool WaitFor(short Events, TClock::time_point Deadline);
    TEnd ReapAdopted(bool Wait);
    // Takes the child's last words and lets go of its descriptors.
    void Ended();
#endif
    TEnd FEnd;
    bool FReaped = true;
    std::string FErrorOutput;
};
