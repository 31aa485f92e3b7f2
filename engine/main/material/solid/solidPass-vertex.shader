:name "material/solid/solidPass-vertex"
// Vertex stage of every Solid Material: places the mesh with the drawable's
// matrices and hands the fragment stage what it lights with. Lighting runs
// in view space, where the eye sits at the origin.
:input vec3 aPosition
:input vec3 aNormal
:input vec2 aTexCoord
:output vec3 vViewPosition
:output vec3 vViewNormal
:output vec2 vTexCoord
:output vec3 vPosition
:output vec4 vShadowPosition
:global mat4 gTransformation
:global mat4 gView
:global mat4 gSkylightTransformation

SHADER
{
  vec4 position = vec4(aPosition, 1.0);
  gl_Position = lumoTransform(gTransformation, position);
  vViewPosition = lumoTransform(gView, position).xyz;
  // Drawables scale uniformly, so the upper 3x3 of the view matrix turns
  // normals correctly; the fragment stage normalises. A mesh without
  // normals yields zero here and is shaded from its faces instead.
  vViewNormal = lumoRotate(gView, aNormal);
  vTexCoord = aTexCoord;
  // Object-space position: procedural patterns stick to the object.
  vPosition = aPosition;
  // Where the point lies in the sky light's shadow map (clip space of the
  // light's box; the fragment stage maps it to texture space).
  vShadowPosition = lumoTransform(gSkylightTransformation, position);
}
