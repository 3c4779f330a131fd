// The studio page in headless Chromium (Debian's, driven by playwright-core;
// nothing is downloaded): the demo walked with the mouse and with the
// keyboard alone, its recording and reports against ksound-play's render of
// the scene the page wrote, a scene's errors as ksound-play gives them, the
// map showing every zone, the map, timeline and sidebar in view at 1280x720,
// and no console error anywhere.
//
// Needs the engine (build/wasm/web, or KSOUND_STUDIO_ENGINE), the demo
// (build/release/demo, or KSOUND_DEMO_DIR) and ksound-play (KSOUND_PLAY).
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {demo, engine, LaunchChromium, OpenStudio, root, StartServer} from '../browser.mjs';

const player = path.resolve(root, process.env.KSOUND_PLAY ||
                                  'build/release/tools/ksound-play/ksound-play');

// ksound-play --scene on text written beside copies of the demo's files:
// {out, err, code, wav}.
function RenderNatively(sceneText) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'ksound-studio-render-'));
  try {
    for (const name of fs.readdirSync(demo)) fs.copyFileSync(path.join(demo, name),
                                                             path.join(folder, name));
    fs.writeFileSync(path.join(folder, 'take.scene'), sceneText);
    const env = {...process.env};
    delete env.KSOUND_OUTPUT;
    const run = spawnSync(player, ['--scene', 'take.scene', '--out', 'take.wav'],
                          {cwd: folder, env});
    const wav = path.join(folder, 'take.wav');
    return {out: String(run.stdout), err: String(run.stderr), code: run.status,
            wav: fs.existsSync(wav) ? fs.readFileSync(wav) : null};
  } finally {
    fs.rmSync(folder, {recursive: true, force: true});
  }
}

// The samples and rate of a 16-bit PCM WAV file with a 44-byte header.
function ReadWav(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  assert.equal(bytes.toString('latin1', 0, 4), 'RIFF');
  assert.equal(view.getUint16(22, true), 2);
  assert.equal(view.getUint16(34, true), 16);
  const size = view.getUint32(40, true);
  return {rate: view.getUint32(24, true),
          samples: new Int16Array(bytes.buffer.slice(bytes.byteOffset + 44,
                                                     bytes.byteOffset + 44 + size))};
}

// The report lines of ksound-play's output: "[  t s] ..." and their zones.
function ReportLines(text) {
  return text.split('\n').filter((line) => /^\[\s*\d+\.\d\d s\] |^  zone /.test(line));
}

describe('the studio page', {timeout: 600000}, () => {
  let server;
  let browser;
  const consoleErrors = [];

  before(async () => {
    for (const needed of [path.join(engine, 'ksound_studio.js'), path.join(demo, 'demo.scene'),
                          player])
      assert.ok(fs.existsSync(needed), `${needed} is missing: build the wasm and release presets`);
    server = await StartServer();
    browser = await LaunchChromium();
  });
  after(async () => {
    if (browser) await browser.close();
    if (server) server.child.kill();
  });

  async function OpenPage() {
    const page = await OpenStudio(browser, server.url, consoleErrors);
    assert.equal(await page.isHidden('#errors'), true, await page.textContent('#errors'));
    return page;
  }

  const Advance = (page, seconds) =>
    page.evaluate((s) => window.ksoundStudio.advance(s), seconds);
  const State = (page) => page.evaluate(() => window.ksoundStudio.state());

  // Drags the listener from one game point to another in steps, with a
  // frame of virtual time between mouse moves.
  async function Drag(page, from, to, steps) {
    const start = await page.evaluate(([x, y]) => window.ksoundStudio.screenPoint(x, y), from);
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    for (let i = 1; i <= steps; i++) {
      const x = from[0] + (to[0] - from[0]) * i / steps;
      const y = from[1] + (to[1] - from[1]) * i / steps;
      const at = await page.evaluate(([gx, gy]) => window.ksoundStudio.screenPoint(gx, gy), [x, y]);
      await page.mouse.move(at.x, at.y);
      await Advance(page, 1 / 60);
    }
    await page.mouse.up();
  }

  test('a mouse walk of the demo is heard and reported as ksound-play renders its scene',
    async () => {
      const page = await OpenPage();
      await Advance(page, 2);
      assert.deepEqual((({state, track, zone}) => ({state, track, zone}))(await State(page)),
                       {state: 'Playing', track: 'calm.mp3', zone: 1});
      await page.evaluate(() => window.ksoundStudio.playEffect('chime.wav', -4000, -300));
      await Drag(page, [0, 0], [1000, 0], 40);
      await Advance(page, 2.5);
      let state = await State(page);
      assert.equal(state.track, 'tense.mp3');
      assert.equal(state.zone, 2);
      assert.ok(Math.abs(state.listener.x - 1000) <= 30, JSON.stringify(state.listener));
      await page.evaluate(async () => {
        await window.ksoundStudio.setMusicVolume(7000);
        await window.ksoundStudio.playEffect('bell.wav');
      });
      await Advance(page, 0.5);
      await page.evaluate(() => window.ksoundStudio.setMinimised(true));
      await Advance(page, 0.5);
      state = await State(page);
      assert.equal(state.masterVolume, 0);
      await page.evaluate(() => window.ksoundStudio.setMinimised(false));
      await Drag(page, [state.listener.x, state.listener.y], [-300, 200], 20);
      await Advance(page, 2);
      state = await State(page);
      assert.equal(state.track, 'calm.mp3');
      assert.equal(state.masterVolume, 7000);

      const sceneText = await page.evaluate(() => window.ksoundStudio.scene());
      const reports = await page.evaluate(() => window.ksoundStudio.reports());
      const recording = Buffer.from(await page.evaluate(async () =>
        Array.from(new Uint8Array(await window.ksoundStudio.recording()))));
      assert.match(sceneText, /^music-volume [\d.]+ 7000$/m);
      assert.match(sceneText, /^minimise [\d.]+$/m);
      assert.match(sceneText, /^effect [\d.]+ chime\.wav pan -4000 volume -300$/m);

      const native = RenderNatively(sceneText);
      assert.equal(native.code, 0, native.err);
      const heard = ReadWav(recording);
      const rendered = ReadWav(native.wav);
      assert.equal(heard.rate, rendered.rate);
      assert.equal(heard.rate, 48000, 'the page mixes at ksound-play --out\'s rate');
      assert.equal(heard.samples.length, rendered.samples.length);
      let worst = 0;
      let loud = 0;
      for (let i = 0; i < heard.samples.length; i++) {
        worst = Math.max(worst, Math.abs(heard.samples[i] - rendered.samples[i]));
        loud = Math.max(loud, Math.abs(heard.samples[i]));
      }
      assert.ok(loud > 3000, 'the recording holds music');
      assert.ok(worst <= 1, `the page's mix differs from ksound-play's by ${worst}`);
      assert.deepEqual(ReportLines(reports), ReportLines(native.out));
      assert.ok(ReportLines(reports).some((line) => line.includes('MusicFile -> tense.mp3')));
      await page.close();
    });

  test('a scene with errors shows the messages ksound-play gives', async () => {
    const page = await OpenPage();
    const bad = 'curve 1 0:0 60:10000\ntrack 1 calm.mp3 fade-in 1 fade-out 9\n' +
                'zone area 0 at 0 0 radius 0 weight 1 tracks 1\neffect 1 missing.wav\n';
    const result = await page.evaluate((text) => window.ksoundStudio.load(text, {}, 'bad.scene'),
                                       bad);
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'ksound-studio-bad-'));
    try {
      fs.writeFileSync(path.join(folder, 'bad.scene'), bad);
      const native = spawnSync(player, ['--scene', 'bad.scene', '--out', 'x.wav'], {cwd: folder});
      assert.equal(native.status, 2);
      // The tool puts its name before each message.
      const nativeLines = String(native.stderr).split('\n')
          .filter((line) => line.startsWith('ksound-play: bad.scene:'))
          .map((line) => line.slice('ksound-play: '.length).trim());
      assert.ok(nativeLines.length >= 2, String(native.stderr));
      assert.deepEqual(result.errors, nativeLines);
      const shown = await page.textContent('#errors');
      for (const line of nativeLines) assert.ok(shown.includes(line), line);
      assert.equal(await page.isDisabled('#play'), true);
    } finally {
      fs.rmSync(folder, {recursive: true, force: true});
    }
    await page.close();
  });

  test('the map shows every zone at 1280x720', async () => {
    const page = await OpenPage();
    await Advance(page, 0.1);
    assert.equal(await page.locator('#areas button').count(), 1);
    const shot = (await page.locator('#map').screenshot()).toString('base64');
    // Each zone's own colour (its outline and its label's frame) in the
    // picture, read back by the browser from the PNG.
    const counts = await page.evaluate(async (png) => {
      const image = new Image();
      image.src = `data:image/png;base64,${png}`;
      await image.decode();
      const canvas = new OffscreenCanvas(image.width, image.height);
      const g = canvas.getContext('2d');
      g.drawImage(image, 0, 0);
      const pixels = g.getImageData(0, 0, image.width, image.height).data;
      const wanted = ['#4e79a7', '#e15759'].map((c) => parseInt(c.slice(1), 16));
      const counts = wanted.map(() => 0);
      for (let i = 0; i < pixels.length; i += 4) {
        const rgb = (pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2];
        wanted.forEach((colour, n) => { if (colour === rgb) counts[n]++; });
      }
      return counts;
    }, shot);
    for (const [zone, count] of counts.entries())
      assert.ok(count >= 20, `zone ${zone + 1}: ${count} pixels of its colour`);
    await page.close();
  });

  test('what a designer watches is in view at 1280x720 without scrolling', async () => {
    const page = await OpenPage();
    await Advance(page, 2);
    const seen = await page.evaluate(() => {
      const watched = ['#map', '#timeline', '#state', '#track', '#zone', '#fade', '#master',
                       '#level-0', '#level-1', '#music-volume', '#minimised', '#effects .effect',
                       '#reports'];
      // Each box as far as it is seen: cut by every scrolling ancestor.
      const Seen = (element) => {
        let {left, top, right, bottom} = element.getBoundingClientRect();
        for (let up = element.parentElement; up; up = up.parentElement) {
          if (getComputedStyle(up).overflowY === 'visible') continue;
          const clip = up.getBoundingClientRect();
          left = Math.max(left, clip.left);
          top = Math.max(top, clip.top);
          right = Math.min(right, clip.right);
          bottom = Math.min(bottom, clip.bottom);
        }
        const whole = element.getBoundingClientRect();
        return {left, top, right, bottom, cut: left > whole.left || top > whole.top ||
                right < whole.right || bottom < whole.bottom};
      };
      const boxes = [];
      for (const selector of watched) {
        const found = document.querySelectorAll(selector);
        if (found.length === 0) boxes.push({selector, missing: true});
        for (const element of found) boxes.push({selector, ...Seen(element)});
      }
      const aside = document.querySelector('aside');
      return {boxes, effects: document.querySelectorAll('#effects .effect').length,
              page: {width: document.documentElement.scrollWidth,
                     height: document.documentElement.scrollHeight},
              aside: {scroll: aside.scrollHeight, client: aside.clientHeight}};
    });
    assert.ok(seen.effects >= 2, `${seen.effects} effect rows`);
    for (const box of seen.boxes) {
      const where = JSON.stringify(box);
      assert.ok(!box.missing, where);
      assert.ok(box.right > box.left && box.bottom > box.top, `empty: ${where}`);
      assert.ok(!box.cut, `scrolled out of sight: ${where}`);
      assert.ok(box.left >= 0 && box.top >= 0 && box.right <= 1280 && box.bottom <= 720,
                `outside 1280x720: ${where}`);
    }
    assert.deepEqual(seen.page, {width: 1280, height: 720});
    assert.ok(seen.aside.scroll <= seen.aside.client, JSON.stringify(seen.aside));
    await page.close();
  });

  test('the keyboard alone plays the demo and walks into the tower', async () => {
    const page = await OpenPage();
    // Tab to Play and start it, then Tab on to the map.
    for (let i = 0; i < 10 && await page.evaluate(() => document.activeElement.id) !== 'play'; i++)
      await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    for (let i = 0; i < 20 && await page.evaluate(() => document.activeElement.id) !== 'map'; i++)
      await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'map');
    // One step at a time, each seen by the engine before the next.
    for (let i = 0; i < 100 && (await State(page)).listener.x < 1000; i++) {
      const x = (await State(page)).listener.x;
      await page.keyboard.press('ArrowRight');
      await page.waitForFunction((before) => window.ksoundStudio.state().listener.x > before, x,
                                 {timeout: 5000});
    }
    const walked = await State(page);
    assert.ok(walked.listener.x >= 1000 && walked.listener.x < 1100, JSON.stringify(walked));
    // Live: the worklet's pulling moves the frames on.
    await page.waitForFunction(() => window.ksoundStudio.state().track === 'tense.mp3',
                               null, {timeout: 20000});
    assert.ok((await State(page)).time > walked.time);
    await page.focus('#play');
    await page.keyboard.press('Enter');
    assert.equal(await page.textContent('#play'), '▶ Play');
    await page.close();
  });

  test('no console errors on any page', () => {
    assert.deepEqual(consoleErrors, []);
  });
});
