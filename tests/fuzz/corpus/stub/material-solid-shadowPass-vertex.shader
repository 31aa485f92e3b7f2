:name "material/solid/shadowPass-vertex"
// Depth-only drawing of a mesh. The scene uses it twice: into the shadow map
// with the sky light's box as camera, and as the Z prepass with the real
// camera. Either way the drawable has already combined the right matrices
// into gTransformation. From the light, depth is mirrored (see uber).
:input vec3 aPosition
:global mat4 gTransformation
:global mat4 gProjection
:global mat4 gSkylightProjection

SHADER
{
  gl_Position = lumoShadowCaster(lumoTransform(gTransformation, vec4(aPosition, 1.0)), gProjection, gSkylightProjection);
}
