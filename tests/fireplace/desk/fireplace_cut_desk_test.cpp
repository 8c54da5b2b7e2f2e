// The burning fireplace without a compositing manager, seen on the screen: the window is
// cut to its picture, and whatever another client grabs of the screen while the flames
// and sparks move shows no pixel inside the cut that the picture does not paint (black
// where the cut already takes in a pixel the window's picture has not reached yet).
#include "TestDisplay.h"
#include "fireplace/FireAudio.h"
#include "fireplace/FireModel.h"
#include "fireplace/TolvekWindow.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/audio/AudioDevice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <gtest/gtest.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

// The picture's darkest colour, the ash of a burning fire, keeps a channel at 20 or more;
// the black of pixels the window has not drawn stays below this.
constexpr int darkLevel = 12;
// A light desktop, where anything dark inside the cut stands out, and a dark one (still
// above the dark level), where it would go unseen but is counted all the same.
constexpr QRgb lightRoot = 0xd8dde3;
constexpr QRgb darkRoot = 0x1e2227;

std::vector<ScreenInfo> oneScreen()
{
    const QRectF frame(0, 0, 1920, 1080);
    return { Screens::describe(QStringLiteral("desk"), frame, frame, 1, ScreenSpace(frame)) };
}

// One look at the screen: the window's cut and the screen's pixels over its rectangle,
// taken while the server is grabbed, so both are of the same moment.
struct Grab {
    QImage pixels;             // the window's rectangle on the screen
    std::vector<QRect> cut;    // window pixels
};

// Another X client grabbing the screen over the window as fast as it can.
class Grabber {
public:
    Grabber(const QByteArray& display, xcb_window_t window) : window_(window)
    {
        c_ = xcb_connect(display.constData(), nullptr);
        if (!xcb_connection_has_error(c_))
            root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~Grabber()
    {
        stop();
        xcb_disconnect(c_);
    }
    bool ok() const { return root_ != XCB_WINDOW_NONE; }

    void setRootColour(QRgb colour)
    {
        const uint32_t pixel = colour & 0xffffffu;
        xcb_change_window_attributes(c_, root_, XCB_CW_BACK_PIXEL, &pixel);
        xcb_clear_area(c_, 0, root_, 0, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

    void start()
    {
        thread_ = std::thread([this] {
            while (!stop_) {
                std::optional<Grab> grab = take();
                // A breath between looks: the machine is shared.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                if (!grab)
                    continue;
                const std::lock_guard<std::mutex> lock(mutex_);
                grabs_.push_back(std::move(*grab));
            }
        });
    }
    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    std::vector<Grab> grabs()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return grabs_;
    }
    std::size_t count()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return grabs_.size();
    }

private:
    std::optional<Grab> take()
    {
        xcb_grab_server(c_);
        auto* where = xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, window_, root_, 0, 0), nullptr);
        auto* geometry = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window_), nullptr);
        auto* shape = xcb_shape_get_rectangles_reply(
            c_, xcb_shape_get_rectangles(c_, window_, XCB_SHAPE_SK_BOUNDING), nullptr);
        xcb_get_image_reply_t* image = nullptr;
        if (where && geometry)
            image = xcb_get_image_reply(c_,
                                        xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, where->dst_x, where->dst_y,
                                                      geometry->width, geometry->height, ~0u),
                                        nullptr);
        xcb_ungrab_server(c_);
        xcb_flush(c_);
        std::optional<Grab> grab;
        if (image && shape && xcb_get_image_data_length(image) >= int(geometry->width) * geometry->height * 4) {
            grab.emplace();
            grab->pixels = QImage(geometry->width, geometry->height, QImage::Format_RGB32);
            for (int y = 0; y < geometry->height; ++y)
                std::memcpy(grab->pixels.scanLine(y), xcb_get_image_data(image) + std::size_t(y) * geometry->width * 4,
                            std::size_t(geometry->width) * 4);
            const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(shape);
            for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(shape); ++i)
                grab->cut.emplace_back(r[i].x, r[i].y, r[i].width, r[i].height);
        }
        std::free(where);
        std::free(geometry);
        std::free(shape);
        std::free(image);
        return grab;
    }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_window_t window_;
    std::thread thread_;
    std::atomic<bool> stop_ { false };
    std::mutex mutex_;
    std::vector<Grab> grabs_;
};

// Pixels inside the cut darker than anything the picture paints.
int darkInsideCut(const Grab& grab)
{
    int dark = 0;
    for (const QRect& r : grab.cut) {
        const QRect inside = r.intersected(grab.pixels.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(grab.pixels.constScanLine(y));
            for (int x = inside.left(); x <= inside.right(); ++x)
                if (std::max({ qRed(line[x]), qGreen(line[x]), qBlue(line[x]) }) < darkLevel)
                    ++dark;
        }
    }
    return dark;
}

class FireplaceCutOnTheDesktop : public ::testing::TestWithParam<QRgb> {};

TEST_P(FireplaceCutOnTheDesktop, NoFrameShowsUndrawnPixelsInsideTheCut)
{
    if (!TestDisplay::available())
        GTEST_SKIP() << TestDisplay::whyUnavailable().toStdString();
    Defaults defaults;
    ManualClock wall { 1'700'000'000 };
    FireModel model { defaults, wall };
    model.fuel = 3 * FireModel::logSeconds;
    model.lit = true;
    model.catchUp = 1;
    FireAudio::Setup setup;
    setup.defaults = &defaults;
    setup.device = std::make_unique<NullAudioDevice>();
    setup.findLoop = [](const QString&) { return std::optional<QString>(); };
    FireAudio audio(std::move(setup));
    TolvekWindow window(model, audio, &defaults, oneScreen);
    window.setCompositing(false);
    window.setOrigin(QPointF(700, 500));
    window.show();
    TolvekView& view = window.tolvekView();
    ASSERT_TRUE(view.shapedToPicture());
    ASSERT_TRUE(TestDisplay::waitFor([&] { return view.framesDrawn() >= 10; }, 20000));

    Grabber grabber(TestDisplay::name(), xcb_window_t(window.winId()));
    ASSERT_TRUE(grabber.ok());
    grabber.setRootColour(GetParam());
    // Over a hundred consecutive frames of the flames, and at least sixty looks at them.
    const long first = view.framesDrawn();
    grabber.start();
    const bool enough = TestDisplay::waitFor(
        [&] { return view.framesDrawn() >= first + 100 && grabber.count() >= 60; }, 60000);
    grabber.stop();
    ASSERT_TRUE(enough) << view.framesDrawn() - first << " frames, " << grabber.count() << " grabs";

    int badGrabs = 0, worst = 0;
    std::size_t withCut = 0;
    const QByteArray lookDir = qgetenv("VELMORA_LOOK_DIR");
    for (const Grab& grab : grabber.grabs()) {
        if (grab.cut.size() > 20)
            ++withCut;
        const int dark = darkInsideCut(grab);
        if (dark > 0)
            ++badGrabs;
        // The worst look for a person to see, when VELMORA_LOOK_DIR names a folder.
        if (dark > worst && !lookDir.isEmpty())
            grab.pixels.scaled(grab.pixels.size() * 4)
                .save(QString::fromLocal8Bit(lookDir) + QStringLiteral("/fireplace-cut-worst-%1.png").arg(GetParam(), 6, 16));
        worst = std::max(worst, dark);
    }
    const std::size_t grabs = grabber.grabs().size();
    // The looks saw the fire's cut, not a window left whole or cut to nothing.
    EXPECT_GE(withCut, grabs * 9 / 10);
    EXPECT_EQ(badGrabs, 0) << "of " << grabs << " grabs; up to " << worst << " dark pixels in one";
}

INSTANTIATE_TEST_SUITE_P(Roots, FireplaceCutOnTheDesktop, ::testing::Values(lightRoot, darkRoot),
                         [](const ::testing::TestParamInfo<QRgb>& info) { return info.param == lightRoot ? "Light" : "Dark"; });

} // namespace
