#pragma once

#include "devmodes/ShotKit.h"

#include <QString>
#include <QStringList>

// The render test (--render-test <outdir> [background]): the overlay effects, the
// fireplace picture and the room paintings drawn offscreen into PNG files to look at.
// An environment variable picks one special test instead of the default suite. Needs the
// GPU context, hence a QGuiApplication; runs on the main thread and waits for every frame.
namespace RenderTest {

// The special tests, in the order their variables are looked for.
enum class Special { none, siteFrames, siteFire, burnTest, burnVideo, snowballTest };

struct Choice {
    Special kind = Special::none;
    QString variable;   // the variable that chose it
    QString value;      // its value (may be empty)
};

// The first special variable present in the environment, read afresh; a variable counts
// as present even when empty.
Choice special();

// The rooms of the default suite: TOLVEK_TEST_SCENES split at commas (empty pieces
// dropped) when it is set, else the six shipped rooms in their fixed order.
QStringList rooms();

// Whether the test the environment chooses draws (and so needs the GPU), rather than only
// printing its usage line.
bool draws();

// The whole mode on the process arguments and environment.
void run(const QStringList& args);
void run(const QStringList& args, const Printer& print);

} // namespace RenderTest
