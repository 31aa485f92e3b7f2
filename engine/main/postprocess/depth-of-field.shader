:name "postprocess/depth-of-field"
// Depth of field on the full-size multisampled frame. Each pixel's distance
// from the camera comes from the depth buffer and the camera's projection;
// its blur radius grows with how far that distance lies from the focus:
//   radius = gPPDofBlur * |distance - gPPDofFocusDistance| / distance
// in pixels of a 1080-line frame (scaled with the frame's height), at most
// 24. So gPPDofBlur is the blur of the far background, and something at
// half the focus distance is blurred as much.
//
// Each pixel gathers a disc of that radius. Taps nearer to the camera than
// the pixel count only where their own blur reaches it, so an object in
// focus keeps a clean edge against a blurred background. Bright taps weigh
// more, which turns small highlights into discs of light.
:output vec4 GBufferTargetA
:global sampler2DMS gGBufferSourceA
:global sampler2DMS gDepthBufferSource
:global float gGBufferSampleCount
:global float gPPDofFocusDistance
:global float gPPDofBlur
:global mat4 gProjection

// Distance from the camera along its view axis, from the depth buffer. The
// projection maps view depth z to depth (a z + b) / -z with a and b its
// elements (2,2) and (2,3); solving for -z gives b / (ndc + a).
float dofDistance(ivec2 pixel)
{
  ivec2 last = textureSize(gDepthBufferSource) - ivec2(1);
  float depth = texelFetch(gDepthBufferSource, clamp(pixel, ivec2(0), last), 0).r;
  float ndc = depth * 2.0 - 1.0;
  float a = gProjection[2][2];
  float b = gProjection[2][3];
  float denominator = ndc + a;
  if (abs(denominator) < 1e-7)
    return 1e7;
  return max(b / denominator, 0.0);
}

float dofRadius(float distance, float pixelScale)
{
  float focus = max(gPPDofFocusDistance, 1e-3);
  float blur = max(gPPDofBlur, 0.0) * abs(distance - focus) / max(distance, 1e-3);
  return min(blur, 24.0) * pixelScale;
}

// Extra weight of bright taps, which lets highlights spread into discs;
// capped so one very bright point does not swallow its surroundings.
float dofBrightness(vec3 c)
{
  return 1.0 + min(2.0 * max(lumoLuminance(c) - 1.0, 0.0), 7.0);
}

SHADER
{
  ivec2 pixel = ivec2(gl_FragCoord.xy);
  float pixelScale = float(textureSize(gGBufferSourceA).y) / 1080.0;
  vec3 centre = lumoResolve(gGBufferSourceA, pixel, gGBufferSampleCount).rgb;
  float centreDistance = dofDistance(pixel);
  float radius = dofRadius(centreDistance, pixelScale);

  float centreWeight = dofBrightness(centre);
  vec3 sum = centreWeight * centre;
  float total = centreWeight;
  if (radius >= 0.5) {
    // Taps on a golden-angle spiral fill the disc evenly; the spiral is
    // turned per pixel so that the few taps do not show as copies.
    const int taps = 40;
    const float goldenAngle = 2.39996323;
    float turn = 2.0 * LUMO_PI * lumoPixelNoise(gl_FragCoord.xy);
    for (int k = 1; k <= taps; ++k) {
      float r = radius * sqrt(float(k) / float(taps));
      float angle = float(k) * goldenAngle + turn;
      ivec2 tapPixel = pixel + ivec2(round(vec2(cos(angle), sin(angle)) * r));
      float tapDistance = dofDistance(tapPixel);
      float weight = 1.0;
      if (tapDistance < centreDistance)
        weight = smoothstep(r - 1.0, r + 1.0, dofRadius(tapDistance, pixelScale));
      vec3 tap = lumoResolve(gGBufferSourceA, tapPixel, gGBufferSampleCount).rgb;
      weight *= dofBrightness(tap);
      sum += weight * tap;
      total += weight;
    }
  }
  GBufferTargetA = vec4(sum / total, 1.0);
}
