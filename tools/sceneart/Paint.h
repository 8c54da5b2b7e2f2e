#pragma once

#include "lofi/Lofi.h"

#include <QByteArray>
#include <QImage>
#include <QString>

constexpr int paintW = 2560, paintH = 1440;
constexpr int artW = 320, artH = 180, artScale = 8;

// The scene's painting at 2560 x 1440: painted scenes drawn at that size, pixel scenes on
// the 320 x 180 grid and scaled up by a whole factor.
QImage paintScene(const LofiSpec& spec);

// The painting as the JPEG file that is committed (quality 85).
QByteArray encodeScene(const LofiSpec& spec);

// Every scene's painting with its masks laid over it, in catalogue order.
QImage contactSheet(const QString& scenesFolder);
