// SIGINT and SIGTERM stop qortcl while it waits for more of a reply that a producer keeps
// open: it exits 130 or 143 with one line on stderr, and its output holds whole lines only,
// the rows in reply order with none after a gap; the cut line it held is dropped.
#include <gtest/gtest.h>

#include <algorithm>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
struct Case
{
  int signal;
  int exitCode;
  const char* name;
  const char* threads;
  bool waiting; // signalled once it has taken every byte given (it then waits for more)
};

std::string WriteQuery()
{
  char path[] = "/tmp/qortcl_signals_XXXXXX";
  int fd = ::mkstemp(path);
  const std::string query = R"({"columns":[{"name":"a"},{"name":"n","kind":"int"}],
    "processors":[{"op":"AddAttributeProcessor","subInfo":0,"column":2}]})";
  EXPECT_EQ(::write(fd, query.data(), query.size()), static_cast<ssize_t>(query.size()));
  ::close(fd);
  return path;
}

void Drain(int iFd, std::string& ioText, bool& ioOpen)
{
  char buffer[1 << 16];
  ssize_t n = ::read(iFd, buffer, sizeof(buffer));
  if (n > 0)
    ioText.append(buffer, static_cast<size_t>(n));
  else if (n == 0 || (errno != EAGAIN && errno != EINTR))
    ioOpen = false;
}
} // namespace

TEST(DecoderSignals, StopWithWholeLinesWhileTheInputStaysOpen)
{
  if (std::string(QORTCL_BINARY).empty())
    GTEST_SKIP() << "the decoder is not built";
  std::signal(SIGPIPE, SIG_IGN);
  const std::string query = WriteQuery();
  const Case cases[] = {
    {SIGINT, 130, "SIGINT", "1", true},
    {SIGTERM, 143, "SIGTERM", "4", true},
    {SIGINT, 130, "SIGINT", "4", false},
    {SIGTERM, 143, "SIGTERM", "1", false},
  };
  for (const Case& c : cases)
  {
    int in[2], out[2], err[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    posix_spawnattr_setsigdefault(&attr, &set);
    sigemptyset(&set);
    posix_spawnattr_setsigmask(&attr, &set);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::vector<std::string> args = {QORTCL_BINARY, "decode", "--no-progress", "--no-summary",
                                     "--threads", c.threads, query, "-"};
    std::vector<char*> argv;
    for (auto& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ::fcntl(in[1], F_SETFL, O_NONBLOCK);
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    ::fcntl(err[0], F_SETFL, O_NONBLOCK);

    // Waiting: a few rows and a cut line go in; once qortcl has taken them (its handlers are
    // in place then) and waits for more, the signal. Flowing: rows go in until output comes
    // back, then a cut line and the signal. The input stays open.
    std::string stdoutText, stderrText, chunk;
    long long line = 0;
    if (c.waiting)
    {
      for (int i = 0; i < 2000; ++i)
        chunk += "x," + std::to_string(++line) + "\n";
      chunk += "y,12";
      ::fcntl(in[1], F_SETFL, 0);
      ASSERT_EQ(::write(in[1], chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
      for (int left = 1; left > 0;)
      {
        ASSERT_EQ(::ioctl(in[1], FIONREAD, &left), 0);
        ::usleep(left > 0 ? 1000 : 200000);
      }
      ASSERT_EQ(::kill(pid, c.signal), 0);
    }
    bool outOpen = true, errOpen = true, signalled = c.waiting, stuck = false;
    while (outOpen || errOpen)
    {
      pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {signalled ? -1 : in[1], POLLOUT, 0}};
      int ready = ::poll(fds, 3, 60000);
      if (ready == 0)
      {
        stuck = true; // it did not stop: end it, and fail
        ::kill(pid, SIGKILL);
        break;
      }
      if (fds[0].revents)
        Drain(out[0], stdoutText, outOpen);
      if (fds[1].revents)
        Drain(err[0], stderrText, errOpen);
      if (!signalled && !stdoutText.empty())
      {
        ::fcntl(in[1], F_SETFL, 0);
        ASSERT_EQ(::write(in[1], "y,12", 4), 4);
        ASSERT_EQ(::kill(pid, c.signal), 0);
        signalled = true;
      }
      else if (!signalled && (fds[2].revents & POLLOUT))
      {
        if (chunk.empty())
          for (int i = 0; i < 1000; ++i)
            chunk += "x," + std::to_string(++line) + "\n";
        ssize_t n = ::write(in[1], chunk.data(), chunk.size());
        if (n > 0)
          chunk.erase(0, static_cast<size_t>(n));
      }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    ASSERT_FALSE(stuck) << c.name << ": qortcl did not stop";
    ASSERT_TRUE(WIFEXITED(status)) << c.name << ": ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << c.name << ": " << stderrText;

    // One line on stderr, naming the signal and the rows written.
    EXPECT_EQ(std::count(stderrText.begin(), stderrText.end(), '\n'), 1) << stderrText;
    EXPECT_EQ(stderrText.rfind(std::string("qortcl: stopped by ") + c.name, 0), 0u) << stderrText;
    ASSERT_FALSE(stdoutText.empty());
    EXPECT_EQ(stdoutText.back(), '\n') << c.name << ": the output ends inside a line";
    // Lines 1..n in order; the cut line (n + 1 at most) is not among them.
    long long expected = 1;
    size_t pos = 0;
    while (pos < stdoutText.size())
    {
      size_t end = stdoutText.find('\n', pos);
      std::string one = stdoutText.substr(pos, end - pos);
      std::string want = "{\"line\":" + std::to_string(expected) + ",";
      ASSERT_EQ(one.rfind(want, 0), 0u) << c.name << ": line " << expected << " is " << one;
      EXPECT_EQ(one.back(), '}');
      ++expected;
      pos = end + 1;
    }
    EXPECT_LE(expected - 1, line) << c.name << ": the cut line became a row";
    EXPECT_NE(stderrText.find("after " + std::to_string(expected - 1) + " rows"), std::string::npos) << stderrText;
  }
  ::unlink(query.c_str());
}
