// What the fuzz targets share: a check that stops the run with the input kept
// when an invariant breaks.
#pragma once

#include <cstdio>
#include <cstdlib>

// libFuzzer keeps the input of a run that aborts, so a broken invariant is a crash.
#define FUZZ_CHECK(condition)                                                    \
  do {                                                                           \
    if (!(condition)) {                                                          \
      std::fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__, \
                   #condition);                                                  \
      std::abort();                                                              \
    }                                                                            \
  } while (0)
