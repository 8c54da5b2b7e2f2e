#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs a desktop's command-line tool with an argument list (never through a shell).
class ToolRunner {
public:
    struct Result {
        bool ran = false;  // started and finished in time
        int exitCode = -1;
        QByteArray output; // standard output
        bool ok() const { return ran && exitCode == 0; }
    };

    virtual ~ToolRunner() = default;
    virtual Result run(const QString& program, const QStringList& arguments) = 0;
    // Whether the program can be found on PATH.
    virtual bool exists(const QString& program) = 0;
};

// QProcess, synchronously, with a time limit so a stuck tool never hangs the program.
class ProcessToolRunner final : public ToolRunner {
public:
    explicit ProcessToolRunner(int timeoutMilliseconds = 5000) : timeout_(timeoutMilliseconds) {}
    Result run(const QString& program, const QStringList& arguments) override;
    bool exists(const QString& program) override;

private:
    int timeout_;
};
