// What the studio's tests and its screenshot share: the server on a free
// port, and Debian's Chromium, headless, through playwright-core.
import assert from 'node:assert/strict';
import {spawn, spawnSync} from 'node:child_process';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {chromium} from 'playwright-core';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const engine = path.resolve(root, process.env.KSOUND_STUDIO_ENGINE || 'build/wasm/web');
export const demo = path.resolve(root, process.env.KSOUND_DEMO_DIR || 'build/release/demo');

// Resolves with {child, url} once the server prints its address.
export function StartServer(sceneFolder = demo, scene = 'demo.scene') {
  const child = spawn(process.execPath, [
    'web/server.mjs', '--page', 'web/page', '--page', engine, '--scene-folder', sceneFolder,
    '--scene', scene, '--port', '0'], {cwd: root, stdio: ['ignore', 'pipe', 'inherit']});
  return new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => {
      const match = String(chunk).match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (match) resolve({child, url: match[0]});
    });
    child.on('exit', (code) => reject(new Error(`the server exited with ${code}`)));
  });
}

// KSOUND_CHROMIUM, or the chromium on PATH. Nothing else: no download.
function ChromiumPath() {
  if (process.env.KSOUND_CHROMIUM) return process.env.KSOUND_CHROMIUM;
  const found = spawnSync('sh', ['-c', 'command -v chromium || command -v chromium-browser']);
  assert.equal(found.status, 0, 'no chromium on PATH (Debian: chromium)');
  return found.stdout.toString().trim();
}

export function LaunchChromium() {
  // The machine's network is closed: nothing of Chromium's own may reach out.
  const args = ['--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--no-first-run', '--disable-quic',
                '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({executablePath: ChromiumPath(), headless: true, args});
}

// A 1280x720 page of the studio with its served scene loaded; errors
// (console errors and uncaught ones) are added to errors.
export async function OpenStudio(browser, url, errors) {
  const page = await browser.newPage({viewport: {width: 1280, height: 720}});
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(url);
  await page.evaluate(() => window.ksoundStudio.ready);
  return page;
}
