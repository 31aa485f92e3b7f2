:name "postprocess/gaussianblur-vertical"
// Vertical Gaussian blur of the reduced image in the corner
// gPPGaussRelativeSize of gPPGauss; completes the glow begun by the
// horizontal pass.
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
  GBufferTargetA = lumoGaussian(gPPGauss, uv, vec2(0.0, gPPGaussPixelSize.y), uvMin, uvMax, false);
}
