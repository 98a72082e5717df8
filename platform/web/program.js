// One run of the program on the page: an instance of its code (the WebAssembly module the page
// compiled once) whose imports are the page's functions, from its start to its end. One of the
// page's scripts, joined with the others into the page (publish.py); page.js makes one for each
// run, so that each run starts afresh with its own memory and folder, and calls start().
//
// What the run needs of the page, `run`:
//   canvas           the <canvas> the screen draws on (screen.js)
//   files            [name, Uint8Array] pairs put in the program's current folder before main
//   beforeMain       functions called with the program once those are in (they may put
//                    more there, putFile and putFolder)
//   write(text), warn(text), opened(screen), keysStarted(console)   as screen.js and
//                    console.js say
//   ended(status)    the program ended with that exit status
//   failed(text)     it stopped without one: it could not start, or its code failed
//
// The program's main (platform/web/main.cpp, which takes no arguments) runs until its first
// pause, and returns to the page when it sleeps: asyncify (the build's) unwinds the program's
// stack into a buffer of its own at the sleep and winds it back when the timer fires, main
// called again to go straight to where it slept.
function Program(module, run) {
  var program = this;
  program.module = module;
  program.run = run;
  program.exports = null;
  program.memory = null;
  program.screen = new Screen(run.canvas, program, run.opened);
  program.console = new Console(program, run);
  program.over = false;
  program.sleeping = false;
  // 'unwinding' as the program goes to sleep, 'rewinding' as it wakes, else null.
  program.winding = null;
  program.saved = 0;
  program.header = null;
  // The sleep's end: made once, as nothing per frame is made for the collector to take back.
  program.wake = function() {
    if (program.over) return;
    program.exports.asyncify_start_rewind(program.saved);
    program.winding = 'rewinding';
    program.enter();
  };
}

// The saved stack of a sleeping program: main and the calls down to the sleep.
Program.SAVED_BYTES = 4096;

// The program's exit: thrown through its code to the call that entered it.
function ProgramExit(status) {
  this.status = status;
}

// Its abort or a fault of its code.
function ProgramStop(what) {
  this.what = what;
}

Program.prototype.start = function() {
  var program = this;
  var exports;
  try {
    var instance = new WebAssembly.Instance(program.module, program.imports());
    exports = program.exports = instance.exports;
    program.memory = exports.memory;
    exports.__wasm_call_ctors();
    program.run.files.forEach(function(file) { program.putFile(file[0], file[1]); });
    program.run.beforeMain.forEach(function(prepare) { prepare(program); });
    program.saved = exports.malloc(8 + Program.SAVED_BYTES);
    program.header = program.ints(program.saved, 2);
  } catch (error) {
    program.over = true;
    program.run.failed('The program could not be started: ' + error);
    return;
  }
  program.enter();
};

// Runs main, the first time or to wake the program, until it sleeps or ends.
Program.prototype.enter = function() {
  var program = this;
  var status;
  try {
    status = program.exports.main();
  } catch (error) {
    program.winding = null;
    program.over = true;
    if (error instanceof ProgramExit) {
      program.run.ended(error.status);
    } else {
      program.run.failed('The program stopped: ' +
                         (error instanceof ProgramStop ? error.what : String(error)));
    }
    return;
  }
  if (program.winding == 'unwinding') {
    program.exports.asyncify_stop_unwind();
    program.winding = null;
    return;
  }
  program.over = true;
  program.run.ended(status);
};

// Whether the program sleeps in a pause now.
Program.prototype.asleep = function() {
  return !this.over && this.sleeping;
};

// The sleep's import calls this first: true when the program is waking from the sleep it went
// to there, which then returns and lets it go on.
Program.prototype.waking = function() {
  if (this.winding != 'rewinding') return false;
  this.exports.asyncify_stop_rewind();
  this.winding = null;
  this.sleeping = false;
  return true;
};

// Puts the program to sleep as the sleep's import returns; it wakes after `ms`, or when
// `later` (given the wake) wakes it.
Program.prototype.sleep = function(ms, later) {
  var program = this;
  // Where asyncify saves the stack, and its end.
  program.header[0] = program.saved + 8;
  program.header[1] = program.saved + 8 + Program.SAVED_BYTES;
  program.exports.asyncify_start_unwind(program.saved);
  program.winding = 'unwinding';
  program.sleeping = true;
  setTimeout(later ? function() { later(program.wake); } : program.wake, ms);
};

// --- The program's current folder (page_system.cpp), filled before its main. ---
Program.prototype.putFile = function(name, bytes) {
  var program = this;
  program.withMemory(function(alloc) {
    var at = program.exports.balls_folder_put_file(program.string(name, alloc), bytes.length);
    program.bytes().set(bytes, at);
  });
};

Program.prototype.putFolder = function(name) {
  var program = this;
  program.withMemory(function(alloc) {
    program.exports.balls_folder_put_folder(program.string(name, alloc));
  });
};

// What stands under `name` there: null, or {folder, size, open} (open: descriptors on it).
Program.prototype.entry = function(name) {
  var program = this;
  return program.withMemory(function(alloc) {
    var entry = alloc(8);
    var kind = program.exports.balls_folder_entry(program.string(name, alloc), entry);
    var values = program.ints(entry, 2);
    return kind == 0 ? null : {folder: kind == 2, size: values[0], open: values[1]};
  });
};

// --- The program's memory. ---
Program.prototype.bytes = function() {
  return new Uint8Array(this.memory.buffer);
};

Program.prototype.ints = function(at, count) {
  return new Int32Array(this.memory.buffer, at, count);
};

// `count` RGBA pixels at `at`, as image data takes them.
Program.prototype.pixels = function(at, count) {
  return new Uint8ClampedArray(this.memory.buffer, at, count * 4);
};

Program.prototype.text = function(at, length) {
  return Program.coders().decoder.decode(new Uint8Array(this.memory.buffer, at, length));
};

// `text` as a C string in memory from `alloc` (withMemory's): UTF-8, as its bytes where it is
// ASCII (file names and most key names), without an encoder.
Program.prototype.string = function(text, alloc) {
  var ascii = true;
  for (var k = 0; k < text.length && ascii; ++k) ascii = text.charCodeAt(k) < 0x80;
  var encoded = ascii ? null : Program.coders().encoder.encode(text);
  var length = ascii ? text.length : encoded.length;
  var at = alloc(length + 1);
  var bytes = this.bytes();
  if (ascii) {
    for (k = 0; k < length; ++k) bytes[at + k] = text.charCodeAt(k);
  } else {
    bytes.set(encoded, at);
  }
  bytes[at + length] = 0;
  return at;
};

// The UTF-8 encoder and decoder, made at their first use: the first present needs neither.
Program.coders = function() {
  if (!Program.encoder) {
    Program.encoder = new TextEncoder();
    Program.decoder = new TextDecoder();
  }
  return Program;
};

// Calls `use(alloc)`, where alloc(n) gives n bytes of the program's memory, all given back
// after; returns what it returns. The page calls the program's functions so while it sleeps.
Program.prototype.withMemory = function(use) {
  var exports = this.exports;
  var taken = [];
  try {
    return use(function(n) {
      var at = exports.malloc(n);
      taken.push(at);
      return at;
    });
  } finally {
    taken.forEach(function(at) { exports.free(at); });
  }
};

// The names under which the code imports the page's functions and those of the system
// beneath its C library.
Program.prototype.imports = function() {
  var program = this;
  var env = Object.assign({}, program.screen.imports(), program.console.imports(), {
    emscripten_get_now: function() {
      return performance.now();
    },
    emscripten_memcpy_big: function(to, from, count) {
      program.bytes().copyWithin(to, from, from + count);
      return to;
    },
    // The memory it has from the start is all it gets.
    emscripten_resize_heap: function() {
      return 0;
    },
    exit: function(status) {
      throw new ProgramExit(status);
    },
    abort: function() {
      throw new ProgramStop('abort()');
    },
    __cxa_allocate_exception: function() {
      throw new ProgramStop('an exception was thrown');
    },
    __cxa_throw: function() {
      throw new ProgramStop('an exception was thrown');
    },
    __call_sighandler: function(handler, signal) {
      program.exports.__indirect_function_table.get(handler)(signal);
    },
    setTempRet0: function() {},
    // The location of an I/O error stop: the offset in the code of the call in the caller of
    // the function that asks (level 0), as the browser's stack trace gives it, plus one, so
    // that the report's "one byte back" lands on that call instruction. 0 where the browser
    // gives no offsets.
    emscripten_return_address: function(level) {
      var frames = new Error().stack.split('\n');
      if (frames[0] == 'Error') frames.shift();
      var match = /\bwasm-function\[\d+\]:(0x[0-9a-f]+)/.exec(frames[level + 2] || '');
      return match ? +match[1] + 1 : 0;
    },
  });
  return {
    env: env,
    wasi_snapshot_preview1: {
      proc_exit: env.exit,
    },
  };
};
