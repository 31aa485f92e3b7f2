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
//
// The gather is priced by its radius r: a pixel in focus reads itself only,
// and a blurred one takes 1.5 r^2 taps (about one for every two pixels of
// its disc), at least 4 and at most 40. The radius is a linear function of the inverse distance, and that a
// linear function of the stored depth, so a tap's radius costs no division.
:output vec4 GBufferTargetA
:global sampler2DMS gGBufferSourceA
:global sampler2DMS gDepthBufferSource
:global float gGBufferSampleCount
:global float gPPDofFocusDistance
:global float gPPDofBlur
:global mat4 gProjection

// The projection maps view depth z to depth (a z + b) / -z with a and b its
// elements (2,2) and (2,3); solving for -z, the distance is b / (ndc + a),
// so its inverse is (ndc + a) / b = depth * 2 / b + (a - 1) / b. A point
// behind the eye or nearer than 1e-3 counts as 1e-3 away; a point at
// infinity has inverse distance 0.
float dofInverseDistance(float depth, vec2 fromDepth)
{
  float inverse = depth * fromDepth.x + fromDepth.y;
  return inverse >= 0.0 && inverse <= 1e3 ? inverse : 1e3;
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
  ivec2 last = textureSize(gGBufferSourceA) - ivec2(1);
  pixel = clamp(pixel, ivec2(0), last);
  float pixelScale = float(last.y + 1) / 1080.0;

  float b = gProjection[2][3];
  vec2 fromDepth = vec2(2.0, gProjection[2][2] - 1.0) / b;
  float focus = max(gPPDofFocusDistance, 1e-3);
  // radius = min(blur |1 - focus / distance|, 24), in this frame's pixels
  float blur = max(gPPDofBlur, 0.0) * pixelScale;
  float blurFocus = blur * focus;
  float largest = 24.0 * pixelScale;

  vec3 centre = lumoResolve(gGBufferSourceA, pixel, gGBufferSampleCount).rgb;
  float centreInverse = dofInverseDistance(texelFetch(gDepthBufferSource, pixel, 0).r, fromDepth);
  float radius = min(abs(blur - blurFocus * centreInverse), largest);

  float centreWeight = dofBrightness(centre);
  vec3 sum = centreWeight * centre;
  float total = centreWeight;
  if (radius >= 0.5) {
    // Taps on a golden-angle spiral fill the disc evenly: tap k lies at
    // sqrt(k / taps) of the radius, a golden angle on from tap k - 1. The
    // spiral is turned per pixel so that the few taps do not show as
    // copies; each tap's direction is the one before turned by the golden
    // angle, so the trigonometry is done once a pixel.
    int taps = clamp(int(ceil(1.5 * radius * radius)), 4, 40);
    float step = radius * inversesqrt(float(taps));
    const vec2 golden = vec2(-0.73736888, 0.67549029);  // cos and sin of 2.39996323
    float turn = 2.0 * LUMO_PI * lumoPixelNoise(gl_FragCoord.xy);
    vec2 direction = vec2(cos(turn), sin(turn));
    for (int k = 1; k <= taps; ++k) {
      direction = vec2(direction.x * golden.x - direction.y * golden.y,
                       direction.x * golden.y + direction.y * golden.x);
      float r = step * sqrt(float(k));
      ivec2 tapPixel = clamp(pixel + ivec2(round(direction * r)), ivec2(0), last);
      float tapInverse = dofInverseDistance(texelFetch(gDepthBufferSource, tapPixel, 0).r, fromDepth);
      float weight = 1.0;
      if (tapInverse > centreInverse)
        weight = smoothstep(r - 1.0, r + 1.0, min(abs(blur - blurFocus * tapInverse), largest));
      // One sample of the tap is enough: the disc averages many of them.
      vec3 tap = texelFetch(gGBufferSourceA, tapPixel, 0).rgb;
      weight *= dofBrightness(tap);
      sum += weight * tap;
      total += weight;
    }
  }
  GBufferTargetA = vec4(sum / total, 1.0);
}
