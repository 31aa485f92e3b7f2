:name "general/colour"
// A constant colour, for any vec4 parameter. The general stubs all return
// vec4, so they plug into one another and into a Solid Material's colour or
// emissive slot; a stub that yields a single value repeats it in all four
// components.
:returns vec4
:param vec4 colour

SHADER
{
  return colour;
}
