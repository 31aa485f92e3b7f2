:name "postprocess/gaussianblur-blend-msaa"
// The final image: the sharp frame (multisampled, resolved here) with the
// blurred highlights added as a soft glow, then a gentle shoulder that rolls
// values above 0.8 off towards 1 instead of clipping them, and a dither of
// less than one step of an 8-bit screen against banding in smooth
// gradients. Colours below 0.8 reach the screen unchanged.
:input vec2 vTexCoord
:output vec4 GBufferTargetA
:global sampler2DMS gGBufferSourceA
:global float gGBufferSampleCount
:global sampler2D gPPGauss
:global vec2 gPPGaussPixelSize
:global vec2 gPPGaussRelativeSize

SHADER
{
  vec3 result = lumoResolve(gGBufferSourceA, ivec2(gl_FragCoord.xy), gGBufferSampleCount).rgb;

  // The glow is the reduced, blurred copy in the corner gPPGaussRelativeSize
  // of gPPGauss, stretched over the screen by bilinear filtering. Without a
  // blurred copy (no relative size) there is no glow.
  if (all(greaterThan(gPPGaussRelativeSize, vec2(0.0)))) {
    vec2 uvMin = 0.5 * gPPGaussPixelSize;
    vec2 uvMax = max(gPPGaussRelativeSize - 0.5 * gPPGaussPixelSize, uvMin);
    vec3 glow = textureLod(gPPGauss, clamp(vTexCoord * gPPGaussRelativeSize, uvMin, uvMax), 0.0).rgb;
    result += 0.8 * glow;
  }

  vec3 over = max(result - 0.8, 0.0);
  result = min(result, 0.8) + 0.2 * (1.0 - exp(-over / 0.2));

  result += (lumoPixelNoise(gl_FragCoord.xy) - 0.5) / 255.0;
  GBufferTargetA = vec4(max(result, 0.0), 1.0);
}
