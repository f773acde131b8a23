#pragma once
// The real `velcor` program started beside the test, in the test's working folder and
// machine prefix, for what only separate processes show: writers racing on one file.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace velcor::testing {

// Starts `velcor ARGS...` with Tormela's folder `program`; its standard error goes to
// `errTo` (a file, or a pipe's write end when errFd >= 0). The program's id.
inline pid_t startVelcor(const std::vector<std::string>& args, const std::filesystem::path& program,
                         const std::filesystem::path& errTo, int errFd = -1) {
  std::vector<std::string> env{"VELCOR_PROGRAM_FOLDER=" + program.string()};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("VELCOR_PROGRAM_FOLDER=", 0) != 0) env.emplace_back(*e);
  std::vector<char*> envp, argv{const_cast<char*>("velcor")};
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> owned(args);
  for (auto& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (errFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, errTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, VELCOR_EXE, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " VELCOR_EXE);
  return pid;
}

// The exit status of a started program; -1 when a signal ended it.
inline int exitStatus(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace velcor::testing
