// The page around the program: its console line, the line that says how the run ended with a
// way to run it again, the listeners for keys and size, and each run's settings. Loaded after
// the program's script (balls.js, whose Balls() starts one run as an instance of its own).
//
// The program (balls.wasm) is fetched and compiled once, the driver file fetched once; each run
// gets a new instance with its own memory and file system, so it starts afresh: the same scene
// and the same frames as the first run.
(function() {
  'use strict';
  var script = document.currentScript;
  var page = window.balls = window.balls || {};
  var output = document.getElementById('console');
  var stage = document.getElementById('stage');
  var keysLine = document.getElementById('keys');
  var endLine = document.getElementById('end');
  var statusText = document.getElementById('status');
  var again = document.getElementById('again');

  // A page or a test may have set up the run-time before: its preRun steps run in every run,
  // after the driver file is in place.
  var given = window.Module || {};
  var givenPreRun = [].concat(given.preRun || []);

  // Compiled as it downloads where the server names it application/wasm, else once it is in.
  function compileWhole() {
    return fetch(script.dataset.program).then(function(r) {
      if (!r.ok) throw new Error(script.dataset.program + ': ' + r.status);
      return r.arrayBuffer();
    }).then(function(bytes) { return WebAssembly.compile(bytes); });
  }
  var program = WebAssembly.compileStreaming ?
      WebAssembly.compileStreaming(fetch(script.dataset.program)).catch(compileWhole) :
      compileWhole();
  // null when the page has no driver file or it cannot be fetched: the program says so.
  var driver = !script.dataset.driver ? Promise.resolve(null) :
      fetch(script.dataset.driver).then(function(r) { return r.ok ? r.arrayBuffer() : null; })
          .catch(function() { return null; });

  // The run that is going on or ended last: its instance's settings, its exit status (null
  // while it runs), everything it wrote on the console line, and how many runs there were.
  page.module = null;
  page.status = null;
  page.console = '';
  page.runs = 0;
  // What the instance of the current run hands over: its screen and keyboard buffer.
  page.screen = null;
  page.keys = null;

  page.write = function(text) {
    page.console += text;
    output.textContent = page.console;
  };

  // The end line takes the place of the keys line.
  function showEnd(text) {
    statusText.textContent = text;
    keysLine.hidden = true;
    endLine.hidden = false;
  }

  function ended(run, status) {
    if (run !== page.module || page.status !== null) return;
    page.status = status;
    showEnd('The program ended with exit status ' + status + '.');
  }

  page.run = function() {
    var run = {
      // Standard output (the I/O error report) goes on the console line too; a line end there
      // is CR LF.
      print: function(line) {
        if (run === page.module) page.write(line.replace(/\r$/, '') + '\n');
      },
      printErr: function(line) {
        console.warn(line);
      },
      // Every end of the program passes here with its status: exit(), _exit() and the return
      // from main. The run-time also comes here when main first sleeps and hands the browser
      // back its event loop; the program is still running then.
      quit: function(status, toThrow) {
        if (!(run.asleep && run.asleep())) ended(run, status);
        throw toThrow;
      },
      onAbort: function(what) {
        if (run === page.module) showEnd('The program stopped: ' + what);
      },
      instantiateWasm: function(imports, receive) {
        program.then(function(module) {
          return WebAssembly.instantiate(module, imports).then(function(instance) {
            receive(instance, module);
          });
        }).catch(function(error) {
          if (run === page.module) showEnd('The program could not be loaded: ' + error);
        });
        return {};
      },
      preRun: [function() {
        run.addRunDependency('EGAVGA.DRV');
        driver.then(function(bytes) {
          if (bytes) run.FS.writeFile('/EGAVGA.DRV', new Uint8Array(bytes));
          run.removeRunDependency('EGAVGA.DRV');
        });
      }].concat(givenPreRun),
    };
    page.module = run;
    page.status = null;
    page.console = '';
    output.textContent = '';
    page.screen = page.keys = null;
    // A canvas hands its content to the run's drawing once (library.js): a new one each run.
    var canvas = document.createElement('canvas');
    canvas.id = 'screen';
    stage.replaceChild(canvas, document.getElementById('screen'));
    again.blur();
    endLine.hidden = true;
    keysLine.hidden = false;
    ++page.runs;
    if (typeof Balls == 'function') {
      Balls(run);
    } else {
      showEnd('The program could not be loaded.');
    }
  };

  page.layout = function() {
    if (page.screen) page.screen.layout();
  };

  page.toggleFullScreen = function() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(function() {});
    }
  };

  // During a run the keys go to the program's keyboard buffer; after it, R runs it again.
  window.addEventListener('keydown', function(event) {
    if (endLine.hidden) {
      if (page.keys) page.keys.onKeyDown(event);
    } else if ((event.key == 'r' || event.key == 'R') && !event.repeat && !event.ctrlKey &&
               !event.altKey && !event.metaKey) {
      event.preventDefault();
      page.run();
    }
  });
  again.addEventListener('click', function() { page.run(); });
  window.addEventListener('resize', page.layout);
  if (window.ResizeObserver) new ResizeObserver(page.layout).observe(stage);

  page.run();
})();
