// The studio's engine worker: the game's thread. It owns the library (the
// WebAssembly module), runs the game frames at 60 a second of mix, keeps the
// recording, and feeds the page's AudioWorklet through a ring of shared
// memory that the worklet drains as it plays: the worklet's pulling paces the
// frames, so that what is heard is what is recorded.
/* global KsoundStudio */
'use strict';
importScripts('ksound_studio.js');

const kSceneFolder = '/scene';
const kLiveAhead = 2400;  // frames mixed ahead of the worklet (50 ms at 48 kHz)

let studio = null;     // the module
let api = null;        // its calls
let recording = [];    // Int16Array per frame, since load
let recordedFrames = 0;
let live = null;       // {ring, header} while Play runs
let liveTimer = 0;

function Bind(module) {
  const text = (name, args) => module.UTF8ToString(module.ccall(name, 'number', args.map(
      (value) => (typeof value === 'string' ? 'string' : 'number')), args));
  return {
    sceneFiles: (sceneText) => text('studio_scene_files', [sceneText]),
    load: (name, files) => text('studio_load', [name, files.join('\n')]),
    close: () => module._studio_close(),
    moveTo: (area, x, y) => module._studio_move_to(area, x, y),
    playEffect: (file, pan, volume) => text('studio_play_effect', [file, pan, volume]),
    setMinimised: (minimised) => module._studio_set_minimised(minimised ? 1 : 0),
    setMusicVolume: (volume) => module._studio_set_music_volume(volume),
    frame: () => module._studio_frame(),
    pcm: () => module._studio_pcm(),
    rate: () => module._studio_rate(),
    state: () => JSON.parse(text('studio_state', [])),
    zones: () => JSON.parse(text('studio_zones', [])),
    reports: () => text('studio_reports', []),
    libraryLines: () => text('studio_library_lines', []),
    scene: () => text('studio_scene', []),
  };
}

// The RMS of each channel of one frame's mix in dBFS (a full-scale square
// wave is 0), as the plot measures it; -Infinity for silence.
function Levels(samples) {
  const sums = [0, 0];
  for (let i = 0; i < samples.length; i += 2) {
    sums[0] += samples[i] * samples[i];
    sums[1] += samples[i + 1] * samples[i + 1];
  }
  const count = Math.max(1, samples.length / 2);
  return sums.map((sum) => 20 * Math.log10(Math.sqrt(sum / count) / 32768));
}

// One game frame: what the page sees of it goes back in the reply.
function RunFrame() {
  const count = api.frame();
  const start = api.pcm() / 2;
  const samples = studio.HEAP16.slice(start, start + 2 * count);
  recording.push(samples);
  recordedFrames += count;
  const state = api.state();
  state.levels = Levels(samples);
  return {state, samples};
}

// The controller reports its zones from the first frame on.
let zonesSent = false;

function Update(frames) {
  const update = {frames, reports: api.reports(), libraryLines: api.libraryLines()};
  if (!zonesSent && frames.length > 0) {
    update.zones = api.zones();
    zonesSent = update.zones.length > 0;
  }
  return update;
}

function WriteFile(path, bytes) {
  const folders = path.split('/').slice(0, -1);
  let at = '';
  for (const folder of folders) {
    at += (at === '' && folder === '' ? '' : '/') + folder;
    if (at !== '' && !studio.FS.analyzePath(at).exists) studio.FS.mkdir(at);
  }
  studio.FS.writeFile(path, bytes);
}

function RemoveTree(path) {
  if (!studio.FS.analyzePath(path).exists) return;
  for (const name of studio.FS.readdir(path)) {
    if (name === '.' || name === '..') continue;
    const child = `${path}/${name}`;
    if (studio.FS.isDir(studio.FS.stat(child).mode)) RemoveTree(child);
    else studio.FS.unlink(child);
  }
  studio.FS.rmdir(path);
}

function Load({sceneName, sceneText, files}) {
  StopLive();
  api.close();
  studio.FS.chdir('/');
  RemoveTree(kSceneFolder);
  studio.FS.mkdir(kSceneFolder);
  for (const [name, bytes] of Object.entries(files))
    WriteFile(`${kSceneFolder}/${name}`, new Uint8Array(bytes));
  WriteFile(`${kSceneFolder}/${sceneName}`, new TextEncoder().encode(sceneText));
  studio.FS.chdir(kSceneFolder);
  recording = [];
  recordedFrames = 0;
  zonesSent = false;
  const errors = api.load(sceneName, Object.keys(files));
  if (errors !== '') return {errors: errors.trimEnd().split('\n')};
  return {errors: [], rate: api.rate(), zones: api.zones(), state: api.state(),
          reports: api.reports(), libraryLines: api.libraryLines()};
}

// The recording as a 16-bit stereo PCM WAV file.
function RecordingWav() {
  const rate = api.rate() || 48000;
  const dataBytes = recordedFrames * 4;
  const wav = new ArrayBuffer(44 + dataBytes);
  const view = new DataView(wav);
  const words = [[0, 'RIFF'], [8, 'WAVE'], [12, 'fmt '], [36, 'data']];
  for (const [at, word] of words)
    for (let i = 0; i < 4; i++) view.setUint8(at + i, word.charCodeAt(i));
  view.setUint32(4, 36 + dataBytes, true);
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 2, true);
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * 4, true);
  view.setUint16(32, 4, true);
  view.setUint16(34, 16, true);
  view.setUint32(40, dataBytes, true);
  const samples = new Int16Array(wav, 44);
  let at = 0;
  for (const chunk of recording) {
    samples.set(chunk, at);
    at += chunk.length;
  }
  return wav;
}

// Play: frames are mixed while the ring has room for them, a few times per
// frame time; the worklet reads the ring (header: [written, read] in frames).
function StartLive(ring) {
  StopLive();
  live = {ring: new Float32Array(ring.data), header: new Int32Array(ring.header)};
  liveTimer = setInterval(FillRing, 4);
}

function StopLive() {
  if (liveTimer) clearInterval(liveTimer);
  liveTimer = 0;
  live = null;
}

function FillRing() {
  if (live === null) return;
  const updates = [];
  for (;;) {
    const written = Atomics.load(live.header, 0);
    const read = Atomics.load(live.header, 1);
    if (written - read >= kLiveAhead) break;
    // The ring holds several frames more than kLiveAhead: one always fits.
    const {state, samples} = RunFrame();
    if (samples.length === 0) {
      // No mix came (the output closed): nothing more to play.
      StopLive();
      postMessage({kind: 'frames', ...Update([state]), stopped: 'the library gave no mix'});
      return;
    }
    for (let i = 0; i < samples.length; i++)
      live.ring[(2 * written + i) % live.ring.length] = samples[i] / 32768;
    Atomics.store(live.header, 0, written + samples.length / 2);
    updates.push(state);
  }
  if (updates.length > 0) postMessage({kind: 'frames', ...Update(updates)});
}

const kCalls = {
  sceneFiles: ({sceneText}) => api.sceneFiles(sceneText),
  load: Load,
  moveTo: ({area, x, y}) => api.moveTo(area, x, y),
  playEffect: ({file, pan, volume}) => api.playEffect(file, pan, volume),
  setMinimised: ({minimised}) => api.setMinimised(minimised),
  setMusicVolume: ({volume}) => api.setMusicVolume(volume),
  advance: ({frames}) => {
    StopLive();
    const states = [];
    for (let i = 0; i < frames; i++) states.push(RunFrame().state);
    return Update(states);
  },
  play: ({ring}) => StartLive(ring),
  stop: () => StopLive(),
  recording: () => RecordingWav(),
  scene: () => api.scene(),
};

const ready = KsoundStudio({
  locateFile: (name) => name,
  // The script the library's threads load: this worker is not it.
  mainScriptUrlOrBlob: 'ksound_studio.js',
  print: (line) => postMessage({kind: 'print', line}),
  printErr: (line) => postMessage({kind: 'print', line}),
}).then((module) => {
  studio = module;
  api = Bind(module);
});

onmessage = async ({data}) => {
  await ready;
  let reply;
  try {
    reply = {kind: 'reply', id: data.id, value: kCalls[data.call](data)};
  } catch (error) {
    reply = {kind: 'reply', id: data.id, error: String(error && error.stack || error)};
  }
  postMessage(reply, reply.value instanceof ArrayBuffer ? [reply.value] : []);
};
