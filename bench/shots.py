"""The full-screen screenshot's check: the whole 640 x 480 picture at twice its size, centred,
in the 16 standard colours, the frame line in place and black bars around it. Used by the
full-screen row (bench/window_runs.py) and tested on made-up screens (test_run_bench.py)."""
import re
import subprocess

from procfs import MeasurementError

FULL_SCREEN = (1920, 1080)
MODE = (640, 480)
PALETTE = {(0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
           (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
           (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
           (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF)}


def read_ppm(data):
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    if not header:
        raise MeasurementError("a screenshot that is no PPM")
    width, height = int(header[1]), int(header[2])
    rgb = data[header.end():]
    if len(rgb) != width * height * 3:
        raise MeasurementError("a truncated screenshot")
    return width, height, rgb


def check_full_screen_picture(path):
    """None when the screenshot at `path` shows the whole picture at twice its size, centred,
    in the 16 colours, with the frame in place and black bars; else what is wrong."""
    ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True,
                         timeout=30)
    if ppm.returncode != 0:
        raise MeasurementError(f"convert {path}: {ppm.stderr.decode(errors='replace')}")
    return check_full_screen_rgb(*read_ppm(ppm.stdout))


def check_full_screen_rgb(width, height, rgb):
    """check_full_screen_picture on the screen's RGB bytes, row by row."""
    if (width, height) != FULL_SCREEN:
        return f"the screen is {width} x {height}"
    scale = min(width // MODE[0], height // MODE[1])
    ox, oy = (width - MODE[0] * scale) // 2, (height - MODE[1] * scale) // 2
    row_bytes = width * 3
    black_row = bytes(row_bytes)
    for y in list(range(oy)) + list(range(oy + MODE[1] * scale, height)):
        if rgb[y * row_bytes:(y + 1) * row_bytes] != black_row:
            return f"the bar above or below the picture is not black in screen row {y}"
    for y in range(oy, oy + MODE[1] * scale):
        row = rgb[y * row_bytes:(y + 1) * row_bytes]
        if row[:ox * 3] != bytes(ox * 3) or row[(ox + MODE[0] * scale) * 3:] != bytes(ox * 3):
            return f"a side bar is not black in screen row {y}"

    def mode_pixel(mx, my):
        colours = {tuple(rgb[((oy + my * scale + dy) * width + ox + mx * scale + dx) * 3:][:3])
                   for dx in range(scale) for dy in range(scale)}
        return colours.pop() if len(colours) == 1 else None

    for my in range(MODE[1]):
        for mx in range(MODE[0]):
            i = ((oy + my * scale) * width + ox + mx * scale) * 3
            if tuple(rgb[i:i + 3]) not in PALETTE:
                return f"mode pixel ({mx}, {my}) is {tuple(rgb[i:i + 3])}, not a standard colour"
    white, black = (255, 255, 255), (0, 0, 0)
    right, bottom = MODE[0] - 2, MODE[1] - 2
    for mx in (1, 100, 320, right):
        for my, want in ((0, black), (MODE[1] - 1, black)):
            if mode_pixel(mx, my) != want:
                return f"mode pixel ({mx}, {my}) should be black, outside the frame"
    for my in (1, 240, bottom):
        for mx, want in ((0, black), (MODE[0] - 1, black)):
            if mode_pixel(mx, my) != want:
                return f"mode pixel ({mx}, {my}) should be black, outside the frame"
    # The frame line can lose pixels where a ball's hiding crossed it: most of it is there.
    top = sum(mode_pixel(mx, 1) == white for mx in range(1, right + 1))
    left = sum(mode_pixel(1, my) == white for my in range(1, bottom + 1))
    if top < 0.8 * right or left < 0.8 * bottom:
        return f"the frame is not at {scale}x from ({ox}, {oy}): {top} of its top line, " \
               f"{left} of its left line"
    return None
