// Runs before emscripten's own start-up code wherever the engine's script
// is loaded: under Node.js as a program (`node brantoxel.js`), in a Web
// Worker (web/engine-worker.js), and in the worker of each search thread,
// which needs none of this.
//
// Input: the engine reads its lines from a queue that Module.sendLine
// fills (core/platform_emscripten.cpp); under Node.js, standard input is
// passed in line by line, and its end closes the queue as it ends a native
// engine's input.
(function () {
  if (Module['ENVIRONMENT_IS_PTHREAD']) return;
  var isNode = typeof process == 'object' && typeof process.versions == 'object' &&
               typeof process.versions.node == 'string';

  var ready = false, pending = [], closed = false;
  function pass(line) {
    if (line === null) Module['ccall']('brantoxel_close_input', null, [], []);
    else Module['ccall']('brantoxel_send_line', null, ['string'], [line]);
  }
  Module['sendLine'] = function (line) {
    if (closed) return;
    // A line holds no end of line: a string of several is several lines.
    String(line).split(/\r?\n/).forEach(function (part) {
      if (ready) pass(part);
      else pending.push(part);
    });
  };
  Module['closeInput'] = function () {
    if (closed) return;
    closed = true;
    if (ready) pass(null);
    else pending.push(null);
  };
  var chained = Module['onRuntimeInitialized'];
  Module['onRuntimeInitialized'] = function () {
    ready = true;
    pending.splice(0).forEach(pass);
    if (chained) chained();
  };

  if (!isNode || Module['noNodeIo']) return;
  var fs = require('fs'), path = require('path');

  // Node 18 and later have a fetch that cannot read a file path, which
  // emscripten's loader would try first: the binary is read here instead.
  if (!Module['wasmBinary'] && !Module['instantiateWasm'])
    Module['wasmBinary'] = fs.readFileSync(__filename.replace(/\.js$/, '.wasm'));

  // The host's files at their own paths, as a native engine sees them, so
  // EvalFile, SyzygyPath and the tests' data take ordinary paths; and the
  // host's working directory, so relative paths mean what they mean there.
  Module['preRun'] = [].concat(Module['preRun'] || [], function () {
    fs.readdirSync('/').forEach(function (name) {
      if (name === 'dev' || name === 'proc' || name === 'sys') return;
      var where = '/' + name;
      try {
        if (!fs.statSync(where).isDirectory()) return;
        if (!FS.analyzePath(where).exists) FS.mkdir(where);
        FS.mount(NODEFS, {root: where}, where);
      } catch (e) {
        // A folder that cannot be read or mounted stays out of sight.
      }
    });
    try {
      FS.chdir(process.cwd());
    } catch (e) {
    }
  });

  var partial = '';
  process.stdin.setEncoding('utf8');
  process.stdin.on('data', function (chunk) {
    var lines = (partial + chunk).split('\n');
    partial = lines.pop();
    lines.forEach(function (line) { Module['sendLine'](line.replace(/\r$/, '')); });
  });
  process.stdin.on('end', function () {
    if (partial) Module['sendLine'](partial.replace(/\r$/, ''));
    partial = '';
    Module['closeInput']();
  });
})();
