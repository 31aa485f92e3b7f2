:name "uber"
// Placed first in both stages of every generated program, so everything
// declared here is visible to every stub that follows it. Keep it to small,
// pure helpers; names carry the "lumo" prefix so that they never meet a
// parameter macro of a stub.
//
// gTime is read here so that the block "Uniforms" always has at least one
// member: GLSL refuses an empty block, and a program whose stubs read no
// global and take no parameter would otherwise not compile.
:global float gTime

const float LUMO_PI = 3.14159265;

// Engine matrices are stored row by row and uploaded unchanged, so a GLSL
// mat4 holds their transpose. Multiplying from the left undoes that: these
// apply a matrix to a point or a direction the way the engine composes them.
vec4 lumoTransform(mat4 m, vec4 p)
{
  return p * m;
}

vec3 lumoRotate(mat4 m, vec3 v)
{
  return v * mat3(m);
}

// The sky light's box looks along +Z, but its projection, like a camera's,
// turns depth the other way: drawn as it is, the shadow map would keep the
// surface farthest from the light. Depth passes drawn from the light mirror
// depth so that the map keeps the nearest one, and shadow lookups read it the
// same way. `projection` and `skylightProjection` are gProjection and
// gSkylightProjection: they are the same matrix only while the shadow map is
// drawn (a camera's perspective never equals the light's box).
vec4 lumoShadowCaster(vec4 clip, mat4 projection, mat4 skylightProjection)
{
  if (projection == skylightProjection)
    clip.z = -clip.z;
  return clip;
}

// Where a point, given in the clip space of the sky light's box, lies in the
// shadow map: x and y in texture space, z its depth as the map stores it.
vec3 lumoShadowCoord(vec4 shadowPosition)
{
  vec3 p = shadowPosition.xyz / max(shadowPosition.w, 1e-6);
  return vec3(p.xy * 0.5 + 0.5, 0.5 - 0.5 * p.z);
}

// Perceived brightness of a linear colour.
float lumoLuminance(vec3 c)
{
  return dot(c, vec3(0.2126, 0.7152, 0.0722));
}

// Integer hash with good avalanche; the base of every pattern below.
uint lumoHashU(uint x)
{
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

// A value in [0, 1] for a lattice point.
float lumoHash(ivec3 p)
{
  uint h = lumoHashU(uint(p.x) + lumoHashU(uint(p.y) + lumoHashU(uint(p.z))));
  return float(h) * (1.0 / 4294967295.0);
}

// A value in [0, 1) that changes from pixel to pixel but not from frame to
// frame; used to rotate sampling patterns and to dither.
float lumoPixelNoise(vec2 fragCoord)
{
  return fract(52.9829189 * fract(dot(fragCoord, vec2(0.06711056, 0.00583715))));
}

// Smooth value noise in [0, 1]: lattice values blended with a quintic fade.
float lumoValueNoise(vec3 p)
{
  ivec3 cell = ivec3(floor(p));
  vec3 f = fract(p);
  vec3 u = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
  float n000 = lumoHash(cell);
  float n100 = lumoHash(cell + ivec3(1, 0, 0));
  float n010 = lumoHash(cell + ivec3(0, 1, 0));
  float n110 = lumoHash(cell + ivec3(1, 1, 0));
  float n001 = lumoHash(cell + ivec3(0, 0, 1));
  float n101 = lumoHash(cell + ivec3(1, 0, 1));
  float n011 = lumoHash(cell + ivec3(0, 1, 1));
  float n111 = lumoHash(cell + ivec3(1, 1, 1));
  float bottom = mix(mix(n000, n100, u.x), mix(n010, n110, u.x), u.y);
  float top = mix(mix(n001, n101, u.x), mix(n011, n111, u.x), u.y);
  return mix(bottom, top, u.z);
}

// Four octaves of value noise, each at twice the frequency and half the
// weight of the one before; the result stays in [0, 1].
float lumoFractalNoise(vec3 p)
{
  float sum = 0.0;
  float weight = 0.5;
  float total = 0.0;
  for (int octave = 0; octave < 4; ++octave) {
    sum += weight * lumoValueNoise(p);
    total += weight;
    p = p * 2.03 + vec3(17.0, 31.0, 7.0);
    weight *= 0.5;
  }
  return sum / total;
}

// The colour of one pixel of a multisampled image: the mean of its samples.
// The sample count comes from the render targets as a float; anything below
// one still reads one sample.
vec4 lumoResolve(sampler2DMS image, ivec2 pixel, float sampleCount)
{
  ivec2 last = textureSize(image) - ivec2(1);
  pixel = clamp(pixel, ivec2(0), last);
  int count = clamp(int(sampleCount + 0.5), 1, 16);
  vec4 sum = vec4(0.0);
  for (int i = 0; i < count; ++i)
    sum += texelFetch(image, pixel, i);
  return sum / float(count);
}

// The part of a colour that glows: nothing below a brightness of 0.8,
// everything above 1.8, a smooth knee between. A white surface in full sky
// light glows faintly; highlights and self-lit colours above 1 glow fully.
vec4 lumoGlowSource(vec4 c)
{
  float knee = smoothstep(0.8, 1.8, lumoLuminance(c.rgb));
  return vec4(c.rgb * knee, 1.0);
}

// One direction of a separable Gaussian blur over an image that fills only
// the corner [0, uvMax] of its texture (the reduced copy of the blur chain).
// `texel` is the distance between neighbouring texels along the blur
// direction; samples are kept inside the image so nothing from the rest of
// the texture leaks in. With `glowOnly` every tap passes through
// lumoGlowSource first.
vec4 lumoGaussian(sampler2D image, vec2 uv, vec2 texel, vec2 uvMin, vec2 uvMax, bool glowOnly)
{
  const int radius = 8;
  const float sigma = 4.0;
  vec4 sum = vec4(0.0);
  float total = 0.0;
  for (int i = -radius; i <= radius; ++i) {
    float weight = exp(-float(i * i) / (2.0 * sigma * sigma));
    vec4 tap = textureLod(image, clamp(uv + float(i) * texel, uvMin, uvMax), 0.0);
    sum += weight * (glowOnly ? lumoGlowSource(tap) : tap);
    total += weight;
  }
  return sum / total;
}

SHADER
{
}
