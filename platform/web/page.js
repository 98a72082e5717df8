// The page around the program: its console line, the line that says how the run ended with a
// way to run it again, the listeners for keys, taps, clicks and size, and each run. The last of
// the page's scripts, joined with the others into the page at its end (publish.py), after the
// data blocks that hold the program's code and the driver file: by the time it runs the page
// has everything, and the program starts at once.
//
// The code is compiled once and kept for every run; each run is a new instance with its own
// memory and folder (program.js), so it starts afresh: the same scene and the same frames as
// the first run.
var page = window.balls = window.balls || {};

// The page's elements, looked up when needed: each kind of element a script first touches costs
// the browser a little to make, and the first run needs few of them.
function element(id) {
  return document.getElementById(id);
}

// The page's watch in its head waits for this: the page arrived whole.
page.started = true;
// A page or a test may have set functions to be called with each run's program once the
// driver file is in its folder, before its main (program.js).
var beforeMain = [].concat(page.beforeMain || []);

// --- The program's code and the driver file, held in the page as base64. ---
function dataBlock(id) {
  var element = document.getElementById(id);
  if (!element) return null;
  var text = element.textContent;
  if (Uint8Array.fromBase64) return Uint8Array.fromBase64(text);
  var binary = atob(text);
  var bytes = new Uint8Array(binary.length);
  for (var k = 0; k < binary.length; ++k) bytes[k] = binary.charCodeAt(k);
  return bytes;
}

// The program's module, compiled once: at once where the browser lets the page compile on its
// main thread, else in the background.
var compiled = null;
function withProgram(use, failure) {
  if (compiled) return use(compiled);
  var bytes = dataBlock('program');
  try {
    compiled = new WebAssembly.Module(bytes);
  } catch (error) {
    if (!(error instanceof RangeError)) return failure(error);
    WebAssembly.compile(bytes).then(function(module) {
      compiled = module;
      use(module);
    }, failure);
    return;
  }
  use(compiled);
}
// Absent from a page built without it: the program then says it is missing.
var driver = dataBlock('driver');

// --- The run. ---
// The run that is going on or ended last: its program (program.js), its exit status (null
// while it runs or when it never started), why it could not start, everything it wrote on the
// console line, and how many runs there were.
page.program = null;
page.status = null;
// Set already when the page's head said it had not arrived whole in time: the run clears it.
page.failure = page.failure || null;
page.console = '';
page.runs = 0;
// What the program of the current run hands over: its screen and keyboard buffer.
page.screen = null;
page.keys = null;

// The console line, with the runs of Cyrillic text marked as Russian.
page.write = function(text) {
  var output = element('console');
  page.console += text;
  output.textContent = '';
  page.console.split(/([\u0400-\u04ff]+(?:[ ,.:;!?-]+[\u0400-\u04ff]+)*)/)
      .forEach(function(part, k) {
        if (k % 2 == 0) {
          if (part) output.appendChild(document.createTextNode(part));
          return;
        }
        var russian = document.createElement('span');
        russian.lang = 'ru';
        russian.textContent = part;
        output.appendChild(russian);
      });
};

// Whether the bar shows how the run ended, with Run again.
var atEnd = false;

// Whether the run goes on: keys, taps and clicks go to it.
function going() {
  return !atEnd && page.program !== null;
}

// The end line takes the place of the keys line, out of full screen, with the focus on Run
// again.
function showEnd(text) {
  atEnd = true;
  element('status').textContent = text;
  element('keys').hidden = true;
  element('again-line').hidden = false;
  held.atEnd = new Set(held.down);
  held.pointerSinceEnd = false;
  // Focus given inside full screen does not outlast it.
  var focus = function() { element('again').focus({preventScroll: true}); };
  if (document.fullscreenElement && document.exitFullscreen) {
    document.exitFullscreen().then(focus, focus);
  } else {
    focus();
  }
}

// The keys line again, in the place of an end line or of the page's own failure line (its
// head's, when the page came whole after it said it had not).
function showKeys() {
  atEnd = false;
  element('status').textContent = '';
  element('again-line').hidden = true;
  element('reload').hidden = true;
  element('keys').hidden = false;
}

// A canvas hands its content to the run's drawing once (screen.js): the page's own for the
// first run, a new one for each run after.
var canvasUsed = false;
function newCanvas() {
  var old = element('screen');
  if (!canvasUsed) {
    canvasUsed = true;
    return old;
  }
  var canvas = old.cloneNode(false);
  canvas.removeAttribute('style');
  old.parentNode.replaceChild(canvas, old);
  return canvas;
}

page.run = function() {
  if (atEnd || page.failure !== null) showKeys();
  page.status = page.failure = null;
  if (page.console) {
    page.console = '';
    element('console').textContent = '';
  }
  page.screen = page.keys = null;
  page.program = null;
  element('loading').hidden = true;
  held.atStart = new Set(held.down);
  ++page.runs;
  var program = null;
  var current = function() { return program !== null && program === page.program; };
  var run = {
    canvas: newCanvas(),
    files: driver ? [['EGAVGA.DRV', driver]] : [],
    beforeMain: beforeMain,
    write: function(text) {
      if (current()) page.write(text);
    },
    warn: function(text) {
      console.warn(text);
    },
    opened: function(screen) {
      if (!current()) return;
      page.screen = screen;
      watchSize();
    },
    keysStarted: function(keys) {
      if (current()) page.keys = keys;
    },
    ended: function(status) {
      if (!current() || page.status !== null) return;
      page.status = status;
      showEnd('The program ended with exit status ' + status + '.');
    },
    failed: function(text) {
      if (!current() || atEnd) return;
      page.failure = text;
      showEnd(text);
    },
  };
  var runs = page.runs;
  withProgram(function(module) {
    if (page.runs != runs) return;
    program = page.program = new Program(module, run);
    program.start();
  }, function(error) {
    page.failure = 'The program\'s code is damaged: ' + error.message;
    showEnd(page.failure);
  });
};

// --- Size. ---
page.layout = function() {
  if (page.screen) page.screen.layout();
};
// The stage's size, watched from the first screen on, once the page listens.
var listening = false;
var sizeWatched = false;
function watchSize() {
  if (!listening || sizeWatched || !page.screen || !window.ResizeObserver) return;
  sizeWatched = true;
  new ResizeObserver(page.layout).observe(element('stage'));
}

page.toggleFullScreen = function() {
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(function() {});
  } else if (element('stage').requestFullscreen) {
    element('stage').requestFullscreen().catch(function() {});
  }
};

// --- Keys, taps and clicks. ---
// The keys down now, those that were down when the run started (their repeats are not new
// presses) and when it ended (their release is not a request to run again), and whether a
// press of the pointer began after the end.
var held = {down: new Set(), atStart: new Set(), atEnd: new Set(), pointerSinceEnd: false};

// During a run the keys go to the program's keyboard buffer; after it, R runs it again.
function onKeyDown(event) {
  var repeated = event.repeat || held.down.has(event.code);
  held.down.add(event.code);
  if (going()) {
    if (!(repeated && held.atStart.has(event.code)) && page.keys) {
      page.keys.onKeyDown(event, page.toggleFullScreen);
    }
    return;
  }
  if (repeated || held.atEnd.has(event.code)) {
    // Held through the end: not a press of Run again.
    if (event.target.id == 'again') event.preventDefault();
    return;
  }
  if ((event.key == 'r' || event.key == 'R') && !event.ctrlKey && !event.altKey &&
      !event.metaKey) {
    event.preventDefault();
    page.run();
  }
}
function onKeyUp(event) {
  // Alt alone would open the browser's menu bar, which then takes the next key.
  if (event.key == 'Alt') event.preventDefault();
  held.down.delete(event.code);
  held.atStart.delete(event.code);
  // The button acts on the release of Space after this listener: it still sees the key.
  var code = event.code;
  setTimeout(function() { held.atEnd.delete(code); }, 0);
}
function onBlur() {
  held.down.clear();
  held.atEnd.clear();
}

// A press of a finger, a pen or a mouse button anywhere on the page is a keystroke.
function onPointerDown(event) {
  if (going()) {
    if (page.keys && !(event.target.closest && event.target.closest('a'))) {
      page.keys.onPress();
    }
  } else {
    held.pointerSinceEnd = true;
  }
}
// A long press during the run would open a menu over the picture.
function onContextMenu(event) {
  if (going()) event.preventDefault();
}

function onClick(event) {
  if (event.target.id != 'again') return;
  // A click is a pointer's (detail 1 or more) or the keyboard's; one that began before the
  // end, by a long press or a key held through it, asks for nothing.
  if (event.detail > 0 ? !held.pointerSinceEnd : held.atEnd.size > 0) return;
  page.run();
}

// The page's listeners, given once the first run has begun: the first present needs none of
// them, and no event comes to the page before they are there, within the same task.
function listen() {
  listening = true;
  watchSize();
  window.addEventListener('resize', page.layout);
  window.addEventListener('keydown', onKeyDown);
  window.addEventListener('keyup', onKeyUp);
  window.addEventListener('blur', onBlur);
  window.addEventListener('pointerdown', onPointerDown);
  window.addEventListener('contextmenu', onContextMenu);
  window.addEventListener('click', onClick);
}

page.run();
listen();
