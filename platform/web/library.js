// The program's side of the page (declared for C++ in platform/web/page.h), linked into
// balls.js with --js-library. Each run of the program is an instance of its own (page.js); an
// instance hands the page its screen and its keyboard buffer through window.balls, and the page
// owns the listeners.

mergeInto(LibraryManager.library, {
  // The screen: the canvas with id "screen", its picture at the mode's own size, inside the
  // page's stage (its parent element). The page shows it as balls_fit_picture places it in the
  // stage: a whole multiple with sharp pixels (CSS image-rendering: pixelated), or shrunk whole
  // and smoothed, so that no line of one pixel drops out. The picture is drawn on an
  // OffscreenCanvas the canvas hands its content to, where the browser has them: each present
  // then reaches the screen on its own, without a frame of the whole page
  // (docs/performance-web.md). A canvas hands its content over once: each run has a canvas of
  // its own (page.js).
  $BallsScreen: {
    canvas: null,
    context: null,
    width: 0,
    height: 0,
    // Every present so far, with the time each of the last ones began on the page's clock: what
    // the page shows and when (read by the tests and the benchmark through window.balls).
    presents: 0,
    presentTimes: [],
    // The start and end of each of the last pauses on the same clock: the picture stays for
    // the whole pause.
    pauses: [],
    layout: function() {
      var stage = BallsScreen.canvas.parentElement;
      var ratio = window.devicePixelRatio || 1;
      var top = stackSave();
      var placed = stackAlloc(16) >> 2;
      _balls_fit_picture(Math.round(stage.clientWidth * ratio),
                         Math.round(stage.clientHeight * ratio), BallsScreen.width,
                         BallsScreen.height, placed << 2);
      // The canvas is laid out at the picture's size in CSS pixels and moved and scaled by a
      // transform, which lands on device pixels exactly at any pixel ratio, where a size in
      // CSS pixels would be rounded.
      var style = BallsScreen.canvas.style;
      style.width = BallsScreen.width + 'px';
      style.height = BallsScreen.height + 'px';
      style.transform = 'translate(' + (HEAP32[placed] / ratio) + 'px, ' +
                        (HEAP32[placed + 1] / ratio) + 'px) scale(' +
                        (HEAP32[placed + 2] / ratio / BallsScreen.width) + ', ' +
                        (HEAP32[placed + 3] / ratio / BallsScreen.height) + ')';
      style.imageRendering = HEAP32[placed + 2] < BallsScreen.width ? 'auto' : 'pixelated';
      stackRestore(top);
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
    var canvas = BallsScreen.canvas;
    canvas.width = width;
    canvas.height = height;
    var drawn = canvas.transferControlToOffscreen ? canvas.transferControlToOffscreen() : canvas;
    var context = drawn.getContext('2d', {alpha: false});
    if (!context) return 0;
    BallsScreen.context = context;
    BallsScreen.width = width;
    BallsScreen.height = height;
    BallsScreen.layout();
    canvas.style.display = 'block';
    window['balls']['screen'] = BallsScreen;
    return 1;
  },

  balls_screen_present__deps: ['$BallsScreen'],
  balls_screen_present: function(rgba, width, height, x, y, w, h) {
    var times = BallsScreen.presentTimes;
    times.push(performance.now());
    if (times.length > 100) times.shift();
    if (w > 0 && h > 0) {
      var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
      BallsScreen.context.putImageData(new ImageData(pixels, width, height), 0, 0, x, y, w, h);
    }
    ++BallsScreen.presents;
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
