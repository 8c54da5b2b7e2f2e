#include "shell/Migration.h"

#include "platform/Defaults.h"
#include "shell/SettingsKeys.h"

#include <QJsonObject>

namespace {

bool hasType(const QJsonValue& value, SettingType type)
{
    switch (type) {
    case SettingType::boolean: return value.isBool();
    case SettingType::number: return value.isDouble();
    case SettingType::string: return value.isString();
    case SettingType::stringMap: {
        if (!value.isObject())
            return false;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isString())
                return false;
        }
        return true;
    }
    }
    return false;
}

} // namespace

namespace Migration {

int run(Defaults& own, const Defaults* prototype, const QString& bundleIdentifier,
        const QString& prototypeIdentifier)
{
    if (bundleIdentifier.isEmpty() || bundleIdentifier == prototypeIdentifier)
        return 0;
    // Any stored value counts as done, whatever its type.
    if (own.has(markerKey))
        return 0;

    int copied = 0;
    if (prototype) {
        const QJsonObject& theirs = prototype->values();
        for (auto it = theirs.begin(); it != theirs.end(); ++it) {
            const QString& key = it.key();
            if (key == markerKey || own.has(key))
                continue;
            // Only our own keys, each with the type its readers expect.
            const auto type = SettingsKeys::typeOf(key);
            if (!type || !hasType(it.value(), *type))
                continue;
            switch (*type) {
            case SettingType::boolean: own.setBool(key, it.value().toBool()); break;
            case SettingType::number: own.setDouble(key, it.value().toDouble()); break;
            case SettingType::string: own.setString(key, it.value().toString()); break;
            case SettingType::stringMap: own.setStringMap(key, *prototype->stringMap(key)); break;
            }
            ++copied;
        }
    }
    own.setBool(markerKey, true);
    own.sync();
    return copied;
}

} // namespace Migration
