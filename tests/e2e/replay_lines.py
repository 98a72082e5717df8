"""The replay's printed frames: each line read back into numbers, the balls in it, and the
starting scene computed here from the random source, to check the lines against."""
import re


def parse_lines(stdout):
    """The printed frames as lists of integers, each line checked for its exact form."""
    text = stdout.decode("ascii")
    assert text.endswith("\n"), repr(text[-50:])
    rows = []
    for line in text[:-1].split("\n"):
        assert re.fullmatch(r"\d+( -?\d+){40}", line), repr(line)
        rows.append([int(v) for v in line.split(" ")])
    return rows


def balls_of(row):
    """(x, y, dx, dy) of balls 1 to 10 from a printed line."""
    return [tuple(row[1 + 4 * i:5 + 4 * i]) for i in range(10)]


def expected_scene(width, height, colours):
    """The starting scene computed here from the random source: (x, y, r, colour, dx, dy)."""
    seed = 0

    def draw(n):
        nonlocal seed
        seed = (seed * 134775813 + 1) & 0xFFFFFFFF
        return (seed * n) >> 32

    def int16(v):
        return ((v + 0x8000) & 0xFFFF) - 0x8000

    max_x, max_y, max_colour = width - 1, height - 1, colours - 1
    scene = []
    for _ in range(10):
        r = draw(10) + 20
        x = r + 1 + draw((max_x - 2 * r) & 0xFFFF)
        y = r + 1 + draw((max_y - 2 * r) & 0xFFFF)
        colour = draw((max_colour - 1) & 0xFFFF) + 1
        dx = draw(15) - 7
        dy = draw(12) - 6
        scene.append((int16(x), int16(y), r, colour, dx, dy))
    return scene
