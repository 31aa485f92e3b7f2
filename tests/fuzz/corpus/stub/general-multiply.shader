:name "general/multiply"
// The product of two values, component by component: a tint applied to a
// texture, a colour switched by a pulse.
:returns vec4
:param vec4 a
:param vec4 b

SHADER
{
  return a * b;
}
