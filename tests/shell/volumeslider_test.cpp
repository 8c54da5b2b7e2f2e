// The volume slider inside menu items: layout, icons, continuous reports, disabled state.
#include "MenuTestSupport.h"

#include "shell/VolumeSlider.h"

#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// These tests drive VolumeSliderView with synthetic mouse and key events, then read back its
// geometry, its value and what its callback was told. The view deals in floats while its inner
// slider counts in thousandths, so 800 there is 0.8. Views are shown and events processed before
// positions are read, because the layout has to be applied first. Drags start from the handle's
// position as the current style reports it, so no pixel position is fixed in the code.
QPoint handleCentre(QSlider& slider)
{
    QStyleOptionSlider option;
    // initFrom copies only general widget state such as the rectangle and the enabled flag. The
    // slider fields must be filled in by hand, or the style would place the handle for default
    // values.
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    return slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider).center();
}

} // namespace

TEST(VolumeSlider, LayoutAndIcons)
{
    testApp();
    VolumeSliderView view(0.5f, true, QStringLiteral("Fire Sound Volume"), {});
    EXPECT_EQ(view.sizeHint(), QSize(240, 26));
    view.resize(240, 26);
    view.show();
    QApplication::processEvents();

    EXPECT_EQ(view.quieterIcon()->accessibleName(), QStringLiteral("Quieter"));
    EXPECT_EQ(view.louderIcon()->accessibleName(), QStringLiteral("Louder"));
    EXPECT_FALSE(view.quieterIcon()->pixmap().isNull());
    EXPECT_FALSE(view.louderIcon()->pixmap().isNull());
    EXPECT_EQ(view.slider()->accessibleName(), QStringLiteral("Fire Sound Volume"));

    // Left icon 22 from the leading edge, 6 between the parts, 16 after the right icon.
    EXPECT_EQ(view.quieterIcon()->geometry().left(), 22);
    // QRect::right() is the last pixel inside, hence the + 1. An icon 16 wide at 22 would have
    // right() 37, and the slider would start at 44.
    EXPECT_EQ(view.slider()->geometry().left(), view.quieterIcon()->geometry().right() + 1 + 6);
    EXPECT_EQ(view.louderIcon()->geometry().left(), view.slider()->geometry().right() + 1 + 6);
    EXPECT_EQ(view.width() - (view.louderIcon()->geometry().right() + 1), 16);
    EXPECT_GE(view.slider()->width(), 140);
    // Centred vertically.
    EXPECT_EQ(view.quieterIcon()->geometry().center().y(), view.rect().center().y());

    // Wider in a wider menu.
    view.resize(320, 26);
    QApplication::processEvents();
    EXPECT_EQ(view.width() - (view.louderIcon()->geometry().right() + 1), 16);
    // At a width of 240 the margins and gaps take 50, which leaves the slider less than 190. More
    // than 200 therefore shows that it took up the added width.
    EXPECT_GT(view.slider()->width(), 200);
}

TEST(VolumeSlider, DraggingReportsEveryStep)
{
    testApp();
    std::vector<float> reported;
    VolumeSliderView view(0.2f, true, QStringLiteral("Rain Volume"), [&](float v) { reported.push_back(v); });
    view.resize(240, 26);
    view.show();
    QApplication::processEvents();
    QSlider& slider = *view.slider();

    const QPoint from = handleCentre(slider);
    // Where the handle sits at 0.8.
    slider.blockSignals(true);
    // The value is moved to 800 just to measure the handle there, then put back. Signals are
    // blocked meanwhile, so the list of reports is still empty when the drag starts.
    slider.setValue(800);
    const QPoint to = handleCentre(slider);
    slider.setValue(200);
    slider.blockSignals(false);
    // The travel must be long enough for the moves of 4 pixels to yield the five or more reports
    // required below.
    ASSERT_GT(to.x(), from.x() + 20);

    QTest::mousePress(&slider, Qt::LeftButton, {}, from);
    for (int x = from.x(); x <= to.x(); x += 4)
        QTest::mouseMove(&slider, QPoint(x, from.y()));
    // The loop can stop up to 3 pixels short, so this last move lands on the target exactly.
    QTest::mouseMove(&slider, to);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, to);

    ASSERT_GE(reported.size(), 5u);  // heard while dragging, not only at the release
    // Strictly rising values also rule out duplicates, such as a release that reports the final
    // value again.
    for (size_t i = 1; i < reported.size(); ++i)
        EXPECT_GT(reported[i], reported[i - 1]);
    // The press alone must report nothing, as it would give 0.2 itself, and the first report must
    // be a small step, not a jump towards the target.
    EXPECT_GT(reported.front(), 0.2f);
    EXPECT_LT(reported.front(), 0.4f);
    // The tolerance, 6 of the slider's 1000 steps, allows for rounding between pixels and values.
    EXPECT_NEAR(reported.back(), 0.8f, 0.006f);
    EXPECT_NEAR(view.value(), 0.8f, 0.006f);
}

TEST(VolumeSlider, DisabledViewDimsItsIconsAndDoesNotMove)
{
    testApp();
    int calls = 0;
    VolumeSliderView view(0.3f, false, QStringLiteral("Fire Sound Volume"), [&](float) { ++calls; });
    view.resize(240, 26);
    view.show();
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(view.iconAlpha(), 0.4);
    EXPECT_FALSE(view.slider()->isEnabled());

    const QImage icon = view.quieterIcon()->pixmap().toImage();
    int maxAlpha = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            maxAlpha = std::max(maxAlpha, qAlpha(icon.pixel(x, y)));
    // The dimming must be in the icon's own pixels: 0.4 of 255 is 102, and 2 more allow for
    // rounding. The next check keeps a fully transparent icon from passing.
    EXPECT_LE(maxAlpha, 0.4 * 255 + 2);
    EXPECT_GT(maxAlpha, 0);

    // Both ways of moving the slider are tried, a key press and a drag from the handle. Neither
    // may change the value or reach the callback.
    QTest::keyClick(view.slider(), Qt::Key_Right);
    const QPoint handle = handleCentre(*view.slider());
    QTest::mousePress(view.slider(), Qt::LeftButton, {}, handle);
    QTest::mouseMove(view.slider(), handle + QPoint(60, 0));
    QTest::mouseRelease(view.slider(), Qt::LeftButton, {}, handle + QPoint(60, 0));
    EXPECT_FLOAT_EQ(view.value(), 0.3f);
    EXPECT_EQ(calls, 0);

    VolumeSliderView enabled(0.3f, true, QString(), {});
    EXPECT_DOUBLE_EQ(enabled.iconAlpha(), 1.0);
}

TEST(VolumeSlider, ValuesOutsideTheRangeAreClamped)
{
    testApp();
    EXPECT_FLOAT_EQ(VolumeSliderView(1.7f, true, QString(), {}).value(), 1.0f);
    EXPECT_FLOAT_EQ(VolumeSliderView(-0.2f, true, QString(), {}).value(), 0.0f);
    // NaN compares false with everything, so a plain clamp could let it through; it has to come
    // out as 0.
    EXPECT_FLOAT_EQ(VolumeSliderView(std::numeric_limits<float>::quiet_NaN(), true, QString(), {}).value(), 0.0f);
}
