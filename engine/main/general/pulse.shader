:name "general/pulse"
// A beat pulse: 1 on every beat (time unit), falling off quickly to 0 until
// the next, repeated in all four components. Multiply a colour with it
// (general/multiply) for a light that flashes with the music.
//   subdivision  pulses per beat as a power of two: 0 every beat, 1 twice a
//                beat, -1 every other beat
//   decay        how fast a pulse dies, in doublings: 0 is a short flash,
//                -1 lingers twice as long, 1 is twice as sharp
//   offset       shifts the pulses later by that many beats
:returns vec4
:global float gTime
:param float subdivision
:param float decay
:param float offset

SHADER
{
  float rate = exp2(clamp(subdivision, -8.0, 8.0));
  float phase = fract((gTime - offset) * rate);
  float sharpness = 6.0 * exp2(clamp(decay, -8.0, 8.0));
  return vec4(exp(-sharpness * phase));
}
