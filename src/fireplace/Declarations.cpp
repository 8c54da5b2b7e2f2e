#include "fireplace/Declarations.h"

QString rawValue(Season season)
{
    switch (season) {
    case Season::winter: return QStringLiteral("winter");
    case Season::spring: return QStringLiteral("spring");
    case Season::summer: return QStringLiteral("summer");
    case Season::autumn: return QStringLiteral("autumn");
    }
    return {};
}

std::optional<Season> seasonFromRaw(const QString& text)
{
    for (Season season : {Season::winter, Season::spring, Season::summer, Season::autumn}) {
        if (text == rawValue(season))
            return season;
    }
    return std::nullopt;
}
