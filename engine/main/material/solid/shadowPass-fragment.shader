:name "material/solid/shadowPass-fragment"
// Only depth matters in this pass. The shadow map has no colour buffer, but
// the Z prepass draws into the main target with alpha blending on: a
// transparent black leaves the colour there untouched.
:output vec4 GBufferTargetA

SHADER
{
  GBufferTargetA = vec4(0.0);
}
