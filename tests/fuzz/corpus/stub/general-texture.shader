:name "general/texture"
// A texture read at the mesh's texture coordinate (or the screen position in
// a full-screen pass). `tiling` repeats the texture that many times across
// the coordinate range (a component of 0, the unconnected value, counts as
// 1); `scroll` moves it by that much per time unit. Without a texture the
// result is white, so a tint multiplied with it stays visible.
:returns vec4
:global float gTime
:param sampler2D map
:param vec2 tiling
:param vec2 scroll
:input vec2 vTexCoord

SHADER
{
#ifdef map_CONNECTED
  vec2 repeats = mix(tiling, vec2(1.0), equal(tiling, vec2(0.0)));
  return texture(map, vTexCoord * repeats + scroll * gTime);
#else
  return vec4(1.0);
#endif
}
