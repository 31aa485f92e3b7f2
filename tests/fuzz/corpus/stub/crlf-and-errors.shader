:name "crlf"
:returns vec5
:param float
:global vec3 gTime
:global float gNothing
:
:frobnicate x
:input vec2 "quoted\" name
:name "unfinished\
SHADER // comment
{ x = a/b; }
