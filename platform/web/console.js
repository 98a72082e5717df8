// The run's console (platform/web/page.h, the console's functions): the pause's sleep, the
// keyboard buffer, and the text the program writes. One of the page's scripts, joined with the
// others into the page (publish.py); a run makes one (program.js), and the page gives it its
// keys while the program sleeps.
//
// `run.write(text)` appends to the page's console line, `run.warn(text)` to the browser's
// console; `run.keysStarted(console)` hands the page the keyboard buffer.
function Console(program, run) {
  var c = this;
  c.program = program;
  c.run = run;
  // The keyboard buffer: a keystroke is waiting, Ctrl+Pause was pressed.
  c.waiting = false;
  c.breakRequested = false;
}

// The pause's sleep: the program hands the browser back its event loop for `ms` and goes on
// after. Firefox may give work of its own the long idle time before a timer and fire the timer
// 30 to 70 ms late behind it; a timer set again shortly before the end is not held up
// (docs/performance-web.md). There the sleep takes two timers: all but the last stretch, then
// the rest. Elsewhere one: a timer costs Chromium 0.4 ms of its main thread. Which browser it
// is, is asked at the first pause, after the first present, as nothing before it needs it.
Console.LAST_MS = 40;
Console.twice = function() {
  if (Console.TWICE === undefined) Console.TWICE = /\bFirefox\//.test(navigator.userAgent);
  return Console.TWICE;
};

// What a key means is the program's rule, the same as the window's (balls_key_meaning,
// platform/console/keys.h): a keystroke, the break (a keystroke too), full screen, or nothing.
// The page asks for each key that goes down, while the program sleeps; `fullScreen` toggles
// the page's full screen.
Console.prototype.onKeyDown = function(event, fullScreen) {
  var c = this;
  var held = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
             (event.metaKey ? 8 : 0);
  var meaning = c.program.withMemory(function(alloc) {
    return c.program.exports.balls_key_meaning(c.program.string(event.key || '', alloc),
                                               c.program.string(event.code || '', alloc), held);
  });
  // PageKey in platform/web/page.h.
  if (meaning == 3) {
    if (!event.repeat) fullScreen();
    event.preventDefault();
    return;
  }
  if (meaning == 2) c.breakRequested = true;
  if (meaning != 0) c.waiting = true;
};

// A tap, a click or a pen's press: a keystroke.
Console.prototype.onPress = function() {
  this.waiting = true;
};

Console.prototype.imports = function() {
  var c = this;
  var program = c.program;
  var run = c.run;
  // Standard output's bytes until a line ends, for the console line.
  var pending = '';
  return {
    balls_sleep: function(ms) {
      if (program.waking()) return;
      var last = Console.LAST_MS;
      if (ms <= 2 * last || !Console.twice()) {
        program.sleep(ms);
        return;
      }
      var end = performance.now() + ms;
      program.sleep(ms - last, function(wake) {
        setTimeout(wake, Math.max(0, end - performance.now()));
      });
    },
    balls_console_write: function(text, length) {
      run.write(program.text(text, length));
    },
    balls_standard_write: function(stream, text, length) {
      if (stream != 1) {
        run.warn(program.text(text, length));
        return;
      }
      // Its lines end in CR LF, the console line's in LF.
      pending += program.text(text, length);
      var end = pending.lastIndexOf('\n') + 1;
      if (end > 0) {
        run.write(pending.slice(0, end).replace(/\r\n/g, '\n'));
        pending = pending.slice(end);
      }
    },
    balls_keys_start: function() {
      run.keysStarted(c);
    },
    balls_key_waiting: function() {
      return c.waiting || c.breakRequested ? 1 : 0;
    },
    balls_break_requested: function() {
      return c.breakRequested ? 1 : 0;
    },
    balls_keys_clear: function() {
      c.waiting = false;
    },
  };
};
