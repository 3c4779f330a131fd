// The studio's web server: the page and one scene's folder, to this machine
// only, read-only, with the headers that give the page SharedArrayBuffer
// (cross-origin isolation) for the library's threads.
//
//   node web/server.mjs --page DIR [--page DIR ...] --scene-folder DIR
//                       [--scene NAME] [--port N]
//
// URL paths below /scene/ come from the scene's folder, every other one from
// the first --page folder that holds it. /studio.json tells the page which
// scene to open. Prints the address once it listens.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {pathToFileURL} from 'node:url';

const kContentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.wav': 'audio/wav',
  '.mp3': 'audio/mpeg',
  '.scene': 'text/plain; charset=utf-8',
  '.txt': 'text/plain; charset=utf-8',
};

const kSecurityHeaders = {
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Embedder-Policy': 'require-corp',
  'Cross-Origin-Resource-Policy': 'same-origin',
  'X-Content-Type-Options': 'nosniff',
  'Referrer-Policy': 'no-referrer',
  'Cache-Control': 'no-store',
  'Content-Security-Policy':
      "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self'; " +
      "style-src 'self'; img-src 'self' data: blob:; media-src 'self' blob:; " +
      "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; " +
      "frame-ancestors 'none'",
};

function readOptions(argv) {
  const options = {pages: [], sceneFolder: '', scene: '', port: 0};
  for (let i = 0; i < argv.length; i += 2) {
    const [name, value] = [argv[i], argv[i + 1]];
    if (value === undefined) throw new Error(`${name} needs a value`);
    if (name === '--page') options.pages.push(value);
    else if (name === '--scene-folder') options.sceneFolder = value;
    else if (name === '--scene') options.scene = value;
    else if (name === '--port') options.port = Number(value);
    else throw new Error(`unknown option ${name}`);
  }
  if (options.pages.length === 0 || !options.sceneFolder)
    throw new Error('needs --page DIR and --scene-folder DIR');
  if (!Number.isInteger(options.port) || options.port < 0 || options.port > 65535)
    throw new Error('--port must be a port number');
  // Roots as the file system resolves them, so that a symbolic link inside
  // is compared with where it really leads.
  options.pages = options.pages.map((folder) => fs.realpathSync(folder));
  options.sceneFolder = fs.realpathSync(options.sceneFolder);
  return options;
}

// The words of a request's path, or null for any path that is not plainly
// a file below the root: every way to name a parent, an absolute or doubled
// path, a backslash, a NUL, a dot file, or an encoding left after one decode.
function PathWords(target) {
  if (!target.startsWith('/')) return null;
  const raw = target.split(/[?#]/, 1)[0];
  let decoded;
  try {
    decoded = decodeURIComponent(raw);
  } catch {
    return null;
  }
  if (/[\\\0%]/.test(decoded) || decoded.includes('//')) return null;
  const words = decoded.split('/').slice(1);
  if (words.at(-1) === '') words.pop();
  if (words.some((word) => word === '' || word.startsWith('.'))) return null;
  return words;
}

// The real path of a regular file inside root named by words, or null.
function FileInside(root, words) {
  let real;
  try {
    real = fs.realpathSync(path.join(root, ...words));
  } catch {
    return null;
  }
  if (!real.startsWith(root + path.sep)) return null;
  try {
    return fs.statSync(real).isFile() ? real : null;
  } catch {
    return null;
  }
}

function Refuse(response, status, text, extra = {}) {
  response.writeHead(status, {...kSecurityHeaders, 'Content-Type': 'text/plain; charset=utf-8',
                              ...extra});
  response.end(`${status} ${text}\n`);
}

function Send(request, response, body, type) {
  response.writeHead(200, {...kSecurityHeaders, 'Content-Type': type,
                           'Content-Length': body.length});
  response.end(request.method === 'HEAD' ? undefined : body);
}

function Serve(options, port, request, response) {
  const hosts = [`127.0.0.1:${port}`, `localhost:${port}`];
  if (!hosts.includes((request.headers.host || '').toLowerCase()))
    return Refuse(response, 421, 'this server answers only to ' + hosts.join(' or '));
  if (request.method !== 'GET' && request.method !== 'HEAD')
    return Refuse(response, 405, 'read-only: GET and HEAD only', {Allow: 'GET, HEAD'});
  const words = PathWords(request.url);
  if (words === null) return Refuse(response, 400, 'not a path this server serves');
  if (words.length === 0) words.push('index.html');
  if (words.length === 1 && words[0] === 'studio.json')
    return Send(request, response, Buffer.from(JSON.stringify({scene: options.scene})),
                kContentTypes['.json']);
  const roots = words[0] === 'scene' ? [options.sceneFolder] : options.pages;
  const inside = words[0] === 'scene' ? words.slice(1) : words;
  for (const root of roots) {
    const file = inside.length > 0 ? FileInside(root, inside) : null;
    if (file === null) continue;
    let body;
    try {
      body = fs.readFileSync(file);
    } catch {
      return Refuse(response, 403, 'cannot be read');
    }
    const type = kContentTypes[path.extname(file).toLowerCase()] || 'application/octet-stream';
    return Send(request, response, body, type);
  }
  return Refuse(response, 404, 'no such file');
}

function Main() {
  let options;
  try {
    options = readOptions(process.argv.slice(2));
  } catch (error) {
    console.error(`ksound studio server: ${error.message}`);
    process.exit(1);
  }
  const server = http.createServer((request, response) => {
    Serve(options, server.address().port, request, response);
  });
  server.on('error', (error) => {
    console.error(`ksound studio server: ${error.message}`);
    process.exit(1);
  });
  server.listen(options.port, '127.0.0.1', () => {
    console.log(`ksound studio: http://127.0.0.1:${server.address().port}/ (Ctrl-C stops it)`);
  });
  for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(signal, () => process.exit(0));
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) Main();
