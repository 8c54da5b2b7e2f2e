// Overlay particles: snow, caps, raindrops, trails, leaves, fireflies, snowballs, steam.
// Placeholder until the particle renderer lands: nothing is drawn.

VOut snowVertex(int vertexId, int instanceId)
{
    return VOut(vec4(0.0, 0.0, 0.0, 1.0));
}

vec4 snowDraw()
{
    return vec4(0.0);
}
