// The room's fire layer (three targets: back, front, smoke), the snow or rain behind the
// window panes and the painted logs' noise bake. Placeholder until the room renderer lands.

vec4 logNoiseBake()
{
    return vec4(0.0);
}

void fireLayer(out vec4 back, out vec4 front, out vec4 smoke)
{
    back = vec4(0.0);
    front = vec4(0.0);
    smoke = vec4(0.0);
}

VOut bgSnowVertex(int vertexId, int instanceId)
{
    return VOut(vec4(0.0, 0.0, 0.0, 1.0));
}

vec4 bgSnowFrag()
{
    return vec4(0.0);
}
