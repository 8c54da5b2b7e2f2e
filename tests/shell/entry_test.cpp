#include "../lofiaudio/SeedHook.h"
#include "lofiaudio/LofiAudio.h"
#include "shell/Entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QDirIterator>
#include <set>
#include <gtest/gtest.h>

namespace {

QStringList argv(std::initializer_list<const char*> words)
{
    QStringList list{QStringLiteral("/usr/bin/velmora")};
    for (const char* w : words)
        list << QString::fromUtf8(w);
    return list;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(Entry, FindsTheFirstOptionInTheFixedOrder)
{
    using K = DevJob::Kind;
    struct Case { std::initializer_list<const char*> args; K kind; };
    const Case cases[] = {
        {{}, K::none},
        {{"--unknown", "x"}, K::none},
        {{"--show-welcome"}, K::none},
        {{"--render-welcome"}, K::none},               // no folder: skipped
        {{"--bench", "--render-welcome"}, K::bench},   // last argument: skipped, bench runs
        {{"--render-welcome", "out", "--bench"}, K::renderWelcome},
        {{"--bench", "--list-surfaces"}, K::bench},
        {{"--list-surfaces", "--bench"}, K::bench},    // order of the table, not of the line
        {{"--list-surfaces"}, K::listSurfaces},
        {{"--lofi-test"}, K::lofiTest},                // runs even without its folder
        {{"--sound-wav", "rain", "12"}, K::none},      // three arguments needed
        {{"--sound-wav", "rain", "12", "--bench"}, K::soundWav},
        {{"--sound-test", "--render-test"}, K::soundTest},
        {{"--render-test"}, K::renderTest},
        {{"--fire-test"}, K::none},
        {{"--fire-test", "--bench"}, K::fireTest},     // the next word is its folder
        {{"--BENCH"}, K::none},                        // case-sensitive
        {{"--bench=1"}, K::none},                      // whole arguments only
    };
    for (const Case& c : cases) {
        const QStringList args = argv(c.args);
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(Entry::findDevJob(args).kind, c.kind);
    }
}

TEST(Entry, SoundWavTakesLayerSecondsAndPath)
{
    const DevJob job = Entry::findDevJob(argv({"x", "--sound-wav", "traffic", "12", "out.wav"}));
    ASSERT_EQ(job.kind, DevJob::Kind::soundWav);
    EXPECT_EQ(job.layer, QStringLiteral("traffic"));
    EXPECT_EQ(job.seconds, 12.0f);
    EXPECT_EQ(job.path, QDir::current().absoluteFilePath(QStringLiteral("out.wav")));
    EXPECT_TRUE(job.refusal.isEmpty());
}

TEST(Entry, SoundSecondsRules)
{
    struct Case { const char* text; std::optional<float> seconds; };
    const Case cases[] = {
        {"12", 12.0f},     {"2.5", 2.5f},   {"+3", 3.0f},    {"0", 0.0f},
        {"1e1", 10.0f},    {"abc", 60.0f},  {"", 60.0f},     {"12s", 60.0f},
        {" 12", 60.0f},    {"1,5", 60.0f},  {"0x10", 60.0f},
        {"nan", std::nullopt}, {"inf", std::nullopt}, {"-infinity", std::nullopt},
        {"-1", std::nullopt},  {"1e30", std::nullopt}, {"1e50", std::nullopt},
        {"21600", 21600.0f},   {"21601", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QString why;
        const auto seconds = Entry::soundSeconds(c.text, &why);
        EXPECT_EQ(seconds, c.seconds);
        EXPECT_EQ(why.isEmpty(), c.seconds.has_value());
    }
}

TEST(Entry, RefusedSecondsStillChooseTheJobButCarryTheReason)
{
    const DevJob job = Entry::findDevJob(argv({"--sound-wav", "rain", "nan", "o.wav"}));
    EXPECT_EQ(job.kind, DevJob::Kind::soundWav);
    EXPECT_FALSE(job.refusal.isEmpty());
}

TEST(Entry, LofiTestCarriesARefusedNumberAndPrintsItWithoutDrawing)
{
    EXPECT_TRUE(Entry::findDevJob(argv({"--lofi-test", "out", "study", "6", "640"})).refusal.isEmpty());
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("out"));
    const QStringList args = argv({"--lofi-test", folder.toUtf8().constData(), "all", "inf"});
    const DevJob job = Entry::findDevJob(args);
    EXPECT_EQ(job.kind, DevJob::Kind::lofiTest);
    EXPECT_TRUE(job.refusal.startsWith(QStringLiteral("--lofi-test: the warm-up"))) << job.refusal.toStdString();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Entry::runDevJob(job, args, 0, nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), job.refusal.toStdString() + "\n");
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(Entry, SoundWavRendersWithOnlyTheFireFlag)
{
    QTemporaryDir dir;
    const QString byEntry = dir.filePath(QStringLiteral("entry.wav"));
    FixedSeeds seeds(11);
    const QStringList args = argv({"--sound-wav", "neon", "10", byEntry.toUtf8().constData()});
    EXPECT_EQ(Entry::runDevJob(Entry::findDevJob(args), args, 0, nullptr), 0);
    const QByteArray bytes = readAll(byEntry);
    EXPECT_EQ(bytes.size(), 44 + 938 * 2048);

    // Neon's buzz bursts wait for `zap`, which the option leaves down.
    LofiFlags none, zap;
    zap.zap = true;
    seeds.restart(11);
    LofiAudio::wav("neon", 10, none, dir.filePath(QStringLiteral("none.wav")));
    seeds.restart(11);
    LofiAudio::wav("neon", 10, zap, dir.filePath(QStringLiteral("zap.wav")));
    EXPECT_EQ(bytes, readAll(dir.filePath(QStringLiteral("none.wav"))));
    EXPECT_NE(bytes, readAll(dir.filePath(QStringLiteral("zap.wav"))));
}

TEST(Entry, SoundWavSecondsThatAreNoNumberRenderAMinute)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fire.wav"));
    const QStringList args = argv({"--sound-wav", "fire", "x", path.toUtf8().constData()});
    EXPECT_EQ(Entry::runDevJob(Entry::findDevJob(args), args, 0, nullptr), 0);
    EXPECT_EQ(QFileInfo(path).size(), 44 + 5625 * 2048);
}

TEST(Entry, RefusedSoundWavJobsPrintWhyAndExitZero)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("o.wav"));
    struct Case { const char* layer; const char* seconds; const char* says; };
    const Case cases[] = {
        {"rain", "10", "no such layer\n"},
        {"nosuch", "10", "no such layer\n"},
        {"city", "nan", "--sound-wav: "},
        {"city", "-2", "--sound-wav: "},
        {"city", "1e12", "--sound-wav: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layer) + " " + c.seconds);
        const QStringList args = argv({"--sound-wav", c.layer, c.seconds, path.toUtf8().constData()});
        testing::internal::CaptureStdout();
        EXPECT_EQ(Entry::runDevJob(Entry::findDevJob(args), args, 0, nullptr), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout().rfind(c.says, 0), 0u);
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST(Entry, HelpAndVersionAreFoundAnywhereAndHelpWins)
{
    using A = Entry::Answer;
    struct Case { std::initializer_list<const char*> args; A answer; };
    const Case cases[] = {
        {{}, A::none},
        {{"--help"}, A::help},
        {{"-h"}, A::help},
        {{"--version"}, A::version},
        {{"--bench", "--version"}, A::version},           // before any developer option
        {{"--render-welcome", "out", "--help"}, A::help},
        {{"--version", "--help"}, A::help},
        {{"--HELP"}, A::none},
        {{"--help=1"}, A::none},
        {{"-v"}, A::none},
    };
    for (const Case& c : cases) {
        const QStringList args = argv(c.args);
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(Entry::findAnswer(args), c.answer);
    }
    // The program's own name is no option, whatever it is called.
    EXPECT_EQ(Entry::findAnswer({QStringLiteral("--help")}), A::none);
}

TEST(Entry, UnknownOptionsOfANormalStart)
{
    struct Case { std::initializer_list<const char*> args; QStringList unknown; };
    const Case cases[] = {
        {{}, {}},
        {{"--show-welcome"}, {}},
        {{"--no-such-option", "--show-welcome"}, {"--no-such-option"}},
        {{"--show-welcom"}, {"--show-welcom"}},
        {{"-x", "--bench=1"}, {"-x", "--bench=1"}},
        {{"free", "words"}, {}},                          // no options: left alone
        {{"-", "--"}, {}},
        {{"--fire-test"}, {}},                            // skipped for want of its folder
        {{"--sound-wav", "rain", "-3"}, {}},              // the words given to a skipped option
        {{"--render-welcome"}, {}},
        {{"-style", "fusion", "--session", "-1", "-reverse"}, {}},  // the toolkit's
        {{"-style=fusion", "-qmljsdebugger=port:1234", "-stylish"}, {"-stylish"}},
        {{"-platform", "-oops"}, {}},                     // a value, however it looks
    };
    for (const Case& c : cases) {
        const QStringList args = argv(c.args);
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(Entry::unknownOptions(args), c.unknown);
    }
}

// Every option and every environment variable the sources read is in the usage text: a new
// one that is not documented fails here.
TEST(Entry, UsageNamesEveryOptionAndEnvironmentVariableTheProgramReads)
{
    const QString usage = Entry::usage();
    std::set<QString> options, variables;
    const QRegularExpression option(QStringLiteral(R"re("(--[a-z]+(?:-[a-z]+)*)")re"));
    const QRegularExpression variable(QStringLiteral(R"re("((?:TOLVEK|LOFI|VELMORA)_[A-Z_]+)")re"));
    QDirIterator files(QStringLiteral(VELMORA_SOURCE_DIR "/src"), {QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (const auto& m : option.globalMatch(text))
            options.insert(m.captured(1));
        for (const auto& m : variable.globalMatch(text))
            variables.insert(m.captured(1));
    }
    // Only the test builds of the program read this one.
    variables.erase(QStringLiteral("VELMORA_UPDATE_TEST_DEADLINE"));
    EXPECT_GE(options.size(), 11u);
    EXPECT_GE(variables.size(), 16u);
    for (const QString& name : options)
        EXPECT_TRUE(usage.contains(name + QLatin1Char(' ')) || usage.contains(name + QLatin1Char('\n'))) << name.toStdString();
    for (const QString& name : variables)
        EXPECT_TRUE(usage.contains(QLatin1Char(' ') + name)) << name.toStdString();
}
