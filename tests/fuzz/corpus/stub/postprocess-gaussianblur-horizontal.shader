:name "postprocess/gaussianblur-horizontal"
// Horizontal Gaussian blur of the reduced image in the corner
// gPPGaussRelativeSize of gPPGauss, without picking out the bright part
// (for chains that blur more than once).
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
  GBufferTargetA = lumoGaussian(gPPGauss, uv, vec2(gPPGaussPixelSize.x, 0.0), uvMin, uvMax, false);
}
