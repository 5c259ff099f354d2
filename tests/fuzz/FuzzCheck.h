#pragma once

#include <cstdio>
#include <cstdlib>

// A property that a harness checks on every input. A broken one stops the run with a crash report, so
// that libFuzzer keeps the input that shows it.
#define FUZZ_CHECK(condition, what)                                                                                    \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "property broken at %s:%d: %s\n", __FILE__, __LINE__, what);                          \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
