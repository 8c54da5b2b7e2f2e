#pragma once

#include "devmodes/BenchTiming.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

// The cases of velmora-bench: each measures one surface (a picture, a field, a frame, a
// tick) and prints its figures: milliseconds of CPU per frame (all threads of the process,
// the software rasteriser's included) and what else the notes quote. A case is a function
// in one of this folder's files:
//
//     BENCH_CASE(roomFrame, "the room's kept frame at 1920 x 1080")
//     {
//         ...
//         bench::print("cpu %.2f ms a frame", ms);
//     }
//
// The figures are for people; nothing here passes or fails on a time.
namespace bench {

struct Case {
    const char* name;
    const char* what;
    void (*run)();
    bool fresh = false;   // runs in a process of its own (start-up costs)
};

// Adds a case to the list (BENCH_CASE does it when the program starts).
int add(const Case& c);

// The clocks, shared with the program's --bench report.
using BenchTiming::cpuMs;
using BenchTiming::Meter;
using BenchTiming::median;
using BenchTiming::wallMs;

// Prints one line of figures, indented under the case's heading.
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Stops the case with a message when what it needs is not there (no GL, no file).
void require(bool condition, const QString& what);

// The name of the GL renderer the GPU cases draw with.
QString rendererName();

} // namespace bench

#define BENCH_CASE(name, what) BENCH_CASE_OF(name, what, false)
// A case that measures what a process pays once (a first use): it runs in a fresh one.
#define BENCH_FRESH_CASE(name, what) BENCH_CASE_OF(name, what, true)

#define BENCH_CASE_OF(name, what, fresh)                                                          \
    static void name##Bench();                                                                    \
    [[maybe_unused]] static const int name##Registered = bench::add({ #name, what, &name##Bench, fresh }); \
    static void name##Bench()
