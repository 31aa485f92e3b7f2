// Starts a program under test in a folder of its own: its environment is the
// test's with `environment` on top, and its standard output and error go to
// `logPath`. Returns the child's pid (negative when fork failed); the caller
// waits for it.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

inline pid_t SpawnInFolder(const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment, const std::filesystem::path& folder,
                           const std::filesystem::path& logPath) {
    // Everything the child needs is prepared before fork: after it, only
    // calls that are safe in a copy of a threaded process are made.
    std::vector<std::string> argumentStrings = arguments;
    std::vector<char*> argv;
    for (std::string& a : argumentStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const size_t equals = entry.find('=');
        if (equals != std::string::npos) merged[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    for (const auto& [name, value] : environment) merged[name] = value;
    std::vector<std::string> environmentStrings;
    for (const auto& [name, value] : merged) environmentStrings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : environmentStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string folderString = folder.string();
    const std::string logString = logPath.string();

    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folderString.c_str()) != 0) _exit(126);
        const int log = open(logString.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log < 0) _exit(126);
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        close(log);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}
