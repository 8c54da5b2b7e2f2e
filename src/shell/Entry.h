#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string_view>

// The developer options of the command line, and which one a command line asks for.
struct DevJob {
    enum class Kind { none, renderWelcome, lofiTest, soundWav, soundTest, renderTest, fireTest, bench, listSurfaces };

    Kind kind = Kind::none;
    QString path;       // --render-welcome folder, --sound-wav output file, --fire-test folder
    QString layer;      // --sound-wav layer name
    float seconds = 60; // --sound-wav duration
    QString refusal;    // set when the job's arguments are refused; the job then does not run
};

namespace Entry {

// The first option present, tried in the fixed order; options that lack their
// arguments are skipped and the search goes on. Kind::none starts the program.
DevJob findDevJob(const QStringList& args);

// A --sound-wav duration: a finite, non-negative number that a WAV file can hold.
// Text that is no number as a whole gives 60; "nan", "inf", negative and absurdly long
// durations are refused (nothing), with the reason in *why.
std::optional<float> soundSeconds(std::string_view text, QString* why);

// The longest --sound-wav duration: a 16-bit stereo 48 kHz WAV holds at most 4 GiB of samples.
inline constexpr float maxSoundSeconds = 6 * 3600;

// --help and --version: answered from what the program carries, before anything is read
// or written. Either one anywhere among the arguments; --help wins.
enum class Answer { none, help, version };
Answer findAnswer(const QStringList& args);
QString usage();
QString versionLine();

// The options of a normal start that nobody takes: neither ours (nor the words given to a
// skipped developer option) nor the toolkit's own (-style, -session, ...). Free words
// that are no option are left alone.
QStringList unknownOptions(const QStringList& args);

// A path argument as an absolute file path (relative to the current folder).
QString filePath(const QString& argument);

// Runs a developer job; returns the process exit status: 0, or 1 when a job that draws
// finds no display or when what a job writes cannot be written (said on stderr).
int runDevJob(const DevJob& job, const QStringList& args, int argc, char** argv);

} // namespace Entry
