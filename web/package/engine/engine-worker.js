// The engine in a Web Worker: each message in is a line of input, each line
// the engine prints is a message out, and its end is a message {exit}. The
// engine's script is the one the worker's address names (?engine=...), from
// the worker's own folder; its threads' workers load the same script.
var engineScript = new URL(new URL(self.location.href).searchParams.get('engine') || 'brantoxel.js', self.location.href).href;
var Module = {
  mainScriptUrlOrBlob: engineScript,
  locateFile: function (file) { return new URL(file, engineScript).href; },
  print: function (line) { postMessage(line); },
  printErr: function (line) { postMessage('info string ' + line); },
  onExit: function (status) { postMessage({exit: status}); },
};
self.onmessage = function (event) { Module.sendLine(String(event.data)); };
importScripts(engineScript);
