#pragma once

#include "devmodes/ShotKit.h"

#include <QDir>

namespace RenderTest {

// TOLVEK_SNOWBALL_TEST: the scripted snowball play (ball_001.png ...), or with "blizzard"
// the cost of one step in heavy snow (blizzard.png).
void snowballTest(const QDir& out, const Printer& print);

} // namespace RenderTest
