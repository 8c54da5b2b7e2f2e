// Lofi scenes: primitives, the painting and the pixel-art layers. Placeholder until the
// lofi renderer lands: nothing is drawn.

VOut lofiVertex(int vertexId, int instanceId)
{
    return VOut(vec4(0.0, 0.0, 0.0, 1.0));
}

vec4 lofiFrag()
{
    return vec4(0.0);
}

vec4 lofiBaseFrag()
{
    return vec4(0.0);
}

vec4 lofiComposeFrag()
{
    return vec4(0.0);
}
