// The run's screen (platform/web/page.h, the display's functions): the canvas with id
// "screen", inside the page's stage (its parent element). One of the page's scripts, joined
// with the others into the page (publish.py); a run makes one (program.js).
//
// The canvas holds the picture as shown, at its size in device pixels, where
// balls_place_picture puts it in the stage (page_fit.h): it is laid out at that size in CSS
// pixels and scaled down by the pixel ratio, so that each of its pixels is one device pixel.
// Where the picture is shown at its own size the program's presents go onto the canvas
// itself; otherwise onto a canvas of the picture's size, drawn from there onto the shown one:
// by whole multiples or the nearest pixels, sharp, or shrunk and smoothed so that no line of
// one pixel drops out. The shown canvas is drawn through the OffscreenCanvas it hands its
// content to, where the browser has them: each present then reaches the screen on its own,
// without a frame of the whole page (docs/performance-web.md). A canvas hands its content over
// once: each run has a canvas of its own (page.js).
//
// The open does not wait for the page's layout: the picture is placed before the page is next
// drawn, so that the first present is made as soon as the program has it.
function Screen(canvas, program, opened) {
  var s = this;
  s.canvas = canvas;
  // What is drawn on (the OffscreenCanvas or the canvas itself), its context, and the
  // picture's own canvas while the picture is scaled.
  s.drawn = null;
  s.shown = null;
  s.source = null;
  // The program's picture as image data over its memory, made once.
  s.image = null;
  s.width = 0;
  s.height = 0;
  // Where the picture is shown: left, top, width, height in device pixels, PageScaling.
  s.place = null;
  // Every present so far, with the time each of the last ones began on the page's clock: what
  // the page shows and when (read by the tests and the benchmark through window.balls).
  s.presents = 0;
  s.presentTimes = [];
  // The start and end of each of the last pauses on the same clock: the picture stays for
  // the whole pause.
  s.pauses = [];
  s.program = program;
  s.opened = opened;
}

// A present begins: its time on the page's clock.
Screen.prototype.presented = function() {
  var times = this.presentTimes;
  times.push(performance.now());
  if (times.length > 100) times.shift();
};

// The picture at its own size, as a 2D context.
Screen.prototype.picture = function() {
  return this.source || this.shown;
};

Screen.prototype.layout = function() {
  var s = this;
  var stage = s.canvas.parentElement;
  var ratio = window.devicePixelRatio || 1;
  var place = s.program.withMemory(function(alloc) {
    var placed = alloc(20);
    s.program.exports.balls_place_picture(Math.round(stage.clientWidth * ratio),
                                          Math.round(stage.clientHeight * ratio), s.width,
                                          s.height, ratio, placed);
    return Array.prototype.slice.call(s.program.ints(placed, 5));
  });
  if (place[2] <= 0 || place[3] <= 0) return;
  var style = s.canvas.style;
  style.width = place[2] + 'px';
  style.height = place[3] + 'px';
  // A transform lands on device pixels exactly at any pixel ratio, where a size in CSS
  // pixels would be rounded.
  style.transform = 'translate(' + place[0] / ratio + 'px, ' + place[1] / ratio + 'px) scale(' +
                    1 / ratio + ')';
  var same = s.place[2] == place[2] && s.place[3] == place[3] && s.place[4] == place[4];
  s.place = place;
  if (!same) s.resize();
};

// The shown canvas at the size s.place gives, with the picture drawn on it again.
Screen.prototype.resize = function() {
  var s = this;
  var direct = s.place[2] == s.width && s.place[3] == s.height;
  if (!direct && !s.source) {
    s.source = s.newContext(s.width, s.height);
    s.source.drawImage(s.drawn, 0, 0);
  }
  s.drawn.width = s.place[2];
  s.drawn.height = s.place[3];
  if (direct) {
    if (s.source) s.shown.drawImage(s.source.canvas, 0, 0);
    s.source = null;
  } else {
    s.draw(0, 0, s.width, s.height);
  }
};

Screen.prototype.newContext = function(width, height) {
  var canvas = typeof OffscreenCanvas == 'function' ? new OffscreenCanvas(width, height) :
                                                      document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return canvas.getContext('2d', {alpha: false});
};

// Draws the rectangle at (x, y) of w x h picture pixels from the picture's own canvas onto the
// shown one: that rectangle alone at a whole multiple, else the whole picture, whose pixels at
// the edges of a part would not land where the whole puts them.
Screen.prototype.draw = function(x, y, w, h) {
  var s = this;
  var p = s.place;
  var context = s.shown;
  var shrunk = p[4] == 2;
  context.imageSmoothingEnabled = shrunk;
  if (shrunk) context.imageSmoothingQuality = 'high';
  var k = p[2] / s.width;
  if (p[4] == 0) {
    context.drawImage(s.source.canvas, x, y, w, h, x * k, y * k, w * k, h * k);
  } else {
    context.drawImage(s.source.canvas, 0, 0, s.width, s.height, 0, 0, p[2], p[3]);
  }
};

Screen.prototype.imports = function() {
  var s = this;
  return {
    balls_screen_detect: function() {
      return s.canvas && (s.canvas.transferControlToOffscreen || s.canvas.getContext) ? 1 : 0;
    },
    balls_screen_open: function(width, height) {
      var canvas = s.canvas;
      if (!canvas) return 0;
      canvas.width = width;
      canvas.height = height;
      var drawn = canvas.transferControlToOffscreen ? canvas.transferControlToOffscreen() : canvas;
      var context = drawn.getContext('2d', {alpha: false});
      if (!context) return 0;
      s.drawn = drawn;
      s.shown = context;
      s.width = width;
      s.height = height;
      s.place = [0, 0, width, height, 0];
      canvas.style.display = 'block';
      requestAnimationFrame(function() { s.layout(); });
      s.opened(s);
      return 1;
    },
    balls_screen_fill: function(rgba) {
      s.presented();
      var context = s.source || s.shown;
      context.fillStyle =
          'rgb(' + (rgba & 0xff) + ', ' + (rgba >> 8 & 0xff) + ', ' + (rgba >> 16 & 0xff) + ')';
      context.fillRect(0, 0, s.width, s.height);
      if (s.source) s.draw(0, 0, s.width, s.height);
      ++s.presents;
    },
    balls_screen_present: function(rgba, width, height, x, y, w, h) {
      s.presented();
      if (w > 0 && h > 0) {
        // One image over the program's picture for the whole run: nothing is made per present
        // for the collector to take back.
        if (!s.image) {
          s.image = new ImageData(s.program.pixels(rgba, width * height), width, height);
        }
        if (s.source) {
          s.source.putImageData(s.image, 0, 0, x, y, w, h);
          s.draw(x, y, w, h);
        } else {
          s.shown.putImageData(s.image, 0, 0, x, y, w, h);
        }
      }
      ++s.presents;
    },
    balls_pause_taken: function(start, end) {
      var pauses = s.pauses;
      pauses.push([start, end]);
      if (pauses.length > 100) pauses.shift();
    },
  };
};
