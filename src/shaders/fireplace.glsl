// The fireplace window's picture. Placeholder until the fireplace renderer lands: the
// panel stays transparent.

vec4 fireDraw()
{
    return vec4(0.0);
}
