#include "platform/Bundle.h"
#include "platform/audio/AudioCodecs.h"
#include "platform/audio/AudioFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const QString kSine = QStringLiteral(VELMORA_FIXTURES "/sine-480hz-48k.m4a");

// Whether this process maps a file whose name holds `part`.
bool mapped(const char* part)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(part);
}

// Exits 0 when FFmpeg comes in with the first sound file read and not before: a file that
// is not there loads nothing, a real one loads the module and FFmpeg with it.
[[noreturn]] void readOneFileInAFreshProcess()
{
    const bool before = mapped("libavcodec") || mapped("libavformat") || mapped(AudioCodecs::kModuleName);
    QString error;
    const bool missingRead = bool(AudioFile::decode(QStringLiteral("/no/such/loop.m4a"), &error));
    const bool afterMissing = AudioCodecs::loaded() || mapped("libavcodec");
    const auto buffer = AudioFile::decode(kSine, &error);
    const bool after = AudioCodecs::loaded() && mapped("libavcodec") && mapped(AudioCodecs::kModuleName);
    std::exit(!before && !missingRead && !afterMissing && buffer && buffer->frameLength() == 96000 && after ? 0 : 1);
}

} // namespace

TEST(AudioCodecsDeathTest, FfmpegComesInWithTheFirstSoundFileReadAndNotBefore)
{
    // In a process of its own: other tests here have read sound files already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(readOneFileInAFreshProcess(), testing::ExitedWithCode(0), "");
}

TEST(AudioCodecs, AMissingOrForeignModuleGivesAMessage)
{
    QTemporaryDir empty, junk, foreign;
    // Not a library at all.
    QFile bad(junk.filePath(QLatin1String(AudioCodecs::kModuleName)));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a shared object");
    bad.close();
    // A library, but without the entry point.
    const QString zlib = QStringLiteral("/lib/x86_64-linux-gnu/libz.so.1");
    const bool haveForeign = QFile::copy(zlib, foreign.filePath(QLatin1String(AudioCodecs::kModuleName)));
    struct Case {
        QString folder;
        const char* says;
    };
    std::vector<Case> cases = {{empty.path(), "no sound decoder"}, {junk.path(), "did not load"}};
    if (haveForeign)
        cases.push_back({foreign.path(), "is not this program's"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        QString error;
        EXPECT_EQ(AudioCodecs::load({c.folder}, &error), nullptr);
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << error.toStdString();
    }
    // The first folder that holds the module wins; the ones before it are passed over.
    QString error;
    const AudioCodecs::Api* api
        = AudioCodecs::load({empty.path(), QFileInfo(Bundle::executablePath()).absolutePath()}, &error);
    ASSERT_NE(api, nullptr) << error.toStdString();
    EXPECT_EQ(api->version, AudioCodecs::kApiVersion);
    auto decoder = api->openDecoder(kSine, &error);
    ASSERT_TRUE(decoder) << error.toStdString();
    EXPECT_EQ(decoder->rate, 48000);
    EXPECT_EQ(decoder->channels, 2);
}
