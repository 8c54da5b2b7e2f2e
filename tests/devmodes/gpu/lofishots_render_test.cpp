// The lofi test renders through the real renderer: files and sizes, the scene clock over
// the warm-up, opaque pictures in their true colours, and the two environment switches.
#include "devmodes/LofiShots.h"

#include "lofi/LofiPrefs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// What the probe script saw, kept beyond the renderer that owns the script.
struct Seen {
    std::vector<float> times;
    std::vector<float> dts;
    LofiOn on;
};

// Left half red, right half blue, over the whole painting: true colours in the files show
// that blue and red are not swapped.
class ProbeScript final : public LofiScript {
public:
    explicit ProbeScript(std::shared_ptr<Seen> seen) : seen_(std::move(seen)) {}
    void frame(Sketch& n, Sketch&, float W, float H, float t, float dt, const LofiOn& on) override
    {
        seen_->times.push_back(t);
        seen_->dts.push_back(dt);
        seen_->on = on;
        if (!paint)
            return;
        n.rect(0, 0, W / 2, H, {1, 0, 0}, 1);
        n.rect(W / 2, 0, W, H, {0, 0, 1}, 1);
    }
    bool paint = false;

private:
    std::shared_ptr<Seen> seen_;
};

// A scene with a real painting (the id names it) and the probe script.
LofiSpec probe(const char* id, const std::shared_ptr<Seen>& seen, bool paint = false)
{
    LofiSpec spec;
    spec.id = QString::fromUtf8(id);
    spec.effects = {{QStringLiteral("rain"), QStringLiteral("Rain")}, {QStringLiteral("steam"), QStringLiteral("Steam")}};
    spec.make = [seen, paint] {
        auto script = std::make_unique<ProbeScript>(seen);
        script->paint = paint;
        return script;
    };
    return spec;
}

// Sets or clears an environment variable for one scope.
class EnvGuard {
public:
    EnvGuard(const char* name, std::optional<QByteArray> value) : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~EnvGuard()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

struct Outcome {
    QStringList lines;
    QStringList files;
    bool written = false;
};

Outcome render(const QString& folder, const LofiTest::Options& options, const std::vector<LofiSpec>& catalogue)
{
    Outcome out;
    out.written = LofiTest::run(options, catalogue, [&](const QString& line) { out.lines << line; });
    out.files = QDir(folder).entryList(QDir::Files, QDir::Name);
    return out;
}

LofiTest::Options opts(const QString& folder, const char* scene, float warmUp, int width, int frames)
{
    return {folder, QString::fromUtf8(scene), warmUp, width, frames};
}

} // namespace

TEST(LofiTestRender, FilesSizesAndLinesFollowTheArguments)
{
    const auto seen = std::make_shared<Seen>();
    const std::vector<LofiSpec> catalogue = {probe("study", seen), probe("nopainting", seen), probe("train", seen)};
    struct Case {
        const char* scene;
        int width, frames;
        QStringList lines, files;
        QSize size;
    };
    const Case cases[] = {
        {"study", 64, 3, {"rendered study"}, {"study-000.png", "study-001.png", "study-002.png"}, {64, 36}},
        {"study", 1000, 1, {"rendered study"}, {"study.png"}, {1000, 562}},
        {"study", 64, 0, {"rendered study"}, {}, {}},
        {"all", 48, 1, {"rendered study", "no painting for nopainting", "rendered train"}, {"study.png", "train.png"}, {48, 27}},
        {"nopainting", 48, 1, {"no painting for nopainting"}, {}, {}},
        {"nosuch", 48, 1, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + " " + std::to_string(c.width) + " " + std::to_string(c.frames));
        QTemporaryDir dir;
        const Outcome out = render(dir.path(), opts(dir.path(), c.scene, 0, c.width, c.frames), catalogue);
        EXPECT_EQ(out.lines, c.lines);
        EXPECT_EQ(out.files, c.files);
        for (const QString& file : out.files)
            EXPECT_EQ(QImage(dir.filePath(file)).size(), c.size) << file.toStdString();
    }
}

TEST(LofiTestRender, WarmUpStepsTheSinglePrecisionClock)
{
    const float step = 1.0f / 24;
    struct Case {
        float warmUp;
        int warmUpFrames;
    };
    // Six seconds: t = 0 ... 144/24 drawn, as the single-precision sum stays below 6.
    const Case cases[] = {{6, 145}, {1, 24}, {0.01f, 1}, {0, 0}, {-3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warmUp);
        QTemporaryDir dir;
        const auto seen = std::make_shared<Seen>();
        const Outcome out = render(dir.path(), opts(dir.path(), "study", c.warmUp, 32, 3), {probe("study", seen)});
        ASSERT_EQ(seen->times.size(), size_t(c.warmUpFrames + 3));
        EXPECT_EQ(out.files.size(), 3);
        float t = 0;
        for (size_t i = 0; i < seen->times.size(); ++i) {
            EXPECT_EQ(seen->times[i], t) << i;
            EXPECT_EQ(seen->dts[i], step) << i;
            t += step;
        }
        const float firstWritten = seen->times[size_t(c.warmUpFrames)];
        if (c.warmUp >= 6) {
            EXPECT_NEAR(firstWritten, 6.0417f, 1e-4f);
        }
        if (c.warmUp <= 0) {
            EXPECT_EQ(firstWritten, 0.0f);
        }
    }
}

TEST(LofiTestRender, PicturesAreOpaqueInTheirTrueColours)
{
    QTemporaryDir dir;
    const auto seen = std::make_shared<Seen>();
    render(dir.path(), opts(dir.path(), "study", 0, 64, 1), {probe("study", seen, true)});
    const QImage picture(dir.filePath(QStringLiteral("study.png")));
    ASSERT_FALSE(picture.isNull());
    EXPECT_FALSE(picture.hasAlphaChannel());
    const struct {
        int x, y;
        QColor colour;
    } probes[] = {{4, 4, Qt::red}, {27, 30, Qt::red}, {36, 4, Qt::blue}, {60, 30, Qt::blue}};
    for (const auto& p : probes) {
        const QColor c = picture.pixelColor(p.x, p.y);
        EXPECT_NEAR(c.red(), p.colour.red(), 2) << p.x << "," << p.y;
        EXPECT_NEAR(c.green(), p.colour.green(), 2) << p.x << "," << p.y;
        EXPECT_NEAR(c.blue(), p.colour.blue(), 2) << p.x << "," << p.y;
    }
}

TEST(LofiTestRender, OnlyReplacesTheEffectSet)
{
    const auto ids = [](std::initializer_list<const char*> list) {
        QSet<QString> set;
        for (const char* id : list)
            set.insert(QString::fromUtf8(id));
        return set;
    };
    const auto seen = std::make_shared<Seen>();
    const LofiSpec spec = probe("study", seen);
    struct Case {
        std::optional<QByteArray> only;
        QSet<QString> on;
    };
    const Case cases[] = {
        {std::nullopt, LofiPrefs::on(spec).ids},   // what the user's settings leave on
        {QByteArray("rain,neon"), ids({"rain", "neon"})},   // whatever the scene offers
        {QByteArray(",neon,,"), ids({"neon"})},
        {QByteArray(""), {}},
        {QByteArray(",,"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.only ? c.only->toStdString() : std::string("(unset)"));
        EnvGuard only("LOFI_ONLY", c.only);
        QTemporaryDir dir;
        render(dir.path(), opts(dir.path(), "study", 0, 32, 1), {spec});
        EXPECT_EQ(seen->on.ids, c.on);
    }
}

TEST(LofiTestRender, MasksShowTheirRectanglesInEveryFrame)
{
    // Mask 1 covers the left half: with LOFI_MASKS its tint reddens the left, not the right.
    const auto seen = std::make_shared<Seen>();
    LofiSpec spec = probe("study", seen);
    spec.masks = {LofiMask::rects({{0, 0, 0.5f, 1}})};
    const auto frames = [&](bool masks) {
        EnvGuard flag("LOFI_MASKS", masks ? std::optional<QByteArray>("") : std::nullopt);
        QTemporaryDir dir;
        render(dir.path(), opts(dir.path(), "study", 0, 64, 2), {spec});
        return std::vector<QImage>{QImage(dir.filePath(QStringLiteral("study-000.png"))),
                                   QImage(dir.filePath(QStringLiteral("study-001.png")))};
    };
    const auto plain = frames(false), tinted = frames(true);
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_FALSE(plain[i].isNull());
        ASSERT_FALSE(tinted[i].isNull());
        const QColor left0 = plain[i].pixelColor(10, 18), left1 = tinted[i].pixelColor(10, 18);
        const QColor right0 = plain[i].pixelColor(54, 18), right1 = tinted[i].pixelColor(54, 18);
        EXPECT_GT(left1.red() - left0.red(), 40) << i;
        EXPECT_LT(left1.blue(), left0.blue()) << i;
        EXPECT_NEAR(right1.red(), right0.red(), 2) << i;
        EXPECT_NEAR(right1.blue(), right0.blue(), 2) << i;
    }
}

TEST(LofiTestRender, FolderIsMadeWithItsParentsAndAFileInTheWayWritesNothing)
{
    QTemporaryDir dir;
    const auto seen = std::make_shared<Seen>();
    const QString nested = dir.filePath(QStringLiteral("a/b/c"));
    Outcome out = render(nested, opts(nested, "study", 0, 32, 1), {probe("study", seen)});
    EXPECT_EQ(out.files, QStringList{"study.png"});
    EXPECT_TRUE(out.written);

    // A frame that cannot be written is no scene rendered.
    const QString blocked = dir.filePath(QStringLiteral("file"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    testing::internal::CaptureStderr();
    out = render(blocked, opts(blocked, "study", 0, 32, 1), {probe("study", seen)});
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.lines, QStringList());
    EXPECT_FALSE(out.written);
    EXPECT_EQ(said, "velmora: --lofi-test could not write " + blocked.toStdString() + "/study.png\n");
    EXPECT_EQ(QFileInfo(blocked).size(), 0);
}
