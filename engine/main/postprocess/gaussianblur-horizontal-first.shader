:name "postprocess/gaussianblur-horizontal-first"
// First step of the glow: keeps the bright part of the reduced image and
// blurs it horizontally. The reduced image fills the corner
// gPPGaussRelativeSize of gPPGauss; this pass draws into the same corner of
// its target, so the quad's texture coordinate scales straight into it.
// gPPGaussPixelSize is one texel of that texture.
:input vec2 vTexCoord
:output vec4 GBufferTargetA
:global sampler2D gPPGauss
:global vec2 gPPGaussPixelSize
:global vec2 gPPGaussRelativeSize

SHADER
{
  vec2 uvMin = 0.5 * gPPGaussPixelSize;
  vec2 uvMax = max(gPPGaussRelativeSize - 0.5 * gPPGaussPixelSize, uvMin);
  vec2 uv = vTexCoord * gPPGaussRelativeSize;
  GBufferTargetA = lumoGaussian(gPPGauss, uv, vec2(gPPGaussPixelSize.x, 0.0), uvMin, uvMax, true);
}
