#pragma once

// A property every input must keep: when it does not, the target stops at once, and libFuzzer
// keeps the input that broke it.
inline void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}
