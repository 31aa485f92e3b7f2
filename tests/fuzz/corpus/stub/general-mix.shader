:name "general/mix"
// Blends `a` into `b` by `amount`, component by component: 0 gives a, 1 gives
// b. Feed the amount from general/noise or general/pulse.
:returns vec4
:param vec4 a
:param vec4 b
:param vec4 amount

SHADER
{
  return mix(a, b, amount);
}
