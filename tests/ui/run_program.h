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
