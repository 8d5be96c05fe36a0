// The npm package as a user meets it: `npm pack` of the staged package
// (build-wasm/package/), the tarball installed into a scratch project, and
// a ten-line program there that starts the engine and has it play a move.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readdirSync, rmSync, writeFileSync} from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {test} from 'node:test';

import {repository} from './engine_process.mjs';

const Program = `import {createEngine} from 'brantoxel';

const engine = await createEngine();
engine.send('uci');
const listing = await engine.waitFor('uciok');
console.log(listing[0]);
engine.send('position startpos moves e2e4');
engine.send('go depth 10');
console.log((await engine.waitFor('bestmove')).at(-1));
console.log('exit', await engine.quit());
`;

test('the packed tarball installs and runs in a scratch project', () => {
  const scratch = mkdtempSync(path.join(os.tmpdir(), 'brantoxel-npm-'));
  try {
    const npm = (args, cwd) => execFileSync('npm', [...args, '--no-audit', '--no-fund', '--loglevel=error'],
                                            {cwd, encoding: 'utf8'});
    const packed = JSON.parse(npm(['pack', '--json', '--pack-destination', scratch],
                                  path.join(repository, 'build-wasm/package')));
    const files = packed[0].files.map((file) => file.path);
    for (const file of ['index.d.ts', 'node.js', 'browser.js', 'engine/brantoxel.wasm', 'engine/brantoxel.worker.js',
                        'engine/engine-worker.js', 'engine/brantoxel-single.wasm', 'README.md'])
      assert.ok(files.includes(file), `${file} is not in the tarball: ${files}`);

    const project = path.join(scratch, 'project');
    execFileSync('mkdir', [project]);
    writeFileSync(path.join(project, 'package.json'), '{"name": "scratch", "private": true, "type": "module"}\n');
    npm(['install', path.join(scratch, packed[0].filename)], project);
    assert.ok(readdirSync(path.join(project, 'node_modules')).includes('brantoxel'));
    writeFileSync(path.join(project, 'main.js'), Program);
    assert.equal(Program.trim().split('\n').length, 10);

    const output = execFileSync(process.execPath, ['main.js'], {cwd: project, encoding: 'utf8', timeout: 120_000});
    const [name, best, exit] = output.trim().split('\n');
    assert.match(name, /^id name Brantoxel /);
    assert.match(best, /^bestmove [a-h][1-8][a-h][1-8]/);
    assert.equal(exit, 'exit 0');
  } finally {
    rmSync(scratch, {recursive: true, force: true});
  }
});
