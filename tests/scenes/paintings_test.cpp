#include "Paint.h"

#include "scenes/LofiCatalog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSet>

namespace {

// The generator draws inside a GUI application (offscreen); the check does the same, so
// that both pick the same image plugins and settings.
class GuiApp : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (QCoreApplication::instance())
            return;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "velmora_scenes_tests";
        static char* argv[] = {name, nullptr};
        // Kept to the end of the process: tearing it down after the test framework's own
        // clean-up is not safe.
        new QGuiApplication(argc, argv);
    }
};

const auto* const guiApp = ::testing::AddGlobalTestEnvironment(new GuiApp);

class ScenePainting : public ::testing::TestWithParam<int> {};

QString committed(const QString& id)
{
    return QStringLiteral(VELMORA_SOURCE_DIR "/assets/scenes/") + id + QLatin1Char('/') + id + QStringLiteral(".jpg");
}

} // namespace

// The generator is deterministic and the committed painting is what it draws today: a
// change to a scene's shapes shows up here until the paintings are written again
// (sceneart write assets/scenes).
TEST_P(ScenePainting, CommittedFileIsTheGeneratorsDrawing)
{
    const LofiSpec& spec = LofiCatalog::all().at(GetParam());
    QFile file(committed(spec.id));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
    const QByteArray stored = file.readAll();
    const QByteArray fresh = encodeScene(spec);
    ASSERT_FALSE(fresh.isEmpty());
    EXPECT_TRUE(stored == fresh) << qPrintable(spec.id) << ": regenerate with sceneart";
    EXPECT_LT(stored.size(), 1200 * 1024);

    const QImage image = QImage::fromData(stored, "jpg");
    EXPECT_EQ(image.size(), QSize(2560, 1440));
    // The painting is not one flat colour: something was drawn.
    const QImage small = image.scaled(16, 9);
    QSet<QRgb> colours;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 16; ++x)
            colours.insert(small.pixel(x, y));
    EXPECT_GT(colours.size(), 8);
}

TEST(ScenePaintings, PixelScenesKeepTheirArtGrid)
{
    // Every 8 x 8 block of a pixel scene is one art pixel before compression.
    for (const LofiSpec& spec : LofiCatalog::all()) {
        if (!spec.pixel)
            continue;
        const QImage image = paintScene(spec);
        ASSERT_EQ(image.size(), QSize(2560, 1440));
        for (int by = 0; by < 180; by += 37)
            for (int bx = 0; bx < 320; bx += 29)
                for (int k = 1; k < 8; ++k)
                    ASSERT_EQ(image.pixel(bx * 8 + k, by * 8 + 7 - k), image.pixel(bx * 8, by * 8)) << qPrintable(spec.id);
    }
}

INSTANTIATE_TEST_SUITE_P(All, ScenePainting, ::testing::Range(0, 24));
