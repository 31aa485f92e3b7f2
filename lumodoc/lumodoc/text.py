"""Pictures of text for titles: a 5 x 7 pixel font drawn into texture rows.

    rows = text_picture("HELLO", 128, 32, scale=3)
    title = doc.texture(128, 32, rows, name="title")

Upper-case letters, digits, the space and . , : ; ! ? - ' / + = ( ) are
drawn; lower-case letters are drawn as upper-case ones, and anything else is
an error (ValueError), so a title never silently loses a character.
"""

# Each glyph: seven rows, top first, of five columns ("#" lit).
_FONT = """
A .###. #...# #...# ##### #...# #...# #...#
B ####. #...# #...# ####. #...# #...# ####.
C .###. #...# #.... #.... #.... #...# .###.
D ####. #...# #...# #...# #...# #...# ####.
E ##### #.... #.... ####. #.... #.... #####
F ##### #.... #.... ####. #.... #.... #....
G .###. #...# #.... #.### #...# #...# .###.
H #...# #...# #...# ##### #...# #...# #...#
I .###. ..#.. ..#.. ..#.. ..#.. ..#.. .###.
J ..### ...#. ...#. ...#. ...#. #..#. .##..
K #...# #..#. #.#.. ##... #.#.. #..#. #...#
L #.... #.... #.... #.... #.... #.... #####
M #...# ##.## #.#.# #.#.# #...# #...# #...#
N #...# ##..# #.#.# #..## #...# #...# #...#
O .###. #...# #...# #...# #...# #...# .###.
P ####. #...# #...# ####. #.... #.... #....
Q .###. #...# #...# #...# #.#.# #..#. .##.#
R ####. #...# #...# ####. #.#.. #..#. #...#
S .#### #.... #.... .###. ....# ....# ####.
T ##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#..
U #...# #...# #...# #...# #...# #...# .###.
V #...# #...# #...# #...# #...# .#.#. ..#..
W #...# #...# #...# #.#.# #.#.# #.#.# .#.#.
X #...# #...# .#.#. ..#.. .#.#. #...# #...#
Y #...# #...# .#.#. ..#.. ..#.. ..#.. ..#..
Z ##### ....# ...#. ..#.. .#... #.... #####
0 .###. #...# #..## #.#.# ##..# #...# .###.
1 ..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###.
2 .###. #...# ....# ...#. ..#.. .#... #####
3 ####. ....# ....# .###. ....# ....# ####.
4 ...#. ..##. .#.#. #..#. ##### ...#. ...#.
5 ##### #.... ####. ....# ....# #...# .###.
6 .###. #.... #.... ####. #...# #...# .###.
7 ##### ....# ...#. ..#.. .#... .#... .#...
8 .###. #...# #...# .###. #...# #...# .###.
9 .###. #...# #...# .#### ....# ....# .###.
. ..... ..... ..... ..... ..... .##.. .##..
, ..... ..... ..... ..... .##.. ..#.. .#...
: ..... .##.. .##.. ..... .##.. .##.. .....
; ..... .##.. .##.. ..... .##.. ..#.. .#...
! ..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#..
? .###. #...# ....# ...#. ..#.. ..... ..#..
- ..... ..... ..... ##### ..... ..... .....
' ..#.. ..#.. .#... ..... ..... ..... .....
/ ....# ....# ...#. ..#.. .#... #.... #....
+ ..... ..#.. ..#.. ##### ..#.. ..#.. .....
= ..... ..... ##### ..... ##### ..... .....
( ...#. ..#.. .#... .#... .#... ..#.. ...#.
) .#... ..#.. ...#. ...#. ...#. ..#.. .#...
"""

GLYPHS = {" ": ["....."] * 7}
for _line in _FONT.strip().splitlines():
    _char, *_rows = _line.split()
    GLYPHS[_char] = _rows


def text_size(text, scale=1):
    """The (width, height) in pixels that `text` takes at `scale`: six columns
    a character (five and a gap), seven rows."""
    return (len(text) * 6 - 1) * scale, 7 * scale


def text_picture(text, width, height, scale=1, colour=(1.0, 1.0, 1.0, 1.0)):
    """Rows of (b, g, r, a) pixels for LumoDocument.texture, bottom row first
    (textures go bottom-up): `text` centred in a width x height picture, each
    font pixel a scale x scale square of `colour` (r, g, b, a), the rest
    transparent black. Raises ValueError when the text does not fit or has a
    character the font lacks."""
    text = text.upper()
    missing = sorted(set(c for c in text if c not in GLYPHS))
    if missing:
        raise ValueError("the font has no %s" % ", ".join(repr(c) for c in missing))
    text_width, text_height = text_size(text, scale)
    if text_width > width or text_height > height:
        raise ValueError("%r at scale %d takes %d x %d pixels; the picture is %d x %d"
                         % (text, scale, text_width, text_height, width, height))
    left, top = (width - text_width) // 2, (height - text_height) // 2
    r, g, b, a = colour
    lit, dark = (b, g, r, a), (0.0, 0.0, 0.0, 0.0)
    rows = []
    for y in range(height):
        gy = height - 1 - y - top  # font row, counted from the top
        row = []
        for x in range(width):
            gx = x - left
            on = False
            if 0 <= gx < text_width and 0 <= gy < text_height:
                char, column = divmod(gx // scale, 6)
                on = column < 5 and GLYPHS[text[char]][gy // scale][column] == "#"
            row.append(lit if on else dark)
        rows.append(row)
    return rows
