// Runs the tessarine executable as a child process for the scripted whole-program tests: arguments, standard
// input from a string, and its exit status, standard output and standard error as it left them.
#pragma once

#include <string>
#include <vector>

namespace ui_test {

struct ProgramRun {
    int status = -1; // exit status, or 128 + signal when it was killed
    std::string out;
    std::string err;
};

ProgramRun runTessarine(const std::vector<std::string>& args, const std::string& input = {});
// The same with a terminal as standard input, output and error (`out` gets all three, with the terminal's
// echo of the input); the input ends with the terminal's end-of-file character.
ProgramRun runTessarineOnTerminal(const std::vector<std::string>& args, const std::string& input);

// A copy of the program that keeps running while the test goes on: its standard input and output are pipes,
// so the test types commands and reads their answers as they come.
class RunningProgram {
public:
    explicit RunningProgram(const std::vector<std::string>& args);
    // Ends the input and waits for the program, if finish() did not.
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool started() const { return pid_ > 0; }
    int pid() const { return pid_; }
    // Stops the program and returns once it has stopped (the signal alone only asks for it), or lets it
    // run again.
    void stop();
    void resume();
    void send(const std::string& commands);
    // The next dump that the program writes to standard output (up to its closing brace at the start of a
    // line), or empty when the output ends first.
    std::string readDump();
    // Ends the input (the end of the script) and waits; `out` holds what was not read yet.
    ProgramRun finish();

private:
    int pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string pending_;
    std::string errPath_;
};

// A private folder for one test's files, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string path(const std::string& name) const;
    std::string write(const std::string& name, const std::string& text) const;

private:
    std::string dir_;
};

} // namespace ui_test
