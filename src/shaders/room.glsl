// The fireplace room: painting, window weather, firebox and top layer. Placeholder until
// the room renderer lands: every pass is transparent.

vec4 roomBaseDraw()
{
    return vec4(0.0);
}

vec4 roomWindowDraw()
{
    return vec4(0.0);
}

vec4 roomWindowOpenDraw()
{
    return vec4(0.0);
}

vec4 roomWindowRainDraw()
{
    return vec4(0.0);
}

vec4 roomFireDraw()
{
    return vec4(0.0);
}

vec4 roomFireOpenDraw()
{
    return vec4(0.0);
}

vec4 roomTopDraw()
{
    return vec4(0.0);
}
