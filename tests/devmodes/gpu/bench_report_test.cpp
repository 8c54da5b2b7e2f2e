// The --bench report run short (one counted frame, a sliver of the steps) at a small
// screen: every line in its order and format, a figure in each, the rooms that load.
#include "devmodes/Bench.h"

#include "room/RoomScene.h"
#include "room/RoomView.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> report(const Bench::Options& base)
{
    Bench::Options options = base;
    std::FILE* out = std::tmpfile();
    EXPECT_TRUE(out);
    options.out = out;
    Bench::run(options);
    std::rewind(out);
    std::vector<std::string> lines;
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, out)) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        lines.push_back(line);
    }
    std::fclose(out);
    return lines;
}

// The name of a figure line, "" for other lines; the figure goes to `ms`.
std::string figure(const std::string& line, const char* unit, double* ms)
{
    const QRegularExpression shape(QStringLiteral("^  (.{34}|.{35,}) +(-?\\d+\\.\\d{%1}) %2$")
                                       .arg(std::string(unit) == "ms GPU" ? 2 : 3)
                                       .arg(QString::fromLatin1(unit)));
    const auto match = shape.match(QString::fromStdString(line));
    if (!match.hasMatch())
        return {};
    *ms = match.captured(2).toDouble();
    return match.captured(1).trimmed().toStdString();
}

TEST(BenchReport, EveryCaseInItsOrder)
{
    Bench::Options options;
    options.screen = QSizeF(480, 300);
    options.scale = 1;
    options.frames = 1;
    options.warmUp = 1;
    options.steps = 0.02;
    const std::vector<std::string> lines = report(options);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "screen 480x300 pt, drawable 480x300 px");
    EXPECT_EQ(lines[1], "GPU per frame:");

    std::vector<std::string> gpu, cpu, other;
    bool cpuPart = false;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        double ms = -1;
        if (lines[i] == "CPU per frame:") {
            cpuPart = true;
            continue;
        }
        const std::string name = figure(lines[i], cpuPart ? "ms" : "ms GPU", &ms);
        if (name.empty()) {
            other.push_back(lines[i]);
            continue;
        }
        EXPECT_GE(ms, 0) << lines[i];
        (cpuPart ? cpu : gpu).push_back(name);
    }
    ASSERT_TRUE(cpuPart);

    std::vector<std::string> rooms;
    for (const QString& id : RoomScene::roomIds())
        if (RoomScene::load(id))
            rooms.push_back(id.toStdString());
    ASSERT_FALSE(rooms.empty()) << "the development rooms are not found";

    std::vector<std::string> expected { "empty pass (clear only)",         "overlay: frost 0, glow 0",
                                        "overlay: frost 0, firelight",     "overlay: frost 1.0",
                                        "overlay: frost 2.45",             "overlay: mist 1.0 (rain rooms)",
                                        "overlay: mist 2.45 (rain rooms)", "overlay: snow only (full snowfall)",
                                        "overlay: raindrops only (full rain)" };
    ASSERT_GE(gpu.size(), 12u);
    EXPECT_EQ(gpu[9].rfind("overlay: leaves only (", 0), 0u) << gpu[9];
    EXPECT_EQ(gpu[10].rfind("overlay: petals only (", 0), 0u) << gpu[10];
    EXPECT_EQ(gpu[11].rfind("overlay: fireflies only (", 0), 0u) << gpu[11];
    expected.insert(expected.end(), gpu.begin() + 9, gpu.begin() + 12);
    for (const std::string& id : rooms) {
        expected.push_back("room " + id + ": burning");
        expected.push_back("room " + id + ": cold + frost");
    }
    if (std::find(rooms.begin(), rooms.end(), "pixelcamp") != rooms.end())
        for (const char* pass : { "fire", "window", "firebox", "base" })
            expected.push_back(std::string("camp burning, only ") + pass);
    EXPECT_EQ(gpu, expected);

    EXPECT_EQ(cpu, (std::vector<std::string> { "snow step (full snowfall)", "snow step (fire lit, light snow)", "snow vertices",
                                               "leaves step", "rain step (full rain)", "rain vertices", "window list (X server)" }));

    // The room drawable line comes right before the lodge's lines, the counts after the CPU cases.
    const bool lodge = std::find(rooms.begin(), rooms.end(), "lodge") != rooms.end();
    const auto drawableAt = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("  (room drawable ", 0) == 0; });
    if (lodge) {
        ASSERT_NE(drawableAt, lines.end());
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^  \\(room drawable \\d+x\\d+ px\\)$")).match(QString::fromStdString(*drawableAt)).hasMatch());
        EXPECT_EQ(drawableAt[1].rfind("  room lodge: burning ", 0), 0u) << drawableAt[1];
    } else {
        EXPECT_EQ(drawableAt, lines.end());
    }
    ASSERT_EQ(other.size(), lodge ? 3u : 2u);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^rain: \\d+ drops, \\d+ vertices$")).match(QString::fromStdString(other[other.size() - 2])).hasMatch())
        << other[other.size() - 2];
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^snow: [1-9]\\d* flakes, [1-9]\\d* vertices$")).match(QString::fromStdString(other.back())).hasMatch())
        << other.back();
    EXPECT_EQ(lines.back(), other.back());
    // The camp's pass filter is left empty.
    EXPECT_TRUE(RoomView::benchSkip().isEmpty());
}

} // namespace
