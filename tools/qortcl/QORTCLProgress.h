// The decoder's progress line on standard error: rows, MiB read, rows/s and, for an input of
// known size, a percentage and an estimate of the time left. On a terminal the line is
// rewritten in place; elsewhere each update is a line of its own.
#pragma once

#include <chrono>
#include <cstdio>

class QORTCLProgress
{
public:
  // iTotalBytes: the size of the input, negative when unknown.
  QORTCLProgress(bool iOn, bool iTerminal, long long iTotalBytes, std::FILE* iOut = stderr);

  // iBytes: the bytes of the input taken so far (in the unit of iTotalBytes). Shows the line
  // at most twice a second on a terminal, once a second elsewhere; iFinal shows it always
  // and ends it.
  void Tick(long long iRows, long long iBytes, bool iFinal = false);

private:
  typedef std::chrono::steady_clock _Clock;

  bool _on;
  bool _terminal;
  long long _total;
  std::FILE* _out;
  _Clock::time_point _start;
  _Clock::time_point _last;
  int _lastLength = 0;
};
