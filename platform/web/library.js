// The page's side of the display and console (declared for C++ in platform/web/page.h).
// Linked into balls.js with --js-library.

mergeInto(LibraryManager.library, {
  // The screen: the canvas with id "screen", its picture at the mode's own size. The page
  // shows it scaled with sharp pixels (CSS image-rendering: pixelated); balls_screen_place
  // gives the whole-multiple size and position, computed by the display.
  $BallsScreen: {
    canvas: null,
    context: null,
    onResize: null,
    // Every present so far, with the time each of the last ones began on the page's clock: what
    // the page shows and when (read by the tests and the benchmark through window.balls).
    presents: 0,
    presentTimes: [],
  },

  balls_screen_detect__deps: ['$BallsScreen'],
  balls_screen_detect: function() {
    if (typeof document == 'undefined') return 0;
    var canvas = document.getElementById('screen');
    var context = canvas && canvas.getContext ? canvas.getContext('2d', {alpha: false}) : null;
    if (!context) return 0;
    BallsScreen.canvas = canvas;
    BallsScreen.context = context;
    return 1;
  },

  balls_screen_open__deps: ['$BallsScreen', 'balls_screen_detect'],
  balls_screen_open: function(width, height) {
    if (!BallsScreen.context && !_balls_screen_detect()) return 0;
    var canvas = BallsScreen.canvas;
    canvas.width = width;
    canvas.height = height;
    canvas.style.display = 'block';
    BallsScreen.onResize = function() { Module['_balls_screen_layout'](); };
    window.addEventListener('resize', BallsScreen.onResize);
    return 1;
  },

  balls_screen_output_size: function(width, height) {
    var ratio = window.devicePixelRatio || 1;
    var root = document.documentElement;
    HEAP32[width >> 2] = Math.round(root.clientWidth * ratio);
    HEAP32[height >> 2] = Math.round(root.clientHeight * ratio);
  },

  balls_screen_place__deps: ['$BallsScreen'],
  balls_screen_place: function(scale, left, top) {
    var ratio = window.devicePixelRatio || 1;
    var style = BallsScreen.canvas.style;
    style.left = (left / ratio) + 'px';
    style.top = (top / ratio) + 'px';
    style.width = (BallsScreen.canvas.width * scale / ratio) + 'px';
    style.height = (BallsScreen.canvas.height * scale / ratio) + 'px';
  },

  balls_screen_present__deps: ['$BallsScreen'],
  balls_screen_present: function(rgba, width, height, rects, count) {
    var times = BallsScreen.presentTimes;
    times.push(performance.now());
    if (times.length > 100) times.shift();
    if (count > 0) {
      var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
      var image = new ImageData(pixels, width, height);
      for (var i = 0; i < count; ++i) {
        var r = (rects >> 2) + 4 * i;
        BallsScreen.context.putImageData(image, 0, 0, HEAP32[r], HEAP32[r + 1], HEAP32[r + 2],
                                         HEAP32[r + 3]);
      }
    }
    ++BallsScreen.presents;
  },

  balls_screen_close__deps: ['$BallsScreen'],
  balls_screen_close: function() {
    if (BallsScreen.onResize) window.removeEventListener('resize', BallsScreen.onResize);
    BallsScreen.onResize = null;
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
        if (!event.repeat) BallsKeys.toggleFullScreen();
        event.preventDefault();
        return;
      }
      if (meaning == 2) BallsKeys.breakRequested = true;
      if (meaning != 0) BallsKeys.waiting = true;
    },
    toggleFullScreen: function() {
      if (document.fullscreenElement) {
        document.exitFullscreen();
      } else if (document.documentElement.requestFullscreen) {
        document.documentElement.requestFullscreen().catch(function() {});
      }
    },
  },

  balls_keys_start__deps: ['$BallsKeys', '$BallsScreen'],
  balls_keys_start: function() {
    window.addEventListener('keydown', BallsKeys.onKeyDown);
    // What the page's own script and the tests read.
    var page = window['balls'] = window['balls'] || {};
    page['screen'] = BallsScreen;
    page['keys'] = BallsKeys;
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
