// A small static server for the analysis page: web/page/ at /, and the
// staged npm package (build-wasm/package/, made by `make wasm`) at /engine/.
// Every answer carries the cross-origin isolation headers that the engine's
// threads need, unless --no-isolation is given (to see the one-thread
// fallback). Listens on 127.0.0.1 only.
//   node web/serve.mjs [--port N] [--no-isolation] [--package DIR]
import {createReadStream, existsSync, statSync} from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const Types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.wasm': 'application/wasm', '.json': 'application/json', '.png': 'image/png',
};

export function startServer({port = 0, isolation = true, packageDir = path.resolve(here, '../build-wasm/package')} = {}) {
  const roots = [['/engine/', packageDir], ['/', path.join(here, 'page')]];
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    const [prefix, root] = roots.find(([p]) => url.pathname.startsWith(p));
    let file = path.join(root, decodeURIComponent(url.pathname.slice(prefix.length)));
    if (!file.startsWith(root)) file = '';
    else if (existsSync(file) && statSync(file).isDirectory()) file = path.join(file, 'index.html');
    const headers = {'Cache-Control': 'no-store'};
    if (isolation) {
      headers['Cross-Origin-Opener-Policy'] = 'same-origin';
      headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
    }
    if (!file || !existsSync(file)) {
      response.writeHead(404, headers).end('not found\n');
      return;
    }
    headers['Content-Type'] = Types[path.extname(file)] ?? 'application/octet-stream';
    response.writeHead(200, headers);
    createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve(server)));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const option = (name) => (args.includes(name) ? args[args.indexOf(name) + 1] : undefined);
  const packageDir = option('--package');
  const server = await startServer({
    port: Number(option('--port') ?? 8080),
    isolation: !args.includes('--no-isolation'),
    ...(packageDir ? {packageDir: path.resolve(packageDir)} : {}),
  });
  const {port} = server.address();
  console.log(`Brantoxel analysis page: http://127.0.0.1:${port}/ (${args.includes('--no-isolation') ? 'without' : 'with'} cross-origin isolation)`);
}
