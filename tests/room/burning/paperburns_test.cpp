// The papers' timeline: waiting, flying, landing once, burning, leaving; their poses for
// the shader; and a new paper's size and resting place in a room.
#include "BurnDoubles.h"

#include "../view/RoomViewRig.h"
#include "room/PaperBurns.h"

#include <gtest/gtest.h>

#include <QColorSpace>

#include <cmath>
#include <numbers>

namespace {

PaperBurns::Item paper(float age, QSizeF size = { 128, 64 })
{
    PaperBurns::Item item;
    item.from = { 100, 100 };
    item.rest = { 300, 400 };
    item.size = size;
    item.seed = 0.5f;
    item.rot0 = 0.4f;
    item.rot1 = -0.1f;
    item.age = age;
    return item;
}

} // namespace

TEST(PaperTimeline, LandingIsReportedOnceAndFinishedPapersLeave)
{
    struct Step {
        float dt;
        std::vector<int> landed;   // indices (by seed) reported in this step
        std::size_t left;          // papers left after it
    };
    struct Case {
        const char* name;
        std::vector<float> ages;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases {
        { "flight then landing", { 0 }, { { 0.2f, {}, 1 }, { 0.1f, {}, 1 }, { 0.05f, { 0 }, 1 }, { 0.05f, {}, 1 } } },
        { "a step to exactly 0.34 lands", { 0 }, { { 0.34f, { 0 }, 1 }, { 0.34f, {}, 1 } } },
        { "a huge step lands and removes at once", { 0.2f }, { { 2.8f, { 0 }, 0 } } },
        { "a huge step from waiting", { -1.1f }, { { 1000.0f, { 0 }, 0 } } },
        { "a huge step lands every paper once", { 0, -0.55f, -1.1f }, { { 50.0f, { 0, 1, 2 }, 0 }, { 50.0f, {}, 0 } } },
        { "still there at 2.7, gone at 2.75", { 2.6f }, { { 0.1f, { 0 }, 1 }, { 0.05f, {}, 0 } } },
        { "a zero step reports nothing", { 0.1f }, { { 0, {}, 1 } } },
        { "a landed paper burning on reports nothing",
          { 0 },
          { { 0.5f, { 0 }, 1 }, { 0.5f, {}, 1 }, { 0.5f, {}, 1 }, { 0.5f, {}, 1 }, { 0.5f, {}, 1 }, { 0.5f, {}, 0 } } },
        { "staggered papers land one by one", { 0, -0.55f, -1.1f },
          { { 0.4f, { 0 }, 3 }, { 0.55f, { 1 }, 3 }, { 0.55f, { 2 }, 3 }, { 1.5f, {}, 2 }, { 1.2f, {}, 0 } } },
    };
    for (const Case& c : cases) {
        PaperBurns burns;
        for (std::size_t i = 0; i < c.ages.size(); ++i) {
            PaperBurns::Item item = paper(c.ages[i]);
            item.seed = float(i);
            item.trash = { QStringLiteral("/f%1").arg(i) };
            burns.items.push_back(item);
        }
        int n = 0;
        for (const Step& step : c.steps) {
            const auto landed = burns.advance(step.dt);
            std::vector<int> got;
            for (const auto& item : landed) {
                got.push_back(int(item.seed));
                EXPECT_TRUE(item.landed);
                EXPECT_EQ(item.trash, QStringList { QStringLiteral("/f%1").arg(int(item.seed)) });
            }
            EXPECT_EQ(got, step.landed) << c.name << ", step " << n;
            EXPECT_EQ(burns.items.size(), step.left) << c.name << ", step " << n;
            ++n;
        }
    }
}

TEST(PaperTimeline, ThreePapersOfADropShowAndLandAtTheirTimes)
{
    PaperBurns burns;
    for (int i = 0; i < 3; ++i) {
        PaperBurns::Item item = paper(-PaperBurns::stagger * float(i));
        item.seed = float(i);
        burns.items.push_back(item);
    }
    // Stepping in whole milliseconds: when each paper is first drawn, lands and leaves.
    std::array<int, 3> shown { -1, -1, -1 }, landed { -1, -1, -1 }, gone { -1, -1, -1 };
    for (int ms = 1; ms <= 6000; ++ms) {
        for (const auto& item : burns.advance(0.001f))
            landed[std::size_t(item.seed)] = ms;
        std::array<bool, 3> present {};
        for (const auto& item : burns.items)
            present[std::size_t(item.seed)] = true;
        const auto draws = burns.gpu(1, 0);
        for (int i = 0; i < 3; ++i) {
            bool drawn = false;
            for (const auto& d : draws)
                drawn = drawn || std::abs(d.record.st.z - float(i)) < 1e-6f;
            if (drawn && shown[std::size_t(i)] < 0)
                shown[std::size_t(i)] = ms;
            if (!present[std::size_t(i)] && gone[std::size_t(i)] < 0)
                gone[std::size_t(i)] = ms;
        }
    }
    // Float steps of a millisecond: within 2 ms of the exact times.
    const std::array<int, 3> expectShown { 1, 550, 1100 }, expectLanded { 340, 890, 1440 }, expectGone { 2741, 3291, 3841 };
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(shown[std::size_t(i)], expectShown[std::size_t(i)], 2) << i;
        EXPECT_NEAR(landed[std::size_t(i)], expectLanded[std::size_t(i)], 2) << i;
        EXPECT_NEAR(gone[std::size_t(i)], expectGone[std::size_t(i)], 2) << i;
    }
}

TEST(PaperTimeline, PosesForTheShader)
{
    const float T = 7.25f, s = 2;
    const float pi = std::numbers::pi_v<float>;
    struct Case {
        const char* name;
        float age;
        float cx, cy, factor, rotation, progress, flying;
    };
    const float wobbleX = 300 + 1.5f * std::sin(0.5f * 9 + T * 2.3f);
    const float wobbleR = -0.1f + 0.025f * std::sin(0.5f * 5 + T * 3.1f);
    const std::vector<Case> cases {
        // Leaves the drop point with its longer side at 64 points: k = 64 / 128.
        { "thrown", 0, 100, 100, 0.5f, 0.4f, 0, 1 },
        { "half way: an arc upwards", 0.17f, 150, 175 - 0.2f * 64 * std::sin(pi * 0.5f), 0.875f, 0.275f, 0, 1 },
        { "landed", 0.34f, wobbleX, 400, 1, wobbleR, 0, 0 },
        { "half burned", 0.34f + 1.2f, wobbleX, 400 - 0.16f * 64 * 0.5f, 1 - 0.14f * 0.5f, wobbleR, std::pow(0.5f, 0.85f), 0 },
        { "burned", 2.74f, wobbleX, 400 - 0.16f * 64, 0.86f, wobbleR, 1, 0 },
    };
    for (const Case& c : cases) {
        PaperBurns burns;
        burns.items.push_back(paper(c.age));
        const auto draws = burns.gpu(s, T);
        ASSERT_EQ(draws.size(), 1u) << c.name;
        const PaperGPU& r = draws[0].record;
        EXPECT_NEAR(r.quad.x, c.cx * s, 1e-3) << c.name;
        EXPECT_NEAR(r.quad.y, c.cy * s, 1e-3) << c.name;
        EXPECT_NEAR(r.quad.z, 128 * c.factor / 2 * s, 1e-3) << c.name;
        EXPECT_NEAR(r.quad.w, 64 * c.factor / 2 * s, 1e-3) << c.name;
        EXPECT_NEAR(r.st.x, c.progress, 1e-5) << c.name;
        EXPECT_NEAR(r.st.y, c.rotation, 1e-5) << c.name;
        EXPECT_FLOAT_EQ(r.st.z, 0.5f) << c.name;
        EXPECT_EQ(r.st.w, c.flying) << c.name;
    }
    // Waiting papers are not drawn; the others keep their order.
    PaperBurns burns;
    burns.items = { paper(0.5f), paper(-0.01f), paper(0.1f) };
    burns.items[2].seed = 0.9f;
    const auto draws = burns.gpu(1, 0);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_FLOAT_EQ(draws[1].record.st.z, 0.9f);
}

TEST(PaperTimeline, TheThrowStartsAtMostAQuarterLargerAndAbout64PointsLong)
{
    struct Case {
        QSizeF size;
        float k;
    };
    for (const Case& c : { Case { { 1, 0.5 }, 1.25f }, Case { { 20, 10 }, 1.25f }, Case { { 51.2, 20 }, 1.25f },
                           Case { { 126, 126 }, 64.0f / 126 }, Case { { 136, 34 }, 64.0f / 136 }, Case { { 10, 256 }, 0.25f } }) {
        PaperBurns burns;
        burns.items.push_back(paper(0, c.size));
        const auto draws = burns.gpu(1, 0);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_NEAR(draws[0].record.quad.z, c.size.width() * c.k / 2, 1e-4) << c.size.width();
        EXPECT_NEAR(draws[0].record.quad.w, c.size.height() * c.k / 2, 1e-4) << c.size.width();
        // It reaches its full size on landing.
        burns.items[0].age = 0.3399f;
        EXPECT_NEAR(burns.gpu(1, 0)[0].record.quad.z, c.size.width() / 2, c.size.width() * 1e-3);
    }
}

TEST(PaperTimeline, ANewPaperFitsTheFireboxAndRestsAboveThePile)
{
    roomtest::Rig rig { QStringLiteral("lodge"), QSizeF(960, 540) };
    ASSERT_TRUE(rig.view);
    rig.burning();
    rig.settle(QStringLiteral("night"));
    const QRectF box = rig.view->rect(rig.scene->layout().firebox);
    const float u = rig.view->shownLogs() > 0 ? float(rig.view->logTopFraction(rig.view->shownLogs())) : 0.85f;
    for (const QSize picture : { QSize(256, 256), QSize(256, 64), QSize(64, 256), QSize(1, 1) }) {
        QImage image(picture, QImage::Format_RGBA8888_Premultiplied);
        image.fill(Qt::white);
        GpuTexturePtr texture = Burning::texture(image, 256);
        ASSERT_TRUE(texture);
        const double a = double(picture.width()) / picture.height();
        const double h = std::min(box.width() * 0.34 / std::max(0.6, a), box.height() * 0.42);
        for (int index = 0; index < 60; ++index) {
            const PaperBurns::Item item = rig.view->paperItem(texture, QPointF(12, 34), index % 4, { QStringLiteral("/x") });
            EXPECT_NEAR(item.size.height(), h, 1e-6);
            EXPECT_NEAR(item.size.width(), a * h, 1e-6);
            EXPECT_EQ(item.from, QPointF(12, 34));
            EXPECT_FLOAT_EQ(item.age, -0.55f * float(index % 4));
            EXPECT_FALSE(item.landed);
            EXPECT_EQ(item.trash, QStringList { QStringLiteral("/x") });
            EXPECT_GE(item.seed, 0);
            EXPECT_LT(item.seed, 1);
            EXPECT_GE(item.rot0, -0.5f);
            EXPECT_LE(item.rot0, 0.5f);
            EXPECT_GE(item.rot1, -0.22f);
            EXPECT_LE(item.rot1, 0.22f);
            EXPECT_LE(std::abs(item.rest.x() - box.center().x()), box.width() * 0.12 + 1e-6);
            EXPECT_NEAR(item.rest.y(), std::min(box.top() + box.height() * double(u) - 0.22 * h, box.bottom() - 0.5 * h),
                        1e-4);
        }
    }
}

TEST(PaperTimeline, PicturesAreOnlyEverMadeSmaller)
{
    struct Case {
        QSize image, texture;
    };
    for (const Case& c : { Case { { 1000, 400 }, { 256, 102 } }, Case { { 100, 40 }, { 100, 40 } }, Case { { 256, 256 }, { 256, 256 } },
                           Case { { 257, 257 }, { 256, 256 } }, Case { { 3000, 1 }, { 256, 1 } }, Case { { 1, 3000 }, { 1, 256 } },
                           Case { { 512, 300 }, { 256, 150 } } }) {
        EXPECT_EQ(Burning::textureSize(c.image, 256), c.texture) << c.image.width() << "x" << c.image.height();
        QImage image(c.image, QImage::Format_ARGB32);
        image.fill(QColor(200, 100, 50, 128));
        GpuTexturePtr texture = Burning::texture(image, 256);
        ASSERT_TRUE(texture);
        EXPECT_EQ(QSize(texture->width(), texture->height()), c.texture);
    }
    EXPECT_FALSE(Burning::texture(QImage(), 256));
    // Premultiplied RGBA, top row first.
    QImage split(4, 4, QImage::Format_ARGB32);
    split.fill(QColor(255, 0, 0, 255));
    for (int x = 0; x < 4; ++x)
        for (int y = 2; y < 4; ++y)
            split.setPixelColor(x, y, QColor(0, 0, 255, 128));
    GpuTexturePtr texture = Burning::texture(split, 256);
    ASSERT_TRUE(texture);
    std::vector<std::uint8_t> bytes(4 * 4 * 4);
    texture->getBytes(bytes.data(), 16, { 0, 0, 4, 4 });
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 255);
    const std::size_t bottom = 3 * 16;
    EXPECT_EQ(bytes[bottom + 0], 0);
    EXPECT_NEAR(bytes[bottom + 2], 128, 1);
    EXPECT_NEAR(bytes[bottom + 3], 128, 1);
}

TEST(PaperTimeline, PicturesWithAColourProfileAreShownInSrgb)
{
    for (const QImage::Format format : { QImage::Format_ARGB32, QImage::Format_RGB32, QImage::Format_RGBA8888_Premultiplied }) {
        QImage image(8, 8, format);
        image.fill(QColor(200, 100, 50));
        image.setColorSpace(QColorSpace(QColorSpace::SRgb));
        image.convertToColorSpace(QColorSpace(QColorSpace::DisplayP3));
        ASSERT_NE(image.pixelColor(0, 0), QColor(200, 100, 50));   // stored as P3 values now
        GpuTexturePtr texture = Burning::texture(image, 256);
        ASSERT_TRUE(texture);
        std::vector<std::uint8_t> bytes(8 * 8 * 4);
        texture->getBytes(bytes.data(), 32, { 0, 0, 8, 8 });
        EXPECT_NEAR(bytes[0], 200, 2) << int(format);
        EXPECT_NEAR(bytes[1], 100, 2) << int(format);
        EXPECT_NEAR(bytes[2], 50, 2) << int(format);
        EXPECT_EQ(bytes[3], 255);
    }
}
