// The program's side of the page (declared for C++ in platform/web/page.h), linked into
// balls.js with --js-library. Each run of the program is an instance of its own (page.js); an
// instance hands the page its screen and its keyboard buffer through window.balls, and the page
// owns the listeners.

mergeInto(LibraryManager.library, {
  // The screen: the canvas with id "screen", inside the page's stage (its parent element). The
  // canvas holds the picture as shown, at its size in device pixels, where balls_place_picture
  // puts it in the stage (page_fit.h): it is laid out at that size in CSS pixels and scaled
  // down by the pixel ratio, so that each of its pixels is one device pixel. Where the picture
  // is shown at its own size the program's presents go onto the canvas itself; otherwise onto
  // a canvas of the picture's size, drawn from there onto the shown one: by whole multiples
  // or the nearest pixels, sharp, or shrunk and smoothed so that no line of one pixel drops
  // out. The shown canvas is drawn through the OffscreenCanvas it hands its content to, where
  // the browser has them: each present then reaches the screen on its own, without a frame of
  // the whole page (docs/performance-web.md). A canvas hands its content over once: each run
  // has a canvas of its own (page.js).
  $BallsScreen: {
    canvas: null,
    // What is drawn on (the OffscreenCanvas or the canvas itself), its context, and the
    // picture's own canvas while the picture is scaled.
    drawn: null,
    shown: null,
    source: null,
    // The program's picture as image data over its memory, made once.
    image: null,
    width: 0,
    height: 0,
    // Where the picture is shown: left, top, width, height in device pixels, PageScaling.
    place: null,
    // Every present so far, with the time each of the last ones began on the page's clock: what
    // the page shows and when (read by the tests and the benchmark through window.balls).
    presents: 0,
    presentTimes: [],
    // The start and end of each of the last pauses on the same clock: the picture stays for
    // the whole pause.
    pauses: [],
    // The picture at its own size, as a 2D context.
    picture: function() {
      return BallsScreen.source || BallsScreen.shown;
    },
    layout: function() {
      var s = BallsScreen;
      var stage = s.canvas.parentElement;
      var ratio = window.devicePixelRatio || 1;
      var top = stackSave();
      var placed = stackAlloc(20) >> 2;
      _balls_place_picture(Math.round(stage.clientWidth * ratio),
                           Math.round(stage.clientHeight * ratio), s.width, s.height, ratio,
                           placed << 2);
      var place = [].slice.call(HEAP32.subarray(placed, placed + 5));
      stackRestore(top);
      if (place[2] <= 0 || place[3] <= 0) return;
      var style = s.canvas.style;
      style.width = place[2] + 'px';
      style.height = place[3] + 'px';
      // A transform lands on device pixels exactly at any pixel ratio, where a size in CSS
      // pixels would be rounded.
      style.transform = 'translate(' + place[0] / ratio + 'px, ' + place[1] / ratio +
                        'px) scale(' + 1 / ratio + ')';
      var same = s.place[2] == place[2] && s.place[3] == place[3] && s.place[4] == place[4];
      s.place = place;
      if (!same) s.resize();
    },
    // The shown canvas at the size s.place gives, with the picture drawn on it again.
    resize: function() {
      var s = BallsScreen;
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
    },
    newContext: function(width, height) {
      var canvas = typeof OffscreenCanvas == 'function' ? new OffscreenCanvas(width, height) :
                                                          document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      return canvas.getContext('2d', {alpha: false});
    },
    // Draws the rectangle at (x, y) of w x h picture pixels from the picture's own canvas
    // onto the shown one: that rectangle alone at a whole multiple, else the whole picture,
    // whose pixels at the edges of a part would not land where the whole puts them.
    draw: function(x, y, w, h) {
      var s = BallsScreen;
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
    },
  },

  balls_screen_detect__deps: ['$BallsScreen'],
  balls_screen_detect: function() {
    if (typeof document == 'undefined') return 0;
    var canvas = document.getElementById('screen');
    if (!canvas || !(canvas.transferControlToOffscreen || canvas.getContext)) return 0;
    BallsScreen.canvas = canvas;
    return 1;
  },

  balls_screen_open__deps: ['$BallsScreen', 'balls_screen_detect'],
  balls_screen_open: function(width, height) {
    if (!BallsScreen.canvas && !_balls_screen_detect()) return 0;
    var s = BallsScreen;
    var canvas = s.canvas;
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
    s.layout();
    canvas.style.display = 'block';
    window['balls']['screen'] = s;
    return 1;
  },

  balls_screen_present__deps: ['$BallsScreen'],
  balls_screen_present: function(rgba, width, height, x, y, w, h) {
    var s = BallsScreen;
    var times = s.presentTimes;
    times.push(performance.now());
    if (times.length > 100) times.shift();
    if (w > 0 && h > 0) {
      // One image over the program's picture for the whole run: nothing is made per present
      // for the collector to take back.
      if (!s.image) {
        s.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4),
                                width, height);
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

  // The pause's sleep: the program hands the browser back its event loop for `ms` and goes on
  // after. Firefox may give work of its own the long idle time before a timer and fire the
  // timer 30 to 70 ms late behind it; a timer set again shortly before the end is not held up
  // (docs/performance-web.md). There the sleep takes two timers: all but the last stretch,
  // then the rest. Elsewhere one: a timer costs Chromium 0.4 ms of its main thread.
  $BallsSleep: {
    last: 40,
    // Known at the first sleep.
    twice: null,
  },
  balls_sleep__deps: ['$safeSetTimeout', '$BallsSleep'],
  balls_sleep: function(ms) {
    if (BallsSleep.twice === null) BallsSleep.twice = /\bFirefox\//.test(navigator.userAgent);
    Asyncify.handleSleep(function(wakeUp) {
      var last = BallsSleep.last;
      if (!BallsSleep.twice || ms <= 2 * last) {
        safeSetTimeout(wakeUp, ms);
        return;
      }
      var end = performance.now() + ms;
      safeSetTimeout(function() {
        safeSetTimeout(wakeUp, Math.max(0, end - performance.now()));
      }, ms - last);
    });
  },

  balls_pause_taken__deps: ['$BallsScreen'],
  balls_pause_taken: function(start, end) {
    var pauses = BallsScreen.pauses;
    pauses.push([start, end]);
    if (pauses.length > 100) pauses.shift();
  },

  // The keyboard buffer. What a key means is the program's rule, the same as the window's
  // (balls_key_meaning, platform/console/keys.h): a keystroke, the break (a keystroke too), full
  // screen, or nothing. The page asks for each key that goes down, while the program sleeps.
  $BallsKeys: {
    waiting: false,
    breakRequested: false,
    onKeyDown: function(event) {
      var held = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
                 (event.metaKey ? 8 : 0);
      var top = stackSave();
      var meaning = _balls_key_meaning(allocateUTF8OnStack(event.key || ''),
                                       allocateUTF8OnStack(event.code || ''), held);
      stackRestore(top);
      // PageKey in platform/web/page.h.
      if (meaning == 3) {
        if (!event.repeat) window['balls']['toggleFullScreen']();
        event.preventDefault();
        return;
      }
      if (meaning == 2) BallsKeys.breakRequested = true;
      if (meaning != 0) BallsKeys.waiting = true;
    },
    // A tap, a click or a pen's press: a keystroke.
    onPress: function() {
      BallsKeys.waiting = true;
    },
  },

  // Whether the program sleeps in a pause: the run-time passes its end once when main first
  // sleeps, and the page tells that from the program's real end with this.
  $BallsRun__postset: "Module['asleep'] = function() { return !!Asyncify.currData; };",
  $BallsRun: {},

  balls_keys_start__deps: ['$BallsKeys', '$BallsRun'],
  balls_keys_start: function() {
    window['balls']['keys'] = BallsKeys;
  },

  balls_key_waiting__deps: ['$BallsKeys'],
  balls_key_waiting: function() {
    return BallsKeys.waiting || BallsKeys.breakRequested ? 1 : 0;
  },

  balls_break_requested__deps: ['$BallsKeys'],
  balls_break_requested: function() {
    return BallsKeys.breakRequested ? 1 : 0;
  },

  balls_keys_clear__deps: ['$BallsKeys'],
  balls_keys_clear: function() {
    BallsKeys.waiting = false;
  },

  // Console text: appended to the page's console line (page.js).
  balls_console_write: function(text, length) {
    window['balls']['write'](UTF8ToString(text, length));
  },

  // The location of an I/O error stop: the offset in balls.wasm of the call in the caller of
  // the function that asks (level 0), as the browser's stack trace gives it, plus one, so that
  // the report's "one byte back" lands on that call instruction. 0 where the browser gives no
  // offsets.
  emscripten_return_address__deps: [],
  emscripten_return_address: function(level) {
    var frames = new Error().stack.split('\n');
    if (frames[0] == 'Error') frames.shift();
    var match = /\bwasm-function\[\d+\]:(0x[0-9a-f]+)/.exec(frames[level + 2] || '');
    return match ? +match[1] + 1 : 0;
  },
});
