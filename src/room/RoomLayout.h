#pragma once

#include "fireplace/Declarations.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <map>
#include <optional>
#include <vector>

// A rectangle or a point as fractions of the painting (x, y from its top-left corner,
// y down). Extra numbers in the file are kept out: readers never look past these.
using LayoutRect = std::array<double, 4>;
using LayoutPoint = std::array<double, 2>;

// One painted log of the pile.
struct LogLayerSpec {
    int tex = 0;            // which loaded log picture: 0 the first, any other the second
    LayoutPoint center{};   // fractions of the firebox from its top-left corner
    LayoutPoint size{};     // fractions of the firebox's width and height
    double angle = 0;       // degrees
    double shade = 1;       // brightness factor
    int depth = 0;          // drawing order, ascending; equal depths keep file order
};

// The picture under the pointer while a log is dragged from the basket.
struct DragLogSpec {
    int tex = 0;
    double angle = 0;  // degrees
    double scale = 1;  // relative to the first log layer using the same picture
};

// A mask of the window glass: red 1 on glass, 0 on frames, sills and whatever stands in front.
struct GlassMaskSpec {
    QString file;
    LayoutRect rect{};
};

// The decoded layout.json of a room: where the fire opening, the basket, the matchbox and
// the panes lie in the painting, how the painted logs are stacked, and a few switches.
// Optional keys keep "absent" apart from their value; the accessors below apply the
// values that hold when a key is absent.
struct RoomLayout {
    // Panes past this many are ignored; the window shaders hold this many.
    static constexpr int maxPanes = 16;
    // The painted logs the drawing records hold; later entries are dropped at load.
    static constexpr int maxLogLayers = 8;
    // The pile top used for a log count the layout does not give.
    static constexpr double defaultLogTop = 0.85;

    // What a screen can show. A layout with a number past these is refused when decoded,
    // as one that cannot be read: the drawing turns these numbers into pixel counts,
    // texture sizes and loops over pixels, none of which may grow without end.
    // Places and sizes, as fractions of the painting (of the firebox for the logs and
    // the flame ceiling): nothing past a few paintings' widths is ever seen.
    static constexpr double maxFraction = 4;
    static constexpr double maxAngle = 360;     // degrees
    static constexpr double maxShade = 16;      // brightness factor of a painted log
    static constexpr double maxDragScale = 16;  // a dragged log against the painted one
    static constexpr double maxPixel = 64;      // one art pixel, in pixels of the painting
    static constexpr double maxArchPower = 64;
    // Log pictures named: each is a texture held while the room shows.
    static constexpr int maxLogSprites = 16;

    LayoutRect firebox{};
    LayoutRect basket{};
    LayoutPoint matchbox{};
    std::optional<std::vector<LayoutRect>> panes;
    std::optional<std::vector<double>> logTops;
    std::optional<QStringList> logSprites;
    std::optional<std::vector<LogLayerSpec>> logLayers;
    std::optional<DragLogSpec> dragLog;
    std::optional<double> flameCeil;
    std::optional<GlassMaskSpec> glassMask;
    std::optional<bool> openFire;
    std::optional<QString> weather;
    std::optional<QString> season;
    std::optional<std::map<QString, QString>> ambience;
    std::optional<double> pixel;
    std::optional<std::vector<double>> arch;

    // Decodes layout.json. Nothing when the text breaks the format or a number is past
    // the bounds above; `error` then says why.
    static std::optional<RoomLayout> decode(const QByteArray& json, QString* error = nullptr);
    // The first number past the bounds above (its key path and why); nothing when every
    // number is within them. NaN and infinities are past every bound.
    std::optional<QString> outOfBounds() const;

    // "rain" exactly (case-sensitive) is a rainy room; anything else, or nothing, snow.
    Weather weatherKind() const;
    bool isRainy() const { return weatherKind() == Weather::rain; }
    // The season text when it is one of the four, else autumn in a rainy room, else winter.
    Season roomSeason() const;
    bool isOpenFire() const { return openFire.value_or(false); }
    // The panes that are drawn: the first maxPanes.
    std::vector<LayoutRect> usedPanes() const;
    bool hasPanes() const { return panes && !panes->empty(); }
    // The pile top for n logs, a fraction of the firebox height from its top edge.
    double logTopFraction(int logs) const;
    // (rise, power) of an arched opening: only an arch of exactly two numbers.
    std::optional<std::array<double, 2>> archSpec() const;
    // One art pixel in pixels of the painting file; 0 for a smooth painting.
    double artPixel() const;
    double flameCeiling() const { return flameCeil.value_or(0); }
    // Which of the two log pictures a painted log shows, given how many pictures loaded.
    static int logPicture(int tex, int loadedPictures);

    // The picture of a dragged log: used only when dragLog names a loaded picture that
    // some painted log also shows, with a scale above zero (a scale of zero or less would
    // give the picture no size). The size is in fractions of the firebox.
    // With landingLog, the painted log the dragged one becomes when it lands (the next
    // entry of logLayers), the picture and the size are that log's, so that what is
    // dragged is what lands; past the last entry (a full fire) dragLog's own tex holds.
    struct DragSprite {
        int tex;
        double width;
        double height;
        double angleDegrees;
    };
    std::optional<DragSprite> dragSprite(int loadedPictures, int landingLog = -1) const;

    // The glass mask when its rectangle has an area; one without counts as absent, since
    // the mask is looked up by dividing by the rectangle's size.
    std::optional<GlassMaskSpec> usableGlassMask() const;
};
