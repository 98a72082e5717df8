// The page around the program: its console line, the line that says how the run ended, and the
// run-time's settings. Loaded before the packed files and the program (balls.js).
(function() {
  'use strict';
  var page = window.balls = window.balls || {};
  var output = document.getElementById('console');
  var statusLine = document.getElementById('status');

  // The program's exit status once it has ended; null while it runs.
  page.status = null;
  // Everything written on the console line so far.
  page.console = '';

  page.write = function(text) {
    page.console += text;
    output.textContent = page.console;
  };

  page.ended = function(status) {
    if (page.status !== null) return;
    page.status = status;
    statusLine.textContent = 'The program ended with exit status ' + status + '.';
    statusLine.hidden = false;
  };

  // A page or a test may have set up the run-time before: keep what it gave.
  var Module = window.Module = window.Module || {};

  // Standard output (the I/O error report) goes on the console line too; a line end there is
  // CR LF.
  Module.print = function(line) {
    page.write(line.replace(/\r$/, '') + '\n');
  };
  Module.printErr = function(line) {
    console.warn(line);
  };

  // Every end of the program passes here with its status: exit(), _exit() and the return
  // from main. The run-time also comes here when main first sleeps and hands the browser back
  // its event loop; the program is still running then, and asyncify holds its stack.
  Module.quit = function(status, toThrow) {
    if (typeof Asyncify == 'undefined' || !Asyncify.currData) page.ended(status);
    throw toThrow;
  };

  Module.onAbort = function(what) {
    statusLine.textContent = 'The program stopped: ' + what;
    statusLine.hidden = false;
  };
})();
