// A room whose layout holds the largest numbers a layout may hold is drawn like any other.
#include "RoomViewRig.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace roomtest;

namespace {

// A copy of the lodge with the given keys of its layout replaced.
std::shared_ptr<const RoomScene> lodgeWith(const QJsonObject& keys, const QTemporaryDir& dir, QString* error = nullptr)
{
    const auto shipped = RoomScene::load(QStringLiteral("lodge"));
    if (!shipped)
        return nullptr;
    const QDir from(shipped->folder());
    QDir(dir.path()).mkpath(QStringLiteral("lodge"));
    const QDir to(dir.filePath(QStringLiteral("lodge")));
    for (const QString& file : from.entryList(QDir::Files))
        QFile::copy(from.filePath(file), to.filePath(file));
    QFile json(from.filePath(QStringLiteral("layout.json")));
    json.open(QIODevice::ReadOnly);
    QJsonObject layout = QJsonDocument::fromJson(json.readAll()).object();
    for (auto it = keys.begin(); it != keys.end(); ++it)
        layout.insert(it.key(), it.value());
    QFile::remove(to.filePath(QStringLiteral("layout.json")));
    QFile out(to.filePath(QStringLiteral("layout.json")));
    out.open(QIODevice::WriteOnly);
    out.write(QJsonDocument(layout).toJson());
    out.close();
    return RoomScene::load(QStringLiteral("lodge"), { dir.path() }, error);
}

} // namespace

// Sixteen names of one picture: sixteen loaded pictures, one texture.
TEST(RoomViewBounds, APictureNamedOftenLoadsOnce)
{
    QTemporaryDir dir;
    QJsonArray sprites;
    for (int i = 0; i < RoomLayout::maxLogSprites; ++i)
        sprites.append(i == 5 ? QStringLiteral("lodge-log2.png") : QStringLiteral("lodge-log1.png"));
    const auto scene = lodgeWith({ { QStringLiteral("logSprites"), sprites } }, dir);
    ASSERT_TRUE(scene);
    Rig rig(scene, { 320, 180 });
    ASSERT_TRUE(rig.view);
    ASSERT_EQ(rig.view->loadedLogPictures(), RoomLayout::maxLogSprites);
    const GpuTexturePtr& first = rig.view->logPictureTexture(0);
    ASSERT_TRUE(first);
    for (int i = 1; i < RoomLayout::maxLogSprites; ++i) {
        SCOPED_TRACE(i);
        if (i == 5)
            EXPECT_NE(rig.view->logPictureTexture(i), first);
        else
            EXPECT_EQ(rig.view->logPictureTexture(i), first);
    }
}

// The largest numbers a layout may hold: the frame is drawn, the fire layer stays a
// texture a GPU makes.
TEST(RoomViewBounds, TheLargestNumbersDraw)
{
    const QJsonArray corner { -4, -4, 4, 4 };
    QJsonArray logs;
    logs.append(QJsonObject { { QStringLiteral("tex"), 0 }, { QStringLiteral("center"), QJsonArray { 4, -4 } },
                              { QStringLiteral("size"), QJsonArray { 4, 4 } }, { QStringLiteral("angle"), 360 },
                              { QStringLiteral("shade"), 16 }, { QStringLiteral("depth"), 0 } });
    const QJsonObject cases[] = {
        { { QStringLiteral("firebox"), corner }, { QStringLiteral("basket"), corner }, { QStringLiteral("matchbox"), QJsonArray { 4, -4 } },
          { QStringLiteral("logLayers"), logs }, { QStringLiteral("pixel"), 64 }, { QStringLiteral("flameCeil"), -4 },
          { QStringLiteral("arch"), QJsonArray { 4, 64 } },
          { QStringLiteral("dragLog"), QJsonObject { { QStringLiteral("tex"), 0 }, { QStringLiteral("angle"), -360 }, { QStringLiteral("scale"), 16 } } },
          { QStringLiteral("panes"), QJsonArray { corner } },
          { QStringLiteral("glassMask"), QJsonObject { { QStringLiteral("file"), QStringLiteral("lodge-glass.png") }, { QStringLiteral("rect"), corner } } } },
        { { QStringLiteral("firebox"), QJsonArray { 3.9, 3.9, 0.001, 0.001 } }, { QStringLiteral("pixel"), -64 },
          { QStringLiteral("logTops"), QJsonArray { -4, 4, -4 } } },
    };
    for (const QJsonObject& keys : cases) {
        SCOPED_TRACE(QJsonDocument(keys).toJson(QJsonDocument::Compact).toStdString());
        QTemporaryDir dir;
        QString error;
        const auto scene = lodgeWith(keys, dir, &error);
        ASSERT_TRUE(scene) << error.toStdString();
        Rig rig(scene, { 320, 180 });
        ASSERT_TRUE(rig.view);
        rig.burning();
        rig.settle(QStringLiteral("night"));
        rig.view->setDrag(RoomView::Drag::log);
        rig.view->setDragPos({ 100, 100 });
        const RoomUniforms u = rig.uniforms();
        const QSize layer = RoomView::fireLayerSize(u, DrawTiers::Tier::full);
        EXPECT_LE(layer.width(), 4096);
        EXPECT_LE(layer.height(), 4096);
        const auto bytes = pixels(rig.render(u));
        std::size_t lit = 0;
        for (std::size_t i = 0; i < bytes.size(); i += 4)
            lit += bytes[i] + bytes[i + 1] + bytes[i + 2] > 0 ? 1 : 0;
        EXPECT_GT(lit, bytes.size() / 8) << "the painting shows";
    }
}
