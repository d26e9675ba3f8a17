// Small helpers shared by the test programs.
#pragma once

#include <cstdio>
#include <string>

// ThreadSanitizer's runtime defines the global operator new itself, so tests that replace it
// are skipped there.
#if defined(__SANITIZE_THREAD__)
#define QORTCL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QORTCL_THREAD_SANITIZER 1
#endif
#endif

// What was written to ioFile from its start, after which the file is closed.
inline std::string ReadFromStartAndClose(std::FILE* ioFile)
{
  std::fflush(ioFile);
  std::rewind(ioFile);
  std::string out;
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), ioFile)) > 0)
    out.append(buffer, n);
  std::fclose(ioFile);
  return out;
}
