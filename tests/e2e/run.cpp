#include "tests/e2e/run.h"

#include "tests/e2e/expected.h"
#include "tests/e2e/parent_conditions.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/personality.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace e2e {

namespace {

// The status of a child that could not make the conditions it was asked for.
constexpr int set_up_failed = 125;

int Memory_File(const char* name) {
  int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) throw std::runtime_error("memfd_create failed");
  return fd;
}

// A pipe whose writing end does not block and is full to the brim.
struct Full_Pipe {
  int ends[2] = {-1, -1};
  std::size_t filled = 0;
  Full_Pipe() {
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // The flag belongs to the open pipe, so the program's copy made by dup2 has it too. The
    // reading end still blocks, which lets Drain wait for the end of the stream.
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    static const char block[4096] = {};
    // Whole blocks go in until write fails for lack of room, then single bytes take up any
    // remainder. A pipe of 65536 bytes takes 16 blocks, and filled is 65536.
    for (ssize_t put; (put = write(ends[1], block, sizeof block)) > 0;)
      filled += static_cast<std::size_t>(put);
    for (ssize_t put; (put = write(ends[1], block, 1)) > 0;)
      filled += static_cast<std::size_t>(put);
  }
  // Everything written after the filling, up to the end of the stream.
  std::string Drain() const {
    std::string bytes;
    char buffer[4096];
    for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;)
      bytes.append(buffer, static_cast<std::size_t>(got));
    // The filling was written first, so it is the first to be read and is cut off here.
    return bytes.substr(filled);
  }
};

// A pipe whose reader takes everything written, to the end of the stream.
struct Read_Pipe {
  int ends[2] = {-1, -1};
  std::string read;
  std::thread reader;
  Read_Pipe() {
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  }
  // In the parent, once the child has its end.
  void Start() {
    // With this copy left open, read would not return 0 after the program's end, and Finish would
    // wait forever. The thread keeps a pointer to this object, which must stay in place until
    // Finish.
    close(ends[1]);
    reader = std::thread([this] {
      char buffer[4096];
      for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        read.append(buffer, static_cast<std::size_t>(got));
    });
  }
  std::string Finish() {
    // Joining first makes the string complete and leaves no other thread writing to it.
    reader.join();
    close(ends[0]);
    return read;
  }
};

// In the child, between fork and exec: set up one standard stream.
void Attach(Sink sink, int target, int capture, int broken_pipe_writer, int full_pipe_writer,
            int pipe_writer) {
  switch (sink) {
  case Sink::Pipe:
    dup2(pipe_writer, target);
    break;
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
  case Sink::Slow_Pipe:
  case Sink::Stuck_Pipe:
    // The two sinks look alike to the child; they differ in whether the parent starts a reader.
    dup2(full_pipe_writer, target);
    break;
  }
}

// A soft limit alone keeps the inherited hard one, so the program may raise it again. Failure
// leaves by _exit, which runs none of the exit handlers and flushes none of the buffers copied
// from the parent.
void Limit(int resource, rlim_t value, bool hard) {
  rlimit limit;
  if (getrlimit(resource, &limit) != 0) _exit(set_up_failed);
  limit.rlim_cur = value;
  if (hard) limit.rlim_max = value;
  if (setrlimit(resource, &limit) != 0) _exit(set_up_failed);
}

// A mount namespace of the child's own, where /proc holds nothing.
void Hide_Proc() {
  // A mount namespace alone takes privilege; with a user namespace of its own, an ordinary user's
  // child may be allowed it too.
  if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(set_up_failed);
  // The mounts are made private first, so that the empty /proc does not spread to the parent's
  // namespace.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
    _exit(set_up_failed);
}

void Set_Signals(const Conditions& conditions) {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int signal : conditions.blocked_signals)
    sigaddset(&blocked, signal);
  // This replaces the whole mask, so it comes before Leave_Pending, which adds to it. The actions
  // are set before the queueing too, since ignoring a signal discards one already pending.
  sigprocmask(SIG_SETMASK, &blocked, nullptr);
  std::signal(SIGPIPE, SIG_DFL); // NOLINT(cert-err33-c): as a shell would start it; cannot fail
  for (int signal : conditions.ignored_signals)
    std::signal(signal, SIG_IGN); // NOLINT(cert-err33-c): a fault signal; cannot fail
  for (auto [signal, code] : conditions.pending_signals)
    if (!Leave_Pending(signal, code)) _exit(set_up_failed);
}

// Waits for the child, killing it once the timeout has passed.
int Wait(pid_t child, int timeout_seconds, bool& hung) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  int wait_status = 0;
  while (waitpid(child, &wait_status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      hung = true;
      kill(child, SIGKILL);
      // The killed child is still reaped, so the status then shows SIGKILL alongside hung.
      waitpid(child, &wait_status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return wait_status;
}

} // namespace

Outcome Run_Program(const std::string& program, const Conditions& conditions) {
  int out = Memory_File("out");
  int err = Memory_File("err");
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  close(pipe_ends[0]); // the reader is gone before the program starts
  std::optional<Full_Pipe> full_pipe;
  for (Sink sink : {conditions.out, conditions.err})
    if ((sink == Sink::Slow_Pipe || sink == Sink::Stuck_Pipe) && !full_pipe) full_pipe.emplace();
  std::optional<Read_Pipe> out_pipe, err_pipe;
  if (conditions.out == Sink::Pipe) out_pipe.emplace();
  if (conditions.err == Sink::Pipe) err_pipe.emplace();

  std::vector<std::string> args = {program};
  args.insert(args.end(), conditions.args.begin(), conditions.args.end());
  std::vector<char*> argv, envp;
  // The pointers lead into the strings of args, which must not grow or change from here on; the
  // same holds for env below.
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = conditions.env;
  for (std::string& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    int full_pipe_writer = full_pipe ? full_pipe->ends[1] : -1;
    if (conditions.no_proc) Hide_Proc();
    Set_Signals(conditions);
    Attach(conditions.out, STDOUT_FILENO, out, pipe_ends[1], full_pipe_writer,
           out_pipe ? out_pipe->ends[1] : -1);
    // A shared stream uses the same open file, and so the same offset: the writes follow one
    // another instead of overwriting.
    Attach(conditions.err, STDERR_FILENO, conditions.err == Sink::Shared ? out : err, pipe_ends[1],
           full_pipe_writer, err_pipe ? err_pipe->ends[1] : -1);
    if (conditions.file_size_limit) Limit(RLIMIT_FSIZE, *conditions.file_size_limit, false);
    if (conditions.stack_limit)
      Limit(RLIMIT_STACK, *conditions.stack_limit, conditions.hard_stack_limit);
    // Comes after the streams are attached, because opening /dev/full needs a free descriptor.
    if (conditions.open_files) Limit(RLIMIT_NOFILE, *conditions.open_files, true);
    if (conditions.no_address_randomization && personality(ADDR_NO_RANDOMIZE) == -1)
      _exit(set_up_failed);
    // A relative program path is looked up from this new directory, as execve comes later.
    if (!conditions.directory.empty() && chdir(conditions.directory.c_str()) != 0)
      _exit(set_up_failed);
    // Follows Set_Signals, whose own changes of actions the filter would refuse.
    if (conditions.signal_actions_refused && !Refuse_Signal_Actions()) _exit(set_up_failed);
    execve(program.c_str(), argv.data(), envp.data());
    // Reached only when execve fails; 127 differs from 125, so set_up stays true.
    _exit(127);
  }
  close(pipe_ends[1]);
  for (auto* read_pipe : {&out_pipe, &err_pipe})
    if (*read_pipe) (*read_pipe)->Start();
  Outcome outcome;
  std::string piped;
  std::thread reader;
  if (full_pipe) {
    close(full_pipe->ends[1]);
    if (conditions.out == Sink::Slow_Pipe || conditions.err == Sink::Slow_Pipe)
      reader = std::thread([&] {
        // The program finds the pipe full and has to wait for it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        piped = full_pipe->Drain();
      });
  }
  int wait_status = Wait(child, conditions.timeout_seconds, outcome.hung);
  // The reader ends once the program's copies of the writing end are gone, so it is joined after
  // the wait.
  if (reader.joinable()) reader.join();
  // Kept open until now, so that the program meets a full pipe and not a broken one.
  if (full_pipe) close(full_pipe->ends[0]);
  outcome.out = conditions.out == Sink::Slow_Pipe ? piped
                : out_pipe                        ? out_pipe->Finish()
                                                  : File_Bytes(out);
  // For a shared stream this file stays empty: its bytes are in out.
  outcome.err = conditions.err == Sink::Slow_Pipe ? piped
                : err_pipe                        ? err_pipe->Finish()
                                                  : File_Bytes(err);
  close(out);
  close(err);
  if (WIFEXITED(wait_status)) {
    outcome.status = WEXITSTATUS(wait_status);
    outcome.set_up = outcome.status != set_up_failed;
  } else if (WIFSIGNALED(wait_status)) {
    outcome.signal = WTERMSIG(wait_status);
  }
  return outcome;
}

// The child makes the conditions before it executes the program, and ends
// with set_up_failed if it cannot; so a program that is not there serves.
bool Can_Make(const Conditions& conditions) {
  return Run_Program("", conditions).set_up;
}

std::string On_Path(const std::string& name) {
  const char* const variable = std::getenv("PATH");
  // Where PATH is not set, the folders that execvp searches then.
  const std::string path = variable != nullptr ? variable : "/bin:/usr/bin";
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string file = path.substr(start, end - start);
    start = end + 1;
    if (file.empty()) continue;
    file += '/';
    file += name;
    struct stat status;
    if (stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        access(file.c_str(), X_OK) == 0)
      return file;
  }
  return "";
}

} // namespace e2e
