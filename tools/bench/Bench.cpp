#include "Bench.h"

#include "shaders/GPU.h"

#include <QGuiApplication>
#include <QProcess>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace bench {

namespace {

std::vector<Case>& cases()
{
    static std::vector<Case> list;
    return list;
}

struct Stop : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace

int add(const Case& c)
{
    cases().push_back(c);
    return int(cases().size());
}

void print(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::fputs("  ", stdout);
    std::vprintf(format, args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    va_end(args);
}

void require(bool condition, const QString& what)
{
    if (!condition)
        throw Stop(what.toStdString());
}

QString rendererName() { return GPU::shared().device->rendererName(); }

} // namespace bench

namespace {

void usage()
{
    std::printf("velmora-bench [--list] [NAME...]\n"
                "Runs the cases whose names contain one of the NAMEs (all without any) and prints\n"
                "their figures. The GPU cases need an X display (xvfb-run).\n");
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> wanted;
    bool list = false;
    bool inProcess = false;   // the child that runs one fresh case
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--list"))
            list = true;
        else if (!std::strcmp(argv[i], "--in-process"))
            inProcess = true;
        else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            usage();
            return 0;
        } else
            wanted.emplace_back(argv[i]);
    }
    std::vector<bench::Case> chosen;
    for (const bench::Case& c : bench::cases())
        if (wanted.empty() || std::any_of(wanted.begin(), wanted.end(), [&](const std::string& w) {
                return std::string(c.name).find(w) != std::string::npos;
            }))
            chosen.push_back(c);
    std::sort(chosen.begin(), chosen.end(), [](const bench::Case& a, const bench::Case& b) { return std::strcmp(a.name, b.name) < 0; });
    if (list) {
        for (const bench::Case& c : chosen)
            std::printf("%-20s %s\n", c.name, c.what);
        return 0;
    }
    if (chosen.empty()) {
        std::fprintf(stderr, "velmora-bench: no case is named so (--list shows them)\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    int stopped = 0;

    if (inProcess) {
        try {
            for (const bench::Case& c : chosen)
                if (wanted.size() == 1 && wanted.front() == c.name)
                    c.run();
        } catch (const std::exception& e) {
            std::printf("  stopped: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    for (const bench::Case& c : chosen) {
        std::printf("%s: %s\n", c.name, c.what);
        std::fflush(stdout);
        if (c.fresh) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--in-process"), QString::fromLatin1(c.name) });
            if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
                ++stopped;
            continue;
        }
        try {
            c.run();
        } catch (const std::exception& e) {
            std::printf("  stopped: %s\n", e.what());
            ++stopped;
        }
    }
    return stopped ? 1 : 0;
}
