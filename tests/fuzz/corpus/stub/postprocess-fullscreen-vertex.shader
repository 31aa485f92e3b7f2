:name "postprocess/fullscreen-vertex"
// Vertex stage of every full-screen pass: the quad's corners already lie at
// the corners of the viewport, so no matrix is applied. The quad sits on the
// near plane, so an overlay drawn with the depth test on still covers the
// scene.
:input vec3 aPosition
:input vec2 aTexCoord
:output vec2 vTexCoord
:output vec3 vPosition
:global vec2 gRenderTargetSize

SHADER
{
  gl_Position = vec4(aPosition.xy, -1.0, 1.0);
  vTexCoord = aTexCoord;
  // A position for procedural patterns, stretched by the target's aspect so
  // that they keep their proportions on screen.
  float aspect = gRenderTargetSize.y > 0.0 ? gRenderTargetSize.x / gRenderTargetSize.y : 1.0;
  vPosition = vec3(aPosition.x * aspect, aPosition.y, 0.0);
}
