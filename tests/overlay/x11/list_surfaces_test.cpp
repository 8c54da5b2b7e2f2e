// `velmora --list-surfaces` on a private desktop (Xvfb and openbox) with three placed
// windows and a panel along the bottom.
#include "TestDisplay.h"

#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The status stays -1 when the program fails to start, runs past the time limit or crashes, so a
// check against 0 fails in those cases too.
struct Outcome {
    int status = -1;
    QByteArray out, err;
};

// Runs the program with its home, config, data and runtime folders inside a temporary folder, so
// the settings of whoever runs the tests cannot change the output. An empty display removes
// DISPLAY from the environment instead of setting it to an empty value.
Outcome listSurfaces(const QTemporaryDir& home, const QByteArray& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    // A value inherited from the caller would override Qt's own choice of platform plugin.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (display.isEmpty())
        env.remove(QStringLiteral("DISPLAY"));
    else
        env.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(display));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VELMORA_BINARY), {QStringLiteral("--list-surfaces")});
    Outcome outcome;
    if (!process.waitForFinished(30000))
        return outcome;
    outcome.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}

// Writes a whole number the way the listing prints it, so 1032 becomes "1032.0".
QByteArray n(int value) { return QByteArray::number(value) + ".0"; }

} // namespace

TEST_F(X11Test, ListSurfacesPrintsTheScreenAndOneLinePerSurface)
{
    ForeignClient& client = ForeignClient::shared();
    ForeignClient::Options panel(QRect(0, 1032, 1920, 48));
    panel.type = "_NET_WM_WINDOW_TYPE_DOCK";
    panel.strut = {0, 0, 0, 48, 0, 0, 0, 0, 0, 0, 0, 1919};   // 48 points along the bottom
    const xcb_window_t dock = client.create(panel);
    // Back to front: the middle one stands over the back one's top edge.
    const xcb_window_t back = client.create({QRect(100, 300, 600, 300)});
    const xcb_window_t middle = client.create({QRect(350, 200, 200, 150)});
    const xcb_window_t front = client.create({QRect(1200, 500, 400, 300)});
    // The work area arrives some time after the panel is mapped. Its fourth value is the height,
    // and 1080 less the 48 of the strut gives 1032.
    ASSERT_TRUE(TestDisplay::waitFor([&] {
        const auto area = client.property32(client.root(), "_NET_WORKAREA");
        return area.size() >= 4 && area[3] == 1032;
    })) << "the window manager did not reserve the panel's strut";

    const QRect b = client.frameOf(back), m = client.frameOf(middle), f = client.frameOf(front);
    const auto right = [](const QRect& r) { return r.x() + r.width(); };
    ASSERT_EQ(b.topLeft(), QPoint(100, 300));
    ASSERT_EQ(m.topLeft(), QPoint(350, 200));
    ASSERT_GT(m.y() + m.height(), b.y() - 20);   // reaches the back window's edge

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const Outcome outcome = listSurfaces(home, TestDisplay::name());
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    std::printf("%s", outcome.out.constData());

    // Builds the expected line from the frame read back from the window manager, not from the size
    // asked for, so decorations don't upset the comparison.
    const auto line = [&](xcb_window_t id, const QRect& r, const QByteArray& spans) {
        return "  id " + QByteArray::number(id) + " top " + n(r.y()) + " x " + n(r.x()) + " w " + n(r.width()) +
            " dock false spans [" + spans + "]";
    };
    // Surfaces are listed front to back, with the panel first. Each span of a top edge is drawn in
    // by 2 at the window's own ends but not where another window cuts it: with frames as wide as
    // requested, the back window gives 102 to 350 and 550 to 698.
    const QByteArray expected =
        "screen (0.0, 0.0, 1920.0, 1080.0) menu bar 0.0\n"
        "  id " + QByteArray::number(dock) + " top 1032.0 x 0.0 w 1920.0 dock true spans [2.0...1918.0]\n" +
        line(front, f, n(f.x() + 2) + "..." + n(right(f) - 2)) + "\n" +
        line(middle, m, n(m.x() + 2) + "..." + n(right(m) - 2)) + "\n" +
        line(back, b, n(b.x() + 2) + "..." + n(m.x()) + ", " + n(right(m)) + "..." + n(right(b) - 2)) + "\n";
    EXPECT_EQ(outcome.out.toStdString(), expected.toStdString());
}

TEST(ListSurfaces, WithoutADisplayNothingIsListed)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The empty display name makes the helper drop DISPLAY. The program is still expected to exit
    // normally.
    const Outcome outcome = listSurfaces(home, {});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out.toStdString(), "");
}
