// The program's --bench report, each GPU line followed by the wall clock around its frames'
// commit and wait: the check on the GPU's timer queries (on a software rasteriser they
// count its threads' time, which the wall clock around a finish bounds).
#include "Bench.h"

#include "devmodes/Bench.h"

BENCH_CASE(benchMode, "the --bench report with the wall clock around every GPU frame")
{
    Bench::Options options;
    options.wall = true;
    Bench::run(options);
    bench::print("on %s", qPrintable(bench::rendererName()));
}
