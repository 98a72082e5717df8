"""The least page that does the web page's drawing: the floor its figures are set against.

It shows a 640 x 480 canvas through the OffscreenCanvas it hands its content to, as the page
does, and draws what the page draws: first the whole black picture (filled, as the page fills
it), then every 580 ms (a timer set as each present ends, as the program's pause is) one
rectangle of changed pixels, the rectangles the page's own presents covered, in the same order.
Its script is inline, as the page's is, but it holds no program: it computes no frame, it draws
the rectangles it is given. It keeps `balls.screen.presents` and `presentTimes` as the page
does, so that the bench reads both alike."""
import json
import os

# Wraps both kinds of 2D context's putImageData in a page, before its scripts run: every
# present's dirty rectangle, in order, into window.putRects.
RECORD_RECTS = """window.putRects = [];
for (const kind of [window.CanvasRenderingContext2D, window.OffscreenCanvasRenderingContext2D]) {
  if (!kind) continue;
  const put = kind.prototype.putImageData;
  kind.prototype.putImageData = function(image, dx, dy, x, y, w, h) {
    window.putRects.push([x || 0, y || 0, w === undefined ? image.width : w,
                          h === undefined ? image.height : h]);
    return put.apply(this, arguments);
  };
}"""

PAGE = """<!DOCTYPE html>
<html lang="en">
<head><meta charset="utf-8"><title>floor</title>
<style>html, body { margin: 0; height: 100%%; background: #000; } canvas { display: block; }</style>
</head>
<body><canvas id="screen" width="640" height="480"></canvas>
<script>
'use strict';
const rects = %s;
const canvas = document.getElementById('screen');
const drawn = canvas.transferControlToOffscreen ? canvas.transferControlToOffscreen() : canvas;
const context = drawn.getContext('2d', {alpha: false});
const screen = {presents: 0, presentTimes: []};
window.balls = {screen: screen};
function presented() {
  screen.presentTimes.push(performance.now());
  if (screen.presentTimes.length > 100) screen.presentTimes.shift();
  ++screen.presents;
}
// The first present, the whole picture black as the program opens it: filled, as the page does.
presented();
context.fillStyle = '#000';
context.fillRect(0, 0, 640, 480);
// Then two opaque pictures taken in turn, black and grey, so that every rectangle drawn changes
// its pixels; filled as whole pixels, after the first present, which does not need them.
const pictures = [0xff000000, 0xff808080].map(function(pixel) {
  const picture = new ImageData(640, 480);
  new Uint32Array(picture.data.buffer).fill(pixel);
  return picture;
});
function present(picture, r) {
  presented();
  context.putImageData(picture, 0, 0, r[0], r[1], r[2], r[3]);
}
let frame = 0;
function pause() {
  setTimeout(function() {
    present(pictures[(frame + 1) %% 2], rects[frame %% rects.length]);
    ++frame;
    pause();
  }, 580);
}
pause();
</script>
</body>
</html>
"""


def write_floor(folder, rects):
    """Writes the floor page as folder/index.html, drawing `rects` ([x, y, w, h] each, from
    the page's presents of changed pixels) in turn."""
    if not rects:
        raise ValueError("no rectangles to draw")
    with open(os.path.join(folder, "index.html"), "w", encoding="utf-8") as f:
        f.write(PAGE % json.dumps(rects))
