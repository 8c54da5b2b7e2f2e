#pragma once

#include <QString>
#include <QStringList>

// A contact sheet of the rooms as the program loads them: the day painting fire out
// and the night painting lit, with the layout's firebox, arch, flame ceiling, basket,
// matchbox, panes, glass mask and painted logs drawn over them.
bool writeContactSheet(const QString& roomsFolder, const QString& out, const QStringList& only, QString* error);
// One room at full size, a time of day lit, with its painted logs and grate laid in
// roughly as the room view places them.
bool writePreview(const QString& roomsFolder, const QString& room, const QString& time, const QString& out,
                  QString* error);
