// Frost and mist on the glass. Placeholder until the frost renderer lands: the bakes and
// the layer are transparent.

vec4 frostBake()
{
    return vec4(0.0);
}

vec4 mistBake()
{
    return vec4(0.0);
}

vec4 frostDraw()
{
    return vec4(0.0);
}
