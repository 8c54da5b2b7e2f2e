/*
 * Runs the settings migration against in-memory stores and checks what reaches the destination.
 * Each case builds a source store from JSON text, calls Migration::run with the destination, the
 * source and two identifiers, then checks both the returned count and the destination's contents.
 * The marker left by one run decides what the next one does, so a test that runs twice must keep
 * the same destination store.
 */
#include "platform/Defaults.h"
#include "shell/Migration.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

const QString ours = QStringLiteral("org.velmora.Velmora");
const QString theirs = QStringLiteral("org.tolvek.Tolvek");

// The JSON type picks the setter, so a test chooses a stored type by how it writes the value: 3600
// is stored as a double, "yes" as a string. Nulls and arrays match no branch and leave no key, and
// text that does not parse gives an empty store.
std::unique_ptr<Defaults> prototypeWith(const char* json)
{
    auto store = std::make_unique<Defaults>();
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonValue v = it.value();
        if (v.isBool()) store->setBool(it.key(), v.toBool());
        else if (v.isDouble()) store->setDouble(it.key(), v.toDouble());
        else if (v.isString()) store->setString(it.key(), v.toString());
        else if (v.isObject()) {
            Defaults::StringMap map;
            const QJsonObject o = v.toObject();
            for (auto i = o.begin(); i != o.end(); ++i)
                map.emplace(i.key(), i.value().isString() ? i.value().toString() : QStringLiteral("<not a string>"));
            // Store the raw object so that wrong member types reach the migration.
            store->setStringMap(it.key(), map);
        }
    }
    return store;
}

} // namespace

TEST(Migration, CopiesUnsetKeysOnceAndSetsTheMarker)
{
    Defaults own;
    own.setString(QStringLiteral("roomScene"), QStringLiteral("maple"));
    const auto proto = prototypeWith(R"({"roomScene": "lodge", "fuel": 3600, "lit": true,
        "fireVolume": 0.3, "wallpaperOn": true, "originalWallpapers": {"0": "/a.png"},
        "lofi.study.fx.rain": false, "lofi.study.vol.rain": 0.7, "updates.automaticChecks": true})");
    // Nine keys go in and roomScene is already set, which leaves eight. The marker is written too
    // but is not part of the count.
    EXPECT_EQ(Migration::run(own, proto.get(), ours, theirs), 8);
    EXPECT_EQ(own.stringValue(QStringLiteral("roomScene")), QStringLiteral("maple")); // kept
    EXPECT_EQ(own.doubleValue(QStringLiteral("fuel")), 3600.0);
    EXPECT_EQ(own.boolValue(QStringLiteral("lit")), true);
    // The JSON number was stored as a double, so this read also covers the narrowing to float.
    EXPECT_EQ(own.floatValue(QStringLiteral("fireVolume")), 0.3f);
    EXPECT_EQ(own.boolValue(QStringLiteral("wallpaperOn")), true);
    EXPECT_TRUE(own.stringMap(QStringLiteral("originalWallpapers")));
    EXPECT_EQ(own.boolValue(QStringLiteral("lofi.study.fx.rain")), false);
    EXPECT_EQ(own.doubleValue(QStringLiteral("lofi.study.vol.rain")), 0.7);
    EXPECT_EQ(own.boolValue(QStringLiteral("updates.automaticChecks")), true);
    EXPECT_EQ(own.boolValue(Migration::markerKey), true);

    // A second start copies nothing, even when the prototype changed meanwhile.
    const auto changed = prototypeWith(R"({"snowAmount": 3.0, "fuel": 10})");
    // Same destination as before: the marker now stops the run, so neither the new key nor the
    // different fuel value gets through.
    EXPECT_EQ(Migration::run(own, changed.get(), ours, theirs), 0);
    EXPECT_FALSE(own.has(QStringLiteral("snowAmount")));
    EXPECT_EQ(own.doubleValue(QStringLiteral("fuel")), 3600.0);
}

TEST(Migration, SkipsForeignKeysAndWrongTypes)
{
    Defaults own;
    const auto proto = prototypeWith(R"({"NSWindowFrame": "1 2 3 4", "roomOn": "yes",
        "snowAmount": "much", "roomScene": 4, "lofi.study.fx.rain": 0.5, "lofi..fx.rain": true,
        "lofi.study.other.rain": true, "migratedFromTolvek": false, "snowOn": false})");
    // Only snowOn has both a known name and the right type. The others fail on one or the other:
    // roomScene is a number here, and "lofi..fx.rain" has an empty middle part.
    EXPECT_EQ(Migration::run(own, proto.get(), ours, theirs), 1);
    EXPECT_EQ(own.boolValue(QStringLiteral("snowOn")), false);
    for (const char* key : {"NSWindowFrame", "roomOn", "snowAmount", "roomScene", "lofi.study.fx.rain",
                            "lofi..fx.rain", "lofi.study.other.rain"})
        EXPECT_FALSE(own.has(QString::fromLatin1(key))) << key;
    EXPECT_EQ(own.boolValue(Migration::markerKey), true);
}

TEST(Migration, MarkerRules)
{
    // Marker and count are separate expectations because a run can set the marker while copying
    // nothing, as it does with no prototype store.
    struct Case { const char* name; QString id; bool markerStored; bool withPrototype; bool expectMarker; int copied; };
    const Case cases[] = {
        {"first start", ours, false, true, true, 1},
        {"no prototype store", ours, false, false, true, 0},
        {"running as the prototype", theirs, false, true, false, 0},
        {"no identifier", QString(), false, true, false, 0},
        {"marker of any type counts", ours, true, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Defaults own;
        if (c.markerStored)
            own.setString(Migration::markerKey, QStringLiteral("odd"));
        const auto proto = prototypeWith(R"({"fuel": 5})");
        EXPECT_EQ(Migration::run(own, c.withPrototype ? proto.get() : nullptr, c.id, theirs), c.copied);
        EXPECT_EQ(own.has(Migration::markerKey), c.expectMarker);
    }
}
