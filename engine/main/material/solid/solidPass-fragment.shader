:name "material/solid/solidPass-fragment"
// Fragment stage of every Solid Material: the surface lit by the scene's sky
// light, with soft shadows from the sky light's shadow map, a sky-tinted
// ambient term, an optional highlight and rim, and self-lit colour. The
// result is linear and may exceed 1; the post-processing turns what is
// brighter than white into glow.
//
// Every parameter below is a slot of the Solid Material. An unconnected slot
// holds zero, so each one is chosen to do nothing (or the plainest thing) at
// zero; only the colour has to be connected to see the surface.
//   colour      base colour of the surface (alpha is not used: the pass is opaque)
//   colourMap   optional texture, multiplied into the colour by the mesh's
//               texture coordinate
//   emissive    self-lit colour added after lighting (rgb); values above 1 glow
//   specular    strength of the sky light's highlight; 0 is matte
//   glossiness  0 (broad sheen) to 1 (small, sharp, very bright highlight)
//   rim         strength of a light rim along the silhouette
:param vec4 colour
:param sampler2D colourMap
:param vec4 emissive
:param float specular
:param float glossiness
:param float rim
:input vec3 vViewPosition
:input vec3 vViewNormal
:input vec2 vTexCoord
:input vec4 vShadowPosition
:output vec4 GBufferTargetA
:global mat4 gCamera
:global vec3 gSkylightDirection
:global vec3 gSkylightColor
:global float gSkylightAmbient
:global sampler2D gSkylightTexture
:global float gSkylightTextureSizeRecip
:global float gSkylightSpread
:global float gSkylightSampleSpread
:global mat4 gSkylightProjection

// How much of the sky light reaches the point, 0 (in shadow) to 1.
//
// The shadow map holds plain depth (no comparison mode), so the test is done
// here: the point's depth in the light's box against the stored depth, over a
// grid of taps. gSkylightSpread is the radius of the soft edge and
// gSkylightSampleSpread the spacing of the taps, both in shadow-map texels
// (so spread 10 with spacing 5 is a 5 x 5 grid; the grid never exceeds
// 9 x 9). The grid is turned and shifted by a per-pixel amount, which trades
// the banding of a coarse grid for fine grain, and the taps are weighted by
// a tent so the edge fades smoothly.
float solidSkylightVisibility(vec4 shadowPosition, float cosTheta)
{
  vec3 coord = lumoShadowCoord(shadowPosition);
  // Outside the light's box nothing was drawn into the map: lit.
  if (any(lessThan(coord, vec3(0.0))) || any(greaterThan(coord, vec3(1.0))))
    return 1.0;

  float texel = gSkylightTextureSizeRecip;
  if (!(texel > 0.0))
    texel = 1.0 / float(max(textureSize(gSkylightTexture, 0).x, 1));

  float radius = clamp(gSkylightSpread, 0.0, 64.0);
  float spacing = max(gSkylightSampleSpread, 0.5);
  int steps = int(clamp(ceil(radius / spacing), 0.0, 4.0));
  float stepTexels = steps > 0 ? radius / float(steps) : 0.0;

  // Depth bias. The light's box maps its half extents to the unit cube, so
  // its projection gives the world size of one texel and the depth change
  // per world unit. A sloped surface moves by tan(theta) per unit across the
  // map; the bias covers that across the whole grid, plus one texel.
  float halfWidth = abs(gSkylightProjection[0][0]) > 1e-8 ? 1.0 / abs(gSkylightProjection[0][0]) : 30.0;
  float depthPerUnit = abs(gSkylightProjection[2][2]) > 1e-8 ? 0.5 * abs(gSkylightProjection[2][2]) : 0.01;
  float texelWorld = 2.0 * halfWidth * texel;
  float c = clamp(cosTheta, 0.05, 1.0);
  float tanTheta = min(sqrt(1.0 - c * c) / c, 8.0);
  float bias = depthPerUnit * texelWorld * (1.0 + (radius + 1.0) * tanTheta);
  float receiver = coord.z - bias;

  float turn = 2.0 * LUMO_PI * lumoPixelNoise(gl_FragCoord.xy);
  mat2 rotation = mat2(cos(turn), sin(turn), -sin(turn), cos(turn));
  vec2 shift = (vec2(lumoPixelNoise(gl_FragCoord.yx + 17.0), lumoPixelNoise(gl_FragCoord.xy + 71.0)) - 0.5) * stepTexels;

  // The grid's four corners and its centre first: where they agree, the
  // point lies wholly in light or wholly in shadow (a caster thinner than
  // the grid's spacing aside), and the taps between them would agree too.
  // Only the penumbra takes the whole grid.
  float edge = float(steps) * stepTexels;
  float agree = 0.0;
  for (int corner = 0; corner < 5; ++corner) {
    vec2 place = corner < 4 ? vec2(corner & 1, corner >> 1) * 2.0 - 1.0 : vec2(0.0);
    vec2 offset = rotation * (place * edge + shift);
    agree += receiver <= textureLod(gSkylightTexture, coord.xy + offset * texel, 0.0).r ? 1.0 : 0.0;
  }
  // (A loop that runs no rows, not an early return: on a CPU driver that
  // shades many pixels at once in lockstep, only a loop that every pixel
  // has left stops costing.)
  int lastRow = agree == 0.0 || agree == 5.0 ? -steps - 1 : steps;

  float lit = 0.0;
  float total = 0.0;
  for (int j = -steps; j <= lastRow; ++j) {
    for (int i = -steps; i <= steps; ++i) {
      vec2 offset = rotation * (vec2(i, j) * stepTexels + shift);
      float weight = (float(steps + 1 - abs(i)) * float(steps + 1 - abs(j)));
      float stored = textureLod(gSkylightTexture, coord.xy + offset * texel, 0.0).r;
      lit += weight * (receiver <= stored ? 1.0 : 0.0);
      total += weight;
    }
  }
  return total > 0.0 ? lit / total : agree / 5.0;
}

SHADER
{
  // Normal: the mesh's, or for meshes without normals the face's own,
  // from the screen-space change of the position.
  vec3 faceNormal = cross(dFdx(vViewPosition), dFdy(vViewPosition));
  vec3 n = normalize(dot(vViewNormal, vViewNormal) < 1e-12 ? faceNormal : vViewNormal);
  vec3 toEye = normalize(-vViewPosition);

  // gSkylightDirection is the way the sky light shines (the shadow map looks
  // along it, from -direction towards the origin); the light lies against it.
  vec3 towardsLight = -gSkylightDirection;
  if (dot(towardsLight, towardsLight) < 1e-12)
    towardsLight = vec3(0.0, 1.0, 0.0);
  vec3 l = normalize(lumoRotate(gCamera, normalize(towardsLight)));
  vec3 up = normalize(lumoRotate(gCamera, vec3(0.0, 1.0, 0.0)));

  vec4 base = colour;
#ifdef colourMap_CONNECTED
  base *= texture(colourMap, vTexCoord);
#endif

  float cosTheta = dot(n, l);
  float visibility = cosTheta > 0.0 ? solidSkylightVisibility(vShadowPosition, cosTheta) : 0.0;
  vec3 direct = gSkylightColor * max(cosTheta, 0.0) * visibility;

  // Ambient light comes from the sky: full strength on surfaces that face
  // up, half on those that face down.
  float skyward = 0.5 + 0.5 * dot(n, up);
  vec3 ambient = gSkylightColor * gSkylightAmbient * mix(0.5, 1.0, skyward);

  // Normalised Blinn-Phong highlight: the sharper it gets, the brighter its
  // core, so glossy surfaces feed the glow.
  vec3 halfway = normalize(l + toEye);
  float exponent = exp2(2.0 + 9.0 * clamp(glossiness, 0.0, 1.0));
  float highlight = pow(max(dot(n, halfway), 0.0), exponent) * (exponent + 8.0) / (8.0 * LUMO_PI);
  vec3 shine = max(specular, 0.0) * highlight * direct;

  float facing = clamp(dot(n, toEye), 0.0, 1.0);
  vec3 rimLight = max(rim, 0.0) * pow(1.0 - facing, 3.0) * gSkylightColor;

  vec3 result = base.rgb * (ambient + direct) + shine + rimLight + emissive.rgb;
  GBufferTargetA = vec4(result, 1.0);
}
