// The studio's server lets nothing out but the page and the scene's folder,
// to this machine only: each way around that is tried here and must be
// refused. Requests are written by hand on a socket, so that the path and
// the Host header go out exactly as written.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {fileURLToPath} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');

// Starts a program and resolves with it and the port once it prints the
// address it serves.
function StartServing(command, args) {
  const child = spawn(command, args, {cwd: root, stdio: ['ignore', 'pipe', 'pipe']});
  return new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error(`no address printed: ${seen}`)), 20000);
    const take = (chunk) => {
      seen += chunk;
      const match = seen.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (match) {
        clearTimeout(timer);
        resolve({child, port: Number(match[1])});
      }
    };
    child.stdout.on('data', take);
    child.stderr.on('data', take);
    child.on('exit', (code) => reject(new Error(`exited with ${code}: ${seen}`)));
  });
}

// One raw HTTP/1.1 exchange: {status, headers, body}.
function Ask(port, {method = 'GET', target = '/', host = `127.0.0.1:${port}`, address = '127.0.0.1',
  body = ''} = {}) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, address);
    const chunks = [];
    socket.on('connect', () => {
      const hostLine = host === null ? '' : `Host: ${host}\r\n`;
      socket.end(`${method} ${target} HTTP/1.1\r\n${hostLine}Connection: close\r\n` +
                 `Content-Length: ${body.length}\r\n\r\n${body}`);
    });
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('error', reject);
    socket.on('end', () => {
      const text = Buffer.concat(chunks).toString('latin1');
      const [head, ...rest] = text.split('\r\n\r\n');
      const [statusLine, ...lines] = head.split('\r\n');
      const headers = Object.fromEntries(lines.map((line) => {
        const colon = line.indexOf(':');
        return [line.slice(0, colon).toLowerCase(), line.slice(colon + 1).trim()];
      }));
      resolve({status: Number(statusLine.split(' ')[1]), headers, body: rest.join('\r\n\r\n')});
    });
  });
}

// A page folder and a scene folder, with a secret beside them and links
// that lead in and out.
function MakeFolders() {
  const top = fs.mkdtempSync(path.join(os.tmpdir(), 'ksound-studio-server-'));
  const page = path.join(top, 'page');
  const scene = path.join(top, 'scene');
  fs.mkdirSync(page);
  fs.mkdirSync(path.join(scene, 'sfx'), {recursive: true});
  fs.writeFileSync(path.join(top, 'secret.txt'), 'SECRET');
  fs.writeFileSync(path.join(page, 'index.html'), '<!doctype html><title>page</title>');
  fs.writeFileSync(path.join(page, 'engine.wasm'), Buffer.from([0, 97, 115, 109]));
  fs.writeFileSync(path.join(page, '.hidden'), 'hidden');
  fs.writeFileSync(path.join(scene, 'walk.scene'), 'duration 1\n');
  fs.writeFileSync(path.join(scene, 'sfx', 'door.wav'), 'RIFF');
  fs.writeFileSync(path.join(scene, 'odd name%.wav'), 'RIFF');
  fs.symlinkSync(path.join(top, 'secret.txt'), path.join(scene, 'out.txt'));
  fs.symlinkSync(top, path.join(scene, 'up'));
  fs.symlinkSync(path.join(scene, 'walk.scene'), path.join(scene, 'in.scene'));
  return {top, page, scene};
}

describe('the studio server', () => {
  let folders;
  let server;
  let port;

  before(async () => {
    folders = MakeFolders();
    ({child: server, port} = await StartServing(process.execPath, [
      'web/server.mjs', '--page', folders.page, '--scene-folder', folders.scene,
      '--scene', 'walk.scene', '--port', '0']));
  });
  after(() => {
    server.kill();
    fs.rmSync(folders.top, {recursive: true, force: true});
  });

  test('serves the page, the scene folder and the scene name, with their types and headers',
    async () => {
      const cases = [
        ['/', 'text/html; charset=utf-8', '<!doctype html><title>page</title>'],
        ['/engine.wasm', 'application/wasm', '\0asm'],
        ['/studio.json', 'application/json', '{"scene":"walk.scene"}'],
        ['/scene/walk.scene', 'text/plain; charset=utf-8', 'duration 1\n'],
        ['/scene/sfx/door.wav', 'audio/wav', 'RIFF'],
        ['/scene/in.scene', 'text/plain; charset=utf-8', 'duration 1\n'],
        ['/scene/walk.scene?cache=1', 'text/plain; charset=utf-8', 'duration 1\n'],
      ];
      for (const [target, type, body] of cases) {
        const reply = await Ask(port, {target});
        assert.equal(reply.status, 200, target);
        assert.equal(reply.headers['content-type'], type, target);
        assert.equal(reply.body, body, target);
        assert.equal(reply.headers['cross-origin-opener-policy'], 'same-origin');
        assert.equal(reply.headers['cross-origin-embedder-policy'], 'require-corp');
        assert.equal(reply.headers['x-content-type-options'], 'nosniff');
      }
      const localhost = await Ask(port, {host: `localhost:${port}`});
      assert.equal(localhost.status, 200);
    });

  test('answers only to its own address and port in the Host header', async () => {
    for (const host of ['evil.example', `evil.example:${port}`, '127.0.0.1', 'localhost',
                        `127.0.0.1:${port + 1}`, `127.0.0.2:${port}`, `[::1]:${port}`,
                        `127.0.0.1:${port}.evil.example`, '', null]) {
      const reply = await Ask(port, {host, target: '/studio.json'});
      // Without a Host line node's own parser refuses the request (400).
      assert.equal(reply.status, host === null ? 400 : 421, `Host: ${host}`);
      assert.doesNotMatch(reply.body, /walk\.scene/);
    }
  });

  test('lets no path out of its folders, however it is written', async () => {
    const targets = [
      '/../secret.txt', '/scene/../secret.txt', '/scene/../../secret.txt',
      '/%2e%2e/secret.txt', '/scene/%2e%2e/secret.txt', '/scene/%2E%2E%2Fsecret.txt',
      '/scene/..%2fsecret.txt', '/scene/..%5csecret.txt', '/scene/..\\secret.txt',
      '/scene/%252e%252e/secret.txt', '/scene/%c0%ae%c0%ae/secret.txt',
      '//secret.txt', '/scene//walk.scene', '/scene/./walk.scene',
      `${folders.top}/secret.txt`, `/scene/${folders.top}/secret.txt`,
      `http://127.0.0.1:${port}/../secret.txt`, '*', 'secret.txt',
      '/scene/out.txt', '/scene/up/secret.txt', '/scene/walk.scene%00.html', '/.hidden',
      '/scene/%', '/scene/%zz',
    ];
    for (const target of targets) {
      const reply = await Ask(port, {target});
      assert.ok(reply.status >= 400 && reply.status < 500, `${target}: ${reply.status}`);
      assert.doesNotMatch(reply.body, /SECRET|hidden/, target);
    }
  });

  test('lists no folder', async () => {
    for (const target of ['/scene', '/scene/', '/scene/sfx', '/scene/sfx/', '/scene/up/']) {
      const reply = await Ask(port, {target});
      assert.equal(reply.status, 404, target);
      assert.doesNotMatch(reply.body, /walk|door/, target);
    }
  });

  test('is read-only', async () => {
    for (const method of ['PUT', 'POST', 'DELETE', 'PATCH', 'OPTIONS']) {
      const reply = await Ask(port, {method, target: '/scene/walk.scene', body: 'overwritten'});
      assert.equal(reply.status, 405, method);
      assert.equal(reply.headers.allow, 'GET, HEAD');
    }
    const created = await Ask(port, {method: 'PUT', target: '/scene/new.scene', body: 'x'});
    assert.equal(created.status, 405);
    assert.equal(fs.readFileSync(path.join(folders.scene, 'walk.scene'), 'utf8'), 'duration 1\n');
    assert.equal(fs.existsSync(path.join(folders.scene, 'new.scene')), false);
    const head = await Ask(port, {method: 'HEAD', target: '/scene/walk.scene'});
    assert.equal(head.status, 200);
    assert.equal(head.headers['content-length'], '11');
  });

  test('listens on 127.0.0.1 alone', async () => {
    // Another address of the loopback range reaches a server bound to all of
    // them, never one bound to 127.0.0.1.
    await assert.rejects(Ask(port, {address: '127.0.0.2'}), {code: 'ECONNREFUSED'});
    await assert.rejects(Ask(port, {address: '::1'}), /ECONNREFUSED|EADDRNOTAVAIL/);
  });
});

test('scripts/studio.sh serves until it is stopped, and refuses a missing scene', async () => {
  const folders = MakeFolders();
  try {
    // A stand-in for the built engine: only the server is tried here.
    process.env.KSOUND_STUDIO_ENGINE = folders.page;
    fs.writeFileSync(path.join(folders.page, 'ksound_studio.js'), '');
    const missing = spawn('bash', ['scripts/studio.sh', '--no-build', 'no-such.scene'], {cwd: root});
    const code = await new Promise((resolve) => missing.on('exit', resolve));
    assert.equal(code, 2);
    const {child, port} = await StartServing('bash', [
      'scripts/studio.sh', '--no-build', path.join(folders.scene, 'walk.scene')]);
    assert.equal((await Ask(port, {target: '/scene/walk.scene'})).status, 200);
    child.kill('SIGINT');
    await new Promise((resolve) => child.on('exit', resolve));
    await assert.rejects(Ask(port, {target: '/'}), {code: 'ECONNREFUSED'});
  } finally {
    delete process.env.KSOUND_STUDIO_ENGINE;
    fs.rmSync(folders.top, {recursive: true, force: true});
  }
});
