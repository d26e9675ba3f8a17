/*
 * Prints a throttled status line from running totals that the caller hands in. The constructor
 * fixes the start time; Tick compares the clock with the time of the last line shown, and works
 * out the rate, the share done and the time left from the totals alone. Ticks that are skipped
 * therefore lose nothing. The last call must pass iFinal, or a terminal line is left without its
 * line end.
 */
#include "QORTCLProgress.h"

#include <string>

namespace
{
constexpr double MiB = 1024.0 * 1024.0;

void AppendDuration(std::string& ioText, double iSeconds)
{
  // Rounded to the nearest second: 3725.4 becomes 3725 and shows as 1:02:05, while 59.6 becomes 60
  // and shows as 1:00.
  long long s = static_cast<long long>(iSeconds + 0.5);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof(text), "%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
  else
    std::snprintf(text, sizeof(text), "%lld:%02lld", s / 60, s % 60);
  ioText += text;
}
} // namespace

QORTCLProgress::QORTCLProgress(bool iOn, bool iTerminal, long long iTotalBytes, std::FILE* iOut)
  : _on(iOn), _terminal(iTerminal), _total(iTotalBytes), _out(iOut), _start(_Clock::now()), _last(_start)
{
}

void QORTCLProgress::Tick(long long iRows, long long iBytes, bool iFinal)
{
  if (!_on)
    return;
  _Clock::time_point now = _Clock::now();
  // _last begins as the start time, so the first line waits a full interval too, and a short run
  // shows only its final line.
  if (!iFinal && now - _last < std::chrono::milliseconds(_terminal ? 500 : 1000))
    return;
  _last = now;
  double seconds = std::chrono::duration<double>(now - _start).count();
  double rate = seconds > 0 ? static_cast<double>(iRows) / seconds : 0.0;
  char part[160];
  std::string line = "qortcl: ";
  if (_total > 0)
  {
    double done = static_cast<double>(iBytes) / static_cast<double>(_total);
    if (done > 1)
      done = 1;
    std::snprintf(part, sizeof(part), "%.1f%%, %lld rows, %.1f of %.1f MiB, %.0f rows/s", done * 100.0, iRows,
                  static_cast<double>(iBytes) / MiB, static_cast<double>(_total) / MiB, rate);
    line += part;
    if (!iFinal && iBytes > 0 && seconds > 0)
    {
      line += ", ETA ";
      // Assumes that the rest runs at the average speed so far: 10 seconds for 25 of 100 MiB give
      // 10 * 75 / 25 = 30 seconds.
      AppendDuration(line, seconds * static_cast<double>(_total - iBytes) / static_cast<double>(iBytes));
    }
  }
  else
  {
    std::snprintf(part, sizeof(part), "%lld rows, %.1f MiB, %.0f rows/s", iRows, static_cast<double>(iBytes) / MiB,
                  rate);
    line += part;
  }
  if (_terminal)
  {
    // Blanks over the end of a longer previous line.
    int length = static_cast<int>(line.size());
    // A carriage return moves the cursor but clears nothing: 50 characters after a line of 60 need
    // 10 blanks. _lastLength keeps the length without those blanks.
    if (length < _lastLength)
      line.append(static_cast<size_t>(_lastLength - length), ' ');
    _lastLength = length;
    std::fprintf(_out, "\r%s%s", line.c_str(), iFinal ? "\n" : "");
  }
  else
    std::fprintf(_out, "%s\n", line.c_str());
  std::fflush(_out);
}
