:name "material/solid/shadowPass-vertex"
// Depth-only drawing of a mesh. The scene uses it twice: into the shadow map
// with the sky light's box as camera, and as the Z prepass with the real
// camera. Either way the drawable has already combined the right matrices
// into gTransformation.
:input vec3 aPosition
:global mat4 gTransformation

SHADER
{
  gl_Position = lumoTransform(gTransformation, vec4(aPosition, 1.0));
}
