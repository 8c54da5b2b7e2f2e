// The lofi catalogue the controller uses: scene records, stills, and windows that show a
// scene only when its painting is there.
#include "GpuTestSupport.h"
#include "lofi/LofiPrefs.h"
#include "lofi/LofiWindow.h"
#include "platform/Screens.h"
#include "shell/LofiScenes.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace {

LofiSpec spec(const QString& id)
{
    LofiSpec s;
    s.id = id;
    s.title = id.toUpper();
    s.style = QStringLiteral("Painted Anime");
    s.effects = { { QStringLiteral("rain"), QStringLiteral("Rain") } };
    s.sounds = { LofiSound { QStringLiteral("rain"), QStringLiteral("Rain"), QStringLiteral("rain"), 0.4f, true } };
    return s;
}

} // namespace

TEST(LofiScenes, ShowsASceneOnlyWithItsPainting)
{
    QTemporaryDir dir;
    const QString painting = dir.filePath(QStringLiteral("painted.jpg"));
    QImage image(320, 180, QImage::Format_RGB32);
    image.fill(QColor(90, 60, 30));
    ASSERT_TRUE(image.save(painting));
    LofiScenes scenes({ spec(QStringLiteral("painted")), spec(QStringLiteral("unpainted")) },
                      [&](const LofiSpec& s) -> std::optional<QString> {
                          if (s.id == QLatin1String("painted"))
                              return painting;
                          return std::nullopt;
                      });

    const auto all = scenes.all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].title, QStringLiteral("PAINTED"));
    // The scene's own sound, then the vinyl crackle every scene offers.
    ASSERT_EQ(all[0].sounds.size(), 2u);
    EXPECT_FLOAT_EQ(all[0].sounds[0].level, 0.4f);
    EXPECT_TRUE(all[0].sounds[0].on);
    EXPECT_EQ(all[0].sounds[1].id, QStringLiteral("vinyl"));
    EXPECT_EQ(scenes.stillPicture(QStringLiteral("painted")), painting);
    EXPECT_FALSE(scenes.stillPicture(QStringLiteral("unpainted")));
    EXPECT_FALSE(scenes.named(QStringLiteral("nowhere")));

    const auto screens = Screens::all();
    ASSERT_FALSE(screens.empty());
    EXPECT_FALSE(scenes.makeWindow(screens.front(), *scenes.named(QStringLiteral("unpainted"))));
    auto desk = scenes.makeWindow(screens.front(), *scenes.named(QStringLiteral("painted")));
    ASSERT_TRUE(desk);
    EXPECT_EQ(desk->sceneId(), QStringLiteral("painted"));
    EXPECT_EQ(desk->frame(), screens.front().frame);
    ASSERT_TRUE(desk->spec());
    EXPECT_EQ(desk->spec()->id, QStringLiteral("painted"));

    auto& window = static_cast<LofiDeskWindow&>(*desk).window();
    int scripts = 0;
    desk->afterScriptMade([&] { ++scripts; });
    // On a display without a GPU the window shows its painting before the renderer is made,
    // and with it the script: until then there are no flags to follow.
    if (!window.hasView()) {
        EXPECT_EQ(desk->scriptFlags(), nullptr);
        EXPECT_EQ(scripts, 0);
        desk->orderFront();
        ASSERT_TRUE(gputest::spinUntil([&] { return window.hasView(); }, 20000));
    }
    EXPECT_EQ(scripts, 1);
    LofiRenderer& renderer = window.view().renderer();
    // The sound engine reads the flags the window's script raises.
    EXPECT_EQ(desk->scriptFlags(), renderer.script->flags);
    // Switching effects replaces the renderer's set at once.
    renderer.on.ids = { QStringLiteral("not-an-effect") };
    desk->applyEffects();
    EXPECT_EQ(renderer.on.ids, LofiPrefs::on(renderer.spec).ids);

    desk->orderFront();
    EXPECT_TRUE(desk->isVisible());
    desk->setPreferredFramesPerSecond(2);
    EXPECT_EQ(desk->preferredFramesPerSecond(), 2);
    desk->setPaused(true);
    EXPECT_TRUE(desk->isPaused());
    desk->orderOut();
    EXPECT_FALSE(desk->isVisible());
}

// A painting that is there but cannot be read is no window either, and the reason says
// damaged, which file and why; a missing one says missing.
TEST(LofiScenes, ADamagedPaintingIsToldFromAMissingOne)
{
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty.jpg")), garbage = dir.filePath(QStringLiteral("garbage.jpg"));
    QFile(empty).open(QIODevice::WriteOnly);
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, '\x7f'));
    }
    LofiScenes scenes({ spec(QStringLiteral("empty")), spec(QStringLiteral("garbage")), spec(QStringLiteral("unpainted")) },
                      [&](const LofiSpec& s) -> std::optional<QString> {
                          if (s.id == QLatin1String("empty"))
                              return empty;
                          if (s.id == QLatin1String("garbage"))
                              return garbage;
                          return std::nullopt;
                      });
    const auto screens = Screens::all();
    ASSERT_FALSE(screens.empty());
    struct Case {
        const char* id;
        QString why;
    };
    const Case cases[] = {
        { "empty", QStringLiteral("its painting %1 is damaged: the file is empty").arg(empty) },
        { "garbage", QStringLiteral("its painting %1 is damaged: not a picture").arg(garbage) },
        { "unpainted", QStringLiteral("its painting is missing") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_FALSE(scenes.makeWindow(screens.front(), *scenes.named(QString::fromUtf8(c.id))));
        EXPECT_TRUE(scenes.whyNoWindow(QString::fromUtf8(c.id)).startsWith(c.why)) << scenes.whyNoWindow(QString::fromUtf8(c.id)).toStdString();
    }
}
