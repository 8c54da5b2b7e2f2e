#include "lofi/LofiData.h"

// Function-local statics: each table is built once, on first read, and C++ makes that
// first read safe from several threads.
//
// The tables marked "head ... tail" keep the entries fixed by the paintings' layout at
// their ends; the painting generator fills what lies between.

namespace {

std::vector<Vec3> joined(std::initializer_list<Vec3> head, std::initializer_list<Vec3> middle,
                         std::initializer_list<Vec3> tail)
{
    std::vector<Vec3> all(head);
    all.insert(all.end(), middle);
    all.insert(all.end(), tail);
    return all;
}

} // namespace

const std::vector<Vec3>& LofiData::bulbs()
{
    static const std::vector<Vec3> table = joined(
        {
            {0.5563f, 0.5514f, 0}, {0.5766f, 0.55f, 0}, {0.1986f, 0.5583f, 0},
            {0.3484f, 0.5556f, 0}, {0.3516f, 0.5556f, 0}, {0.4359f, 0.5556f, 0},
        },
        {},
        {
            {0.7438f, 0.8306f, 0}, {0.7453f, 0.8347f, 0}, {0.6516f, 0.8361f, 0},
        });
    return table;
}

const std::vector<Vec3>& LofiData::studyLights()
{
    // Entries 0 and 2 are also the study's two red lights.
    static const std::vector<Vec3> table = joined(
        {
            {0.7672f, 0.3347f, 0}, {0.5148f, 0.3528f, 0}, {0.5414f, 0.3514f, 0},
            {0.7594f, 0.3542f, 0}, {0.7708f, 0.3537f, 0}, {0.8875f, 0.3658f, 0},
        },
        {}, {});
    return table;
}

const std::vector<Vec3>& LofiData::wins()
{
    static const std::vector<Vec3> table{
        {0.7359f, 0.5153f, 0}, {0.7359f, 0.5264f, 0}, {0.7359f, 0.5347f, 0},
        {0.8951f, 0.6599f, 0}, {0.9031f, 0.663f, 0}, {0.8938f, 0.6708f, 0},
        {0.9039f, 0.6667f, 0}, {0.8964f, 0.6833f, 0}, {0.7883f, 0.6861f, 0},
        {0.9016f, 0.6861f, 0}, {0.8938f, 0.6931f, 0}, {0.9016f, 0.6889f, 0},
        {0.8938f, 0.7028f, 0}, {0.7883f, 0.7028f, 0}, {0.7462f, 0.7071f, 0},
        {0.7789f, 0.7083f, 0}, {0.7466f, 0.7133f, 0}, {0.7797f, 0.7111f, 0},
        {0.9031f, 0.7167f, 0}, {0.7467f, 0.7265f, 0}, {0.7875f, 0.725f, 0},
        {0.9703f, 0.7287f, 0}, {0.9777f, 0.7299f, 0}, {0.7789f, 0.7306f, 0},
        {0.7477f, 0.7333f, 0}, {0.7789f, 0.7333f, 0}, {0.9688f, 0.7333f, 0},
        {0.9797f, 0.7333f, 0}, {0.9715f, 0.75f, 0}, {0.9781f, 0.75f, 0},
        {0.9688f, 0.7597f, 0}, {0.9766f, 0.7556f, 0}, {0.9688f, 0.7694f, 0},
        {0.9719f, 0.7778f, 0}, {0.9781f, 0.7833f, 0},
    };
    return table;
}

const std::vector<Vec3>& LofiData::atticBulbs()
{
    static const std::vector<Vec3> table{
        {0.2511f, 0.0101f, 0}, {0.2282f, 0.0686f, 0}, {0.2118f, 0.1122f, 0},
        {0.1735f, 0.1835f, 0}, {0.8842f, 0.1877f, 0}, {0.9094f, 0.192f, 0},
        {0.9875f, 0.1944f, 0}, {0.9391f, 0.2007f, 0}, {0.9625f, 0.2007f, 0},
        {0.856f, 0.2061f, 0}, {0.8377f, 0.2183f, 0}, {0.758f, 0.2193f, 0},
        {0.7785f, 0.2304f, 0}, {0.8148f, 0.2306f, 0}, {0.7358f, 0.2331f, 0},
        {0.7957f, 0.234f, 0}, {0.157f, 0.2595f, 0}, {0.7233f, 0.2668f, 0},
        {0.701f, 0.3122f, 0}, {0.6859f, 0.3472f, 0}, {0.1172f, 0.3634f, 0},
        {0.6654f, 0.3892f, 0}, {0.0846f, 0.4208f, 0}, {0.6484f, 0.4197f, 0},
        {0.6338f, 0.4451f, 0}, {0.6148f, 0.4722f, 0}, {0.07f, 0.487f, 0},
        {0.5984f, 0.5118f, 0}, {0.0441f, 0.5474f, 0}, {0.5797f, 0.5442f, 0},
        {0.5642f, 0.5663f, 0}, {0.0262f, 0.6033f, 0}, {0.0047f, 0.6484f, 0},
    };
    return table;
}

const std::vector<Vec3>& LofiData::ramenBulbs()
{
    static const std::vector<Vec3> table{
        {0.1746f, 0.0753f, 0}, {0.2274f, 0.1075f, 0}, {0.279f, 0.114f, 0},
        {0.3308f, 0.1198f, 0}, {0.4742f, 0.1542f, 0}, {0.3798f, 0.1591f, 0},
        {0.4328f, 0.1722f, 0}, {0.45f, 0.2194f, 0}, {0.3959f, 0.24f, 0},
        {0.4191f, 0.2403f, 0},
    };
    return table;
}

const std::vector<Vec3>& LofiData::sakuraLights()
{
    static const std::vector<Vec3> table{
        {0.051f, 0.4394f, 465}, {0.5758f, 0.4271f, 386}, {0.6214f, 0.4176f, 37},
        {0.1013f, 0.472f, 214}, {0.9875f, 0.4556f, 21}, {0.9766f, 0.4589f, 14},
        {0.1581f, 0.4882f, 80}, {0.8322f, 0.4808f, 19}, {0.8404f, 0.4799f, 13},
        {0.8031f, 0.4833f, 15}, {0.7875f, 0.4847f, 12}, {0.7953f, 0.4847f, 12},
        {0.1911f, 0.5087f, 35}, {0.2108f, 0.5126f, 30}, {0.9844f, 0.5514f, 10},
        {0.9875f, 0.5514f, 10}, {0.9906f, 0.5514f, 10}, {0.9984f, 0.5514f, 10},
        {0.7875f, 0.5556f, 21}, {0.7953f, 0.5556f, 21}, {0.7909f, 0.7229f, 52},
        {0.9019f, 0.7608f, 10}, {0.411f, 0.789f, 86}, {0.0818f, 0.8748f, 34},
        {0.0662f, 0.876f, 223}, {0.4997f, 0.8699f, 161}, {0.6435f, 0.9578f, 16},
        {0.6415f, 0.9831f, 205},
    };
    return table;
}

const std::vector<Vec3>& LofiData::camperStars()
{
    static const std::vector<Vec3> table{
        {0.0953f, 0.0194f, 0}, {0.2609f, 0.0194f, 0}, {0.8469f, 0.0194f, 0},
        {0.9578f, 0.0194f, 0}, {0.7375f, 0.0306f, 0}, {0.4984f, 0.0375f, 0},
        {0.8849f, 0.0407f, 0}, {0.1016f, 0.0444f, 0}, {0.1891f, 0.0444f, 0},
        {0.7984f, 0.0528f, 0}, {0.1141f, 0.0667f, 0}, {0.4625f, 0.075f, 0},
        {0.2104f, 0.0787f, 0}, {0.6219f, 0.0824f, 0}, {0.7641f, 0.0778f, 0},
        {0.7203f, 0.0944f, 0}, {0.8703f, 0.0944f, 0}, {0.5531f, 0.0972f, 0},
        {0.6953f, 0.0972f, 0}, {0.825f, 0.1056f, 0}, {0.675f, 0.15f, 0},
        {0.7453f, 0.15f, 0}, {0.5859f, 0.1611f, 0}, {0.2109f, 0.1639f, 0},
        {0.4297f, 0.1722f, 0}, {0.25f, 0.1806f, 0}, {0.557f, 0.1903f, 0},
        {0.5156f, 0.1917f, 0}, {0.725f, 0.1917f, 0}, {0.7672f, 0.1972f, 0},
        {0.6813f, 0.2083f, 0}, {0.6391f, 0.2139f, 0}, {0.4836f, 0.2583f, 0},
        {0.5312f, 0.2667f, 0}, {0.6516f, 0.2694f, 0}, {0.4313f, 0.2722f, 0},
    };
    return table;
}

const std::vector<Vec2>& LofiData::auroraStars()
{
    static const std::vector<Vec2> table{
        {93, 11}, {45, 14}, {142, 16}, {153, 18},
        {26, 19}, {113, 20}, {126, 23}, {43, 27},
        {59, 31}, {77, 31}, {68, 32}, {163, 33},
    };
    return table;
}

const std::vector<Vec2>& LofiData::greenhouseBulbs()
{
    static const std::vector<Vec2> table{
        {314, 15.1f}, {270.5f, 21.1f}, {120, 20.5f}, {277.6f, 23.2f},
        {300.3f, 22.7f}, {98.2f, 23.2f}, {288.5f, 25.4f}, {125.8f, 26.2f},
        {149.8f, 26.2f}, {71, 27}, {90, 28}, {266.5f, 28.8f},
        {142, 29}, {79.5f, 29.5f}, {133.5f, 29.5f}, {259.5f, 35.8f},
        {226.5f, 38.8f}, {251.6f, 40.4f}, {1.8f, 41.2f}, {231, 41.5f},
        {238.5f, 43.2f}, {244.5f, 43.3f}, {222.8f, 44}, {11, 48},
        {217.8f, 48.2f}, {23, 49}, {17.5f, 49.8f}, {29, 49.5f},
        {197, 50}, {201, 51}, {212.5f, 50.8f}, {207, 52},
        {31.5f, 53}, {179.2f, 55.2f}, {194, 54.5f}, {131.5f, 55.5f},
        {41.5f, 56.5f}, {184.2f, 57.2f}, {188.2f, 57.2f}, {191, 56.5f},
        {38.5f, 57.5f}, {137, 58}, {175, 58}, {93, 58.5f},
        {81, 60}, {141.5f, 60}, {171, 60}, {98.5f, 60.5f},
        {77.5f, 61.5f}, {104.5f, 62}, {116.5f, 61.5f}, {146.5f, 61.5f},
        {151.5f, 61.5f}, {158.5f, 61.5f}, {165.5f, 61.5f}, {66, 62.5f},
        {110.8f, 62.8f},
    };
    return table;
}

const std::vector<Vec2>& LofiData::lighthouseStars()
{
    static const std::vector<Vec2> table{
        {263, 19}, {210, 25}, {304, 26}, {118, 29},
        {144, 30}, {199, 34}, {209, 41}, {154, 45},
        {114, 46}, {192, 46}, {218, 46}, {235, 46},
        {177, 54}, {115, 56}, {220, 56}, {315, 56},
    };
    return table;
}

const std::vector<std::uint16_t>& LofiData::apartmentGlass()
{
    static const std::vector<std::uint16_t> table{
        196, 0, 222,
        226, 0, 264,
        270, 0, 320,
        196, 1, 222,
    };
    return table;
}

const std::vector<std::uint16_t>& LofiData::laundromatGlass()
{
    static const std::vector<std::uint16_t> table{
        317, 22, 320,
        314, 23, 320,
        310, 24, 320,
    };
    return table;
}

const std::vector<std::uint16_t>& LofiData::ramenGlass()
{
    static const std::vector<std::uint16_t> table{
        209, 46, 211,
        259, 46, 260,
        285, 46, 286,
    };
    return table;
}

const std::vector<std::uint16_t>& LofiData::ramenStreet()
{
    static const std::vector<std::uint16_t> table{
        258, 96, 284,
        296, 96, 312,
        258, 97, 284,
    };
    return table;
}

const std::vector<std::uint16_t>& LofiData::auroraGlow()
{
    static const std::vector<std::uint16_t> table{
        35, 6, 37,
        12, 7, 13,
        15, 7, 16,
    };
    return table;
}

const std::vector<std::uint16_t>& LofiData::greenhouseOutside()
{
    static const std::vector<std::uint16_t> table{
        0, 0, 42,
        57, 0, 81,
        94, 0, 103,
    };
    return table;
}

const std::vector<std::uint16_t>& LofiData::dinerNeon()
{
    static const std::vector<std::uint16_t> table{
        85, 25, 86,
        78, 26, 80,
        84, 26, 87,
    };
    return table;
}
