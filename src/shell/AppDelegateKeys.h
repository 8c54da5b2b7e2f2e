#pragma once

#include <QString>

// The settings keys the controller's files read and write.
inline const QString roomSceneKey = QStringLiteral("roomScene");
inline const QString lofiSceneKey = QStringLiteral("lofiScene");
inline const QString roomOnKey = QStringLiteral("roomOn");
inline const QString roomTimeKey = QStringLiteral("roomTime");
