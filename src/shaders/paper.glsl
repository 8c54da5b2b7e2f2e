// A file burning in the room's fire. Placeholder until burning papers land: nothing is
// drawn.

VOut paperVertex(int vertexId, int instanceId)
{
    return VOut(vec4(0.0, 0.0, 0.0, 1.0));
}

vec4 paperDraw()
{
    return vec4(0.0);
}
