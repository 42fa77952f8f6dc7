#include "child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Output goes to unlinked temporary files rather than pipes, so a chatty child can never
// block on a full pipe while the parent waits for it.
int TemporaryFile() {
  char name[] = "/tmp/msv_child_XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) {
    perror("mkstemp");
    std::abort();
  }
  unlink(name);
  return fd;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  lseek(fd, 0, SEEK_SET);
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(fd);
  return text;
}

// In the child: stdin from /dev/null, stdout and stderr to the capture files, time limit.
void RedirectChild(int out_fd, int err_fd, unsigned timeout_seconds) {
  int null_fd = open("/dev/null", O_RDONLY);
  if (null_fd >= 0) {
    dup2(null_fd, STDIN_FILENO);
    close(null_fd);
  }
  dup2(out_fd, STDOUT_FILENO);
  dup2(err_fd, STDERR_FILENO);
  close(out_fd);
  close(err_fd);
  alarm(timeout_seconds);
}

struct Started {
  pid_t pid;
  int out_fd, err_fd;
  std::chrono::steady_clock::time_point start;
};

Started Start(const std::function<void()> &child_body, unsigned timeout_seconds) {
  int out_fd = TemporaryFile();
  int err_fd = TemporaryFile();
  // Buffered output of the parent must not be written a second time by the child.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    std::abort();
  }
  if (pid == 0) {
    RedirectChild(out_fd, err_fd, timeout_seconds);
    child_body();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    _exit(0);
  }
  return {pid, out_fd, err_fd, start};
}

ChildResult Wait(const Started &child) {
  int wstatus = 0;
  struct rusage usage {};
  while (wait4(child.pid, &wstatus, 0, &usage) < 0 && errno == EINTR) {
  }
  ChildResult result;
  result.max_rss_kb = usage.ru_maxrss;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - child.start).count();
  if (WIFEXITED(wstatus)) {
    result.exited = true;
    result.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    result.signal = WTERMSIG(wstatus);
  }
  result.out = ReadAll(child.out_fd);
  result.err = ReadAll(child.err_fd);
  return result;
}

ChildResult Run(const std::function<void()> &child_body, unsigned timeout_seconds) {
  return Wait(Start(child_body, timeout_seconds));
}

// In the child: changes to workdir and becomes the program, run from program when it is given
// (argv[0] is passed on as it is).
[[noreturn]] void Exec(const std::vector<std::string> &argv, const std::string &workdir,
                       const std::string &program = "") {
  if (!workdir.empty() && chdir(workdir.c_str()) != 0) {
    std::fprintf(stderr, "chdir %s: %s\n", workdir.c_str(), std::strerror(errno));
    _exit(127);
  }
  std::vector<char *> args;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  const char *file = program.empty() ? args[0] : program.c_str();
  if (file != nullptr) execvp(file, args.data());
  std::fprintf(stderr, "exec %s: %s\n", argv.empty() ? "" : argv[0].c_str(), std::strerror(errno));
  _exit(127);
}

}  // namespace

ChildResult RunProgram(const std::vector<std::string> &argv, const std::string &workdir,
                       unsigned timeout_seconds) {
  return Run([&] { Exec(argv, workdir); }, timeout_seconds);
}

ChildResult RunProgramWithFileSizeLimit(const std::vector<std::string> &argv, const std::string &workdir,
                                        size_t file_size_limit, unsigned timeout_seconds) {
  return Run(
      [&] {
        // An ignored SIGXFSZ stays ignored across exec: a write past the limit then fails with
        // EFBIG instead of ending the program.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        Exec(argv, workdir);
      },
      timeout_seconds);
}

namespace {

struct User {
  uid_t uid;
  gid_t gid;
};

User UnprivilegedUser() {
  if (geteuid() != 0) return {geteuid(), getegid()};
  const struct passwd *nobody = getpwnam("nobody");
  return nobody != nullptr ? User{nobody->pw_uid, nobody->pw_gid} : User{65534, 65534};
}

// A copy of a program in a folder of its own (mode 755) under the system temporary directory,
// which the unprivileged user can reach wherever the tests were built (a checkout in root's
// home or in another folder of mode 700). The folder goes with the copy.
class ReachableCopy {
 public:
  explicit ReachableCopy(const std::string &program) : path_(program) {
    if (geteuid() != 0 || program.find('/') == std::string::npos) return;
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "msv_unprivileged_XXXXXX").string();
    if (ec || mkdtemp(pattern.data()) == nullptr) {
      std::cerr << "RunProgramUnprivileged: no folder for a copy of " << program << ": " << std::strerror(errno) << "\n";
      return;
    }
    dir_ = pattern;
    const fs::path copy = fs::path(dir_) / fs::path(program).filename();
    if (chmod(dir_.c_str(), 0755) != 0 || !fs::copy_file(program, copy, ec) || chmod(copy.c_str(), 0755) != 0) {
      std::cerr << "RunProgramUnprivileged: cannot copy " << program << " to " << copy.string() << ": "
                << (ec ? ec.message() : std::strerror(errno)) << "\n";
      return;
    }
    path_ = copy.string();
  }
  ~ReachableCopy() {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  ReachableCopy(const ReachableCopy &) = delete;
  ReachableCopy &operator=(const ReachableCopy &) = delete;
  const std::string &path() const { return path_; }

 private:
  std::string dir_, path_;
};

// A directory the child must search, and the path it must reach through it.
struct OnTheWay {
  std::string dir, to;
};

// Every directory from the root down to path (path itself included when it is a directory the
// child works in), outside `inside` (the working directory, whose own folders the test made).
void AddWay(const fs::path &path, bool itself, const fs::path &inside, std::vector<OnTheWay> *way) {
  const std::string work = inside.string(), skip = work.empty() ? work : work + "/";
  fs::path dir;
  for (auto part = path.begin(); part != path.end(); ++part) {
    dir /= *part;
    if (!itself && std::next(part) == path.end()) break;
    const std::string d = dir.string();
    if (!work.empty() && (d == work || d.compare(0, skip.size(), skip) == 0)) break;
    way->push_back({d, path.string()});
  }
}

// What the child must reach as the unprivileged user: its working directory, the program, and
// every argument that names an existing file.
std::vector<OnTheWay> WayOfTheChild(const std::vector<std::string> &argv, const std::string &program,
                                    const std::string &workdir) {
  std::error_code ec;
  const fs::path work = fs::absolute(workdir.empty() ? fs::path(".") : fs::path(workdir), ec).lexically_normal();
  std::vector<OnTheWay> way;
  if (ec) return way;
  AddWay(work.has_filename() ? work : work.parent_path(), true, fs::path(), &way);
  if (program.find('/') != std::string::npos) AddWay(fs::absolute(program, ec).lexically_normal(), false, fs::path(), &way);
  for (size_t i = 1; i < argv.size(); i++) {
    if (argv[i].empty()) continue;
    const fs::path arg = (work / argv[i]).lexically_normal();
    if (fs::exists(fs::symlink_status(arg, ec))) AddWay(arg, false, work, &way);
  }
  return way;
}

}  // namespace

bool GiveToUnprivilegedUser(const std::string &path) {
  const User user = UnprivilegedUser();
  return geteuid() != 0 || lchown(path.c_str(), user.uid, user.gid) == 0;
}

bool BecomeUnprivilegedUser() {
  if (geteuid() != 0) return true;
  const User user = UnprivilegedUser();
  return setgroups(0, nullptr) == 0 && setgid(user.gid) == 0 && setuid(user.uid) == 0 && geteuid() != 0;
}

ChildResult RunProgramUnprivileged(const std::vector<std::string> &argv, const std::string &workdir,
                                   unsigned timeout_seconds) {
  const ReachableCopy program(argv.empty() ? std::string() : argv[0]);
  const std::vector<OnTheWay> way = WayOfTheChild(argv, program.path(), workdir);
  const uid_t uid = UnprivilegedUser().uid;
  const struct passwd *user = getpwuid(uid);
  const std::string name = user != nullptr ? user->pw_name : "?";
  ChildResult result = Run(
      [&] {
        if (!BecomeUnprivilegedUser()) _exit(kCannotBecomeUnprivileged);
        for (const OnTheWay &w : way)
          if (access(w.dir.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "RunProgramUnprivileged: user %s (uid %d) cannot reach %s: it may not search %s (%s)\n",
                         name.c_str(), static_cast<int>(uid), w.to.c_str(), w.dir.c_str(), std::strerror(errno));
            _exit(kUnreachableForUnprivileged);
          }
        Exec(argv, workdir, program.path());
      },
      timeout_seconds);
  if (result.exited && result.status == kUnreachableForUnprivileged) std::cerr << result.err;
  return result;
}

std::vector<ChildResult> RunProgramsTogether(const std::vector<std::vector<std::string>> &argvs,
                                             const std::string &workdir, unsigned timeout_seconds) {
  int go[2];
  if (pipe(go) != 0) {
    perror("pipe");
    std::abort();
  }
  std::vector<Started> children;
  for (const std::vector<std::string> &argv : argvs)
    children.push_back(Start(
        [&] {
          // Every child waits here until the parent closes the pipe, after the last fork.
          close(go[1]);
          char c;
          while (read(go[0], &c, 1) < 0 && errno == EINTR) {
          }
          close(go[0]);
          Exec(argv, workdir);
        },
        timeout_seconds));
  close(go[0]);
  close(go[1]);
  std::vector<ChildResult> results;
  for (const Started &child : children) results.push_back(Wait(child));
  return results;
}

ChildResult RunInChild(const std::function<void()> &body, unsigned timeout_seconds) {
  return Run(body, timeout_seconds);
}
