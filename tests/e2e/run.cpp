#include "tests/e2e/run.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

namespace {

int Memory_File(const char* name) {
  int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) throw std::runtime_error("memfd_create failed");
  return fd;
}

std::string Contents(int fd) {
  std::string bytes;
  char buffer[4096];
  for (off_t at = 0;;) {
    ssize_t got = pread(fd, buffer, sizeof buffer, at);
    if (got <= 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
}

// In the child, between fork and exec: set up one standard stream.
void Attach(Sink sink, int target, int capture, int broken_pipe_writer) {
  switch (sink) {
  case Sink::Capture:
  case Sink::Shared:
    dup2(capture, target);
    break;
  case Sink::Full:
    dup2(open("/dev/full", O_WRONLY), target);
    break;
  case Sink::Closed:
    close(target);
    break;
  case Sink::Broken_Pipe:
    dup2(broken_pipe_writer, target);
    break;
  }
}

// Only the soft limit, as a user's shell sets it; the program may raise it.
void Limit(int resource, rlim_t value) {
  rlimit limit;
  if (value == RLIM_INFINITY || getrlimit(resource, &limit) != 0) return;
  limit.rlim_cur = value;
  setrlimit(resource, &limit);
}

} // namespace

Outcome Run_Program(const std::string& program, const Conditions& c) {
  int out = Memory_File("out");
  int err = Memory_File("err");
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  close(pipe_ends[0]); // the reader is gone before the program starts

  std::vector<std::string> args = {program};
  args.insert(args.end(), c.args.begin(), c.args.end());
  std::vector<char*> argv, envp;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = c.env;
  for (std::string& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    std::signal(SIGPIPE, SIG_DFL); // NOLINT(cert-err33-c): as a shell would start it; cannot fail
    Attach(c.out, STDOUT_FILENO, out, pipe_ends[1]);
    Attach(c.err, STDERR_FILENO, c.err == Sink::Shared ? out : err, pipe_ends[1]);
    Limit(RLIMIT_FSIZE, c.file_size_limit);
    if (c.stack_limit != 0) Limit(RLIMIT_STACK, c.stack_limit);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(pipe_ends[1]);
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  Outcome outcome;
  outcome.out = Contents(out);
  outcome.err = Contents(err);
  close(out);
  close(err);
  if (WIFEXITED(wait_status))
    outcome.status = WEXITSTATUS(wait_status);
  else if (WIFSIGNALED(wait_status))
    outcome.signal = WTERMSIG(wait_status);
  return outcome;
}

} // namespace e2e
