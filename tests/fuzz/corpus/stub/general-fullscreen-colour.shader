:name "general/fullscreen-colour"
// Fragment stage for overlays with postprocess/fullscreen-vertex: covers the
// target with `colour`, times the optional `picture` read across the
// screen. The alpha is kept, so with the alpha blending of a document's pass
// it fades a scene in and out or lays a picture over it.
:param vec4 colour
:param sampler2D picture
:input vec2 vTexCoord
:output vec4 GBufferTargetA

SHADER
{
  vec4 result = colour;
#ifdef picture_CONNECTED
  result *= texture(picture, vTexCoord);
#endif
  GBufferTargetA = result;
}
