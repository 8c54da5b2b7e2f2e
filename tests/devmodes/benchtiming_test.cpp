// The figures of the benchmark reports: the C library's fixed notation, column for column,
// with a full stop for the decimal point under any locale.
#include "devmodes/BenchTiming.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

std::string printfFixed(double value, int decimals, int width)
{
    char text[512];
    std::snprintf(text, sizeof text, "%*.*f", width, decimals, value);
    return text;
}

// Under the "C" locale the figures are what printf writes.
TEST(BenchTiming, FixedMatchesPrintfInTheCLocale)
{
    std::setlocale(LC_ALL, "C");
    const double values[] = { 0, 0.004999, 0.005001, 1.5, 12.3456, 999.999, 1234.5678, 1e7, -0.5, -0.0001, 0.125, 3.0e-9 };
    for (double v : values)
        for (int decimals : { 2, 3 })
            for (int width : { 0, 6, 10 })
                EXPECT_EQ(BenchTiming::fixed(v, decimals, width), printfFixed(v, decimals, width))
                    << v << " with " << decimals << " decimals in " << width;
    EXPECT_EQ(BenchTiming::fixed(std::numeric_limits<double>::quiet_NaN(), 2, 6), "   nan");
    EXPECT_EQ(BenchTiming::fixed(-std::numeric_limits<double>::infinity(), 2, 6), "  -inf");
    EXPECT_EQ(BenchTiming::fixed(std::numeric_limits<double>::max(), 3).size(), printfFixed(std::numeric_limits<double>::max(), 3, 0).size());
}

TEST(BenchTiming, ReportLinesKeepTheirColumns)
{
    struct Case {
        std::string line, expected;
    };
    const Case cases[] = {
        { BenchTiming::gpuLine("empty pass (clear only)", 0.1234), "  empty pass (clear only)              0.12 ms GPU" },
        { BenchTiming::gpuLine("room pixelvillage: cold + frost", 123.456), "  room pixelvillage: cold + frost    123.46 ms GPU" },
        { BenchTiming::gpuLine("overlay: fireflies only (140 fireflies)", 1234.5),
          "  overlay: fireflies only (140 fireflies) 1234.50 ms GPU" },
        { BenchTiming::cpuLine("snow step (full snowfall)", 0.04567), "  snow step (full snowfall)           0.046 ms" },
        { BenchTiming::cpuLine("window list (X server)", 12.0), "  window list (X server)             12.000 ms" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.line, c.expected);
}

// A German locale writes a decimal comma with printf; the report's figures keep the full
// stop. The locale is made here when the system has none installed.
TEST(BenchTiming, FiguresIgnoreAGermanLocale)
{
    QTemporaryDir made;
    const char* names[] = { "de_DE.UTF-8", "de_DE.utf8", "de_DE" };
    bool german = false;
    for (const char* name : names)
        german = german || std::setlocale(LC_NUMERIC, name);
    if (!german && made.isValid()) {
        const int status = QProcess::execute(QStringLiteral("localedef"),
                                             { QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                               QStringLiteral("UTF-8"), made.filePath(QStringLiteral("de_DE.UTF-8")) });
        if (status == 0 || QDir(made.filePath(QStringLiteral("de_DE.UTF-8"))).exists()) {
            qputenv("LOCPATH", made.path().toUtf8());
            german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        }
    }
    if (!german)
        GTEST_SKIP() << "no German locale here, and none can be made";
    ASSERT_EQ(printfFixed(1.5, 2, 0), "1,50");   // the locale is in force
    EXPECT_EQ(BenchTiming::fixed(1.5, 2), "1.50");
    EXPECT_EQ(BenchTiming::gpuLine("overlay: frost 2.45", 12.5), "  overlay: frost 2.45                 12.50 ms GPU");
    EXPECT_EQ(BenchTiming::cpuLine("rain vertices", 0.25), "  rain vertices                       0.250 ms");
    std::setlocale(LC_NUMERIC, "C");
    qunsetenv("LOCPATH");
}

TEST(BenchTiming, MedianOfAnOddAndAnEvenCount)
{
    std::vector<double> none;
    EXPECT_EQ(BenchTiming::median(none), 0);
    std::vector<double> odd { 5, 1, 3 };
    EXPECT_EQ(BenchTiming::median(odd), 3);
    std::vector<double> even { 4, 1, 3, 2 };
    EXPECT_EQ(BenchTiming::median(even), 3);
}

} // namespace
