:name "general/noise"
// Smooth fractal value noise in [0, 1], repeated in all four components:
// good as a mix amount, a mottled colour or a flickering light. It follows
// the object-space position, so it sticks to the mesh and needs no texture
// coordinates (in a full-screen pass it lies on the screen).
//   detail  doubles the pattern's frequency per unit: 0 gives about four
//           blobs per unit, 1 eight, -1 two
//   speed   how fast the pattern drifts through itself, per time unit
:returns vec4
:global float gTime
:param float detail
:param float speed
:input vec3 vPosition

SHADER
{
  float frequency = 4.0 * exp2(clamp(detail, -8.0, 8.0));
  float n = lumoFractalNoise(vPosition * frequency + vec3(0.0, 0.0, speed * gTime));
  return vec4(n);
}
