// The page around the program: its console line, the line that says how the run ended with a
// way to run it again, the listeners for keys, taps, clicks and size, and each run's settings.
// Loaded at the end of the page. The page's head has already asked for the program's script
// (balls.js, whose Balls() starts one run as an instance of its own) and code; what is asked
// again is asked from here.
//
// The program's script and code (balls.wasm) and the driver file are fetched once and kept for
// every run; each run gets a new instance with its own memory and file system, so it starts
// afresh: the same scene and the same frames as the first run. What could not be fetched is
// fetched again by the next run.
(function() {
  'use strict';
  var script = document.currentScript;
  var page = window.balls = window.balls || {};
  var output = document.getElementById('console');
  var stage = document.getElementById('stage');
  var keysLine = document.getElementById('keys');
  var againLine = document.getElementById('again-line');
  var statusText = document.getElementById('status');
  var loading = document.getElementById('loading');
  var again = document.getElementById('again');

  // A page or a test may have set up the run-time before: its preRun steps run in every run,
  // after the driver file is in place. It may also set how long a file may take to arrive.
  var given = window.Module || {};
  var givenPreRun = [].concat(given.preRun || []);
  var loadTimeout = page.loadTimeout || 30000;

  // --- Fetching. ---
  function nameOf(url) {
    return url.replace(/[?#].*$/, '').replace(/^.*\//, '');
  }

  // `fetched(signal)` fetches and reads a file; the promise fails with a line that names the
  // file and what went wrong, after loadTimeout at the latest.
  function timed(url, fetched) {
    var abort = window.AbortController ? new AbortController() : null;
    var timer;
    var late = new Promise(function(resolve, reject) {
      timer = setTimeout(function() {
        if (abort) abort.abort();
        reject(new Error(nameOf(url) + ' did not arrive within ' + loadTimeout / 1000 + ' s.'));
      }, loadTimeout);
    });
    var done = fetched(abort ? abort.signal : undefined);
    return Promise.race([done, late]).then(function(value) {
      clearTimeout(timer);
      return value;
    }, function(error) {
      clearTimeout(timer);
      throw error;
    });
  }

  function answered(url) {
    return function(response) {
      if (!response.ok) {
        throw new Error(nameOf(url) + ': the server answered ' + response.status +
                        (response.statusText ? ' ' + response.statusText : '') + '.');
      }
      return response;
    };
  }

  // Most browsers fetch nothing for a page opened as a file.
  function fromFile(url) {
    return new Error('Opened as a file, the page may not fetch ' + nameOf(url) + ': serve its ' +
                     'folder with a web server (python3 -m http.server in it) and open its ' +
                     'address.');
  }

  function unreachable(url) {
    return function(error) {
      if (error && error.name == 'AbortError') throw error;
      if (location.protocol == 'file:') throw fromFile(url);
      throw new Error(nameOf(url) + ' could not be fetched: the connection failed.');
    };
  }

  function fetchFile(url, signal) {
    return fetch(url, {signal: signal}).catch(unreachable(url)).then(answered(url));
  }

  // Compiled as it downloads where the server names it application/wasm, else once it is in.
  function compiled(response) {
    var type = response.headers.get('Content-Type') || '';
    if (WebAssembly.compileStreaming && /^application\/wasm\b/i.test(type)) {
      return WebAssembly.compileStreaming(response);
    }
    return response.arrayBuffer().then(function(bytes) {
      return WebAssembly.compile(bytes);
    });
  }

  // `early`: the fetch the page's head began (index.html), for the first attempt.
  function loadProgram(url, early) {
    return timed(url, function(signal) {
      var got = early ? early.catch(unreachable(url)).then(function(started) {
        return started.compiled || compiled(answered(url)(started.response));
      }) : fetchFile(url, signal).then(compiled);
      return got.catch(function(error) {
        if (error instanceof WebAssembly.CompileError) {
          throw new Error(nameOf(url) + ' is not the program: ' + error.message);
        }
        throw error;
      });
    });
  }

  // null when the page names no driver file: the program says it is missing.
  function loadDriver(url) {
    if (!url) return Promise.resolve(null);
    return timed(url, function(signal) {
      return fetchFile(url, signal).then(function(response) { return response.arrayBuffer(); });
    });
  }

  // `given`: the script element the page's head began with, for the first attempt.
  function loadScript(url, given) {
    if (typeof Balls == 'function') return Promise.resolve();
    return timed(url, function() {
      return new Promise(function(resolve, reject) {
        var element = given || document.createElement('script');
        function settle(state) {
          if (state == 'loaded' && typeof Balls == 'function') {
            resolve();
          } else if (state == 'loaded') {
            reject(new Error(nameOf(url) + ' holds no program.'));
          } else {
            element.remove();
            reject(location.protocol == 'file:' ? fromFile(url) :
                   new Error(nameOf(url) + ' could not be loaded.'));
          }
        }
        if (element.dataset.state) return settle(element.dataset.state);
        element.addEventListener('load', function() { settle('loaded'); });
        element.addEventListener('error', function() { settle('failed'); });
        if (!given) {
          element.src = url;
          document.head.appendChild(element);
        }
      });
    });
  }

  // Each file's load, kept while it succeeds and given up when it fails, so that the next
  // run asks again. The browser holds a second request for a URL back while a first one has
  // not been answered: one asked again carries the attempt's number in its query.
  var loads = {};
  var attempts = 0;
  function load(name, start) {
    if (!loads[name]) {
      var url = script.dataset[name];
      loads[name] = start(url && attempts ? url + '?attempt=' + attempts : url)
          .catch(function(error) {
            delete loads[name];
            throw error;
          });
    }
    return loads[name];
  }
  function loadAll() {
    var first = attempts == 0;
    var all = Promise.all([
      load('program', function(url) { return loadProgram(url, first && page.early); }),
      load('driver', loadDriver),
      load('script', function(url) {
        return loadScript(url, first && document.getElementById('program-script'));
      })]);
    ++attempts;
    return all;
  }

  // --- The run. ---
  // The run that is going on or ended last: its instance's settings, its exit status (null
  // while it runs or when it never started), why it could not start, everything it wrote on
  // the console line, and how many runs there were.
  page.module = null;
  page.status = null;
  page.failure = null;
  page.console = '';
  page.runs = 0;
  // What the instance of the current run hands over: its screen and keyboard buffer.
  page.screen = null;
  page.keys = null;

  // The console line, with the runs of Cyrillic text marked as Russian.
  page.write = function(text) {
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

  // Whether the run goes on: keys, taps and clicks go to it.
  function going() {
    return againLine.hidden && page.module !== null;
  }

  // The end line takes the place of the keys line, out of full screen, with the focus on Run
  // again.
  function showEnd(text) {
    statusText.textContent = text;
    loading.hidden = true;
    keysLine.hidden = true;
    againLine.hidden = false;
    held.atEnd = new Set(held.down);
    held.pointerSinceEnd = false;
    // Focus given inside full screen does not outlast it.
    var focus = function() { again.focus({preventScroll: true}); };
    if (document.fullscreenElement && document.exitFullscreen) {
      document.exitFullscreen().then(focus, focus);
    } else {
      focus();
    }
  }

  function ended(run, status) {
    if (run !== page.module || page.status !== null) return;
    page.status = status;
    showEnd('The program ended with exit status ' + status + '.');
  }

  function failed(run, text) {
    if (run !== page.module || !againLine.hidden) return;
    page.failure = text;
    showEnd(text);
  }

  function settings(run, module, driver) {
    return {
      // Standard output (the I/O error report) goes on the console line too; a line end there
      // is CR LF.
      print: function(line) {
        if (run.settings === page.module) page.write(line.replace(/\r$/, '') + '\n');
      },
      printErr: function(line) {
        console.warn(line);
      },
      // Every end of the program passes here with its status: exit(), _exit() and the return
      // from main. The run-time also comes here when main first sleeps and hands the browser
      // back its event loop; the program is still running then.
      quit: function(status, toThrow) {
        if (!(run.settings.asleep && run.settings.asleep())) ended(run.settings, status);
        throw toThrow;
      },
      onAbort: function(what) {
        failed(run.settings, 'The program stopped: ' + what);
      },
      instantiateWasm: function(imports, receive) {
        WebAssembly.instantiate(module, imports).then(function(instance) {
          receive(instance, module);
        }).catch(function(error) {
          failed(run.settings, 'The program could not be started: ' + error);
        });
        return {};
      },
      preRun: [function() {
        if (driver) run.settings.FS.writeFile('/EGAVGA.DRV', new Uint8Array(driver));
      }].concat(givenPreRun),
    };
  }

  function newCanvas() {
    // A canvas hands its content to the run's drawing once (library.js): a new one each run.
    var old = document.getElementById('screen');
    var canvas = old.cloneNode(false);
    canvas.removeAttribute('style');
    stage.replaceChild(canvas, old);
  }

  page.run = function() {
    var run = {settings: null};
    // Until its settings exist, the run is known by this placeholder.
    run.settings = page.module = {};
    page.status = page.failure = null;
    page.console = '';
    output.textContent = '';
    page.screen = page.keys = null;
    newCanvas();
    held.atStart = new Set(held.down);
    statusText.textContent = '';
    againLine.hidden = true;
    keysLine.hidden = false;
    ++page.runs;
    var shown = setTimeout(function() { loading.hidden = false; }, 200);
    loadAll().then(function(files) {
      clearTimeout(shown);
      if (run.settings !== page.module) return;
      loading.hidden = true;
      run.settings = page.module = settings(run, files[0], files[1]);
      Balls(run.settings);
    }, function(error) {
      clearTimeout(shown);
      failed(run.settings, error ? error.message : 'The program could not be loaded.');
    });
  };

  // --- Size. ---
  page.layout = function() {
    if (page.screen) page.screen.layout();
  };
  window.addEventListener('resize', page.layout);
  if (window.ResizeObserver) new ResizeObserver(page.layout).observe(stage);

  page.toggleFullScreen = function() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(function() {});
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(function() {});
    }
  };

  // --- Keys, taps and clicks. ---
  // The keys down now, those that were down when the run started (their repeats are not new
  // presses) and when it ended (their release is not a request to run again), and whether a
  // press of the pointer began after the end.
  var held = {down: new Set(), atStart: new Set(), atEnd: new Set(), pointerSinceEnd: false};

  // During a run the keys go to the program's keyboard buffer; after it, R runs it again.
  window.addEventListener('keydown', function(event) {
    var repeated = event.repeat || held.down.has(event.code);
    held.down.add(event.code);
    if (going()) {
      if (!(repeated && held.atStart.has(event.code)) && page.keys) page.keys.onKeyDown(event);
      return;
    }
    if (repeated || held.atEnd.has(event.code)) {
      // Held through the end: not a press of Run again.
      if (event.target === again) event.preventDefault();
      return;
    }
    if ((event.key == 'r' || event.key == 'R') && !event.ctrlKey && !event.altKey &&
        !event.metaKey) {
      event.preventDefault();
      page.run();
    }
  });
  window.addEventListener('keyup', function(event) {
    // Alt alone would open the browser's menu bar, which then takes the next key.
    if (event.key == 'Alt') event.preventDefault();
    held.down.delete(event.code);
    held.atStart.delete(event.code);
    // The button acts on the release of Space after this listener: it still sees the key.
    var code = event.code;
    setTimeout(function() { held.atEnd.delete(code); }, 0);
  });
  window.addEventListener('blur', function() {
    held.down.clear();
    held.atEnd.clear();
  });

  // A press of a finger, a pen or a mouse button anywhere on the page is a keystroke.
  window.addEventListener('pointerdown', function(event) {
    if (going()) {
      if (page.keys && !(event.target.closest && event.target.closest('a'))) {
        page.keys.onPress();
      }
    } else {
      held.pointerSinceEnd = true;
    }
  });
  // A long press during the run would open a menu over the picture.
  window.addEventListener('contextmenu', function(event) {
    if (going()) event.preventDefault();
  });

  again.addEventListener('click', function(event) {
    // A click is a pointer's (detail 1 or more) or the keyboard's; one that began before the
    // end, by a long press or a key held through it, asks for nothing.
    if (event.detail > 0 ? !held.pointerSinceEnd : held.atEnd.size > 0) return;
    page.run();
  });

  page.run();
})();
