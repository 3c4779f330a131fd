// The studio page: the map, the panels and the controls over the engine
// worker (engine-worker.js, the library's glue), and window.ksoundStudio for
// tests and tools (README.md beside this file).
import {AreaMap, ZoneLabel} from './map.js';
import {kStateColours, Timeline} from './timeline.js';

const $ = (id) => document.getElementById(id);
const kRingFrames = 16384;

// The library's scale: every 100 below 10000 is one decibel quieter.
function ShowMusicVolume(volume) {
  $('music-volume').value = volume;
  $('music-volume-value').value = volume === 0 ? '0 (silent)' : `${volume} (${(volume - 10000) / 100} dB)`;
}

class Engine {
  constructor() {
    this.worker = new Worker('engine-worker.js');
    this.calls = new Map();
    this.nextId = 1;
    this.onFrames = () => {};
    this.worker.onmessage = ({data}) => {
      if (data.kind === 'frames') return this.onFrames(data);
      if (data.kind === 'print') return console.info(`[library] ${data.line}`);
      const call = this.calls.get(data.id);
      this.calls.delete(data.id);
      if (data.error !== undefined) call.reject(new Error(data.error)); else call.resolve(data.value);
    };
  }

  Call(call, args = {}, transfer = []) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.calls.set(id, {resolve, reject});
      this.worker.postMessage({id, call, ...args}, transfer);
    });
  }
}

class Studio {
  constructor() {
    this.engine = new Engine();
    this.engine.onFrames = (update) => {
      this.Take(update);
      if (update.stopped) {
        this.Stop();
        this.ShowErrors([update.stopped]);
      }
    };
    this.map = new AreaMap($('map'), (x, y, area) => this.MoveTo(x, y, area));
    this.timeline = new Timeline($('timeline'));
    this.current = null;   // the engine's state after the last frame
    this.loaded = null;    // {name, text, files}
    this.reports = '';
    this.audio = null;
    this.pendingEffects = [];
    this.Wire();
    requestAnimationFrame(() => this.Draw());
  }

  Wire() {
    $('play').addEventListener('click', () => (this.audio ? this.Stop() : this.Play()));
    $('restart').addEventListener('click', () => this.Reload());
    $('save').addEventListener('click', () => this.Save());
    $('open').addEventListener('change', (event) => this.Open(event.target.files));
    $('minimised').addEventListener('change', (event) => this.SetMinimised(event.target.checked));
    $('music-volume').addEventListener('input', (event) =>
      this.SetMusicVolume(Number(event.target.value)));
    const zoom = (factor) => {
      const {width, height} = this.map.Size();
      this.map.Zoom(factor, width / 2, height / 2);
    };
    $('zoom-in').addEventListener('click', () => zoom(1 / 1.25));
    $('zoom-out').addEventListener('click', () => zoom(1.25));
    $('zoom-fit').addEventListener('click', () => this.map.Fit());
  }

  async LoadServed() {
    const settings = await (await fetch('studio.json')).json();
    const name = settings.scene;
    const response = await fetch(`scene/${encodeURIComponent(name)}`);
    if (!response.ok) return this.ShowErrors([`${name}: cannot be read (${response.status})`]);
    const text = await response.text();
    const files = {};
    const names = (await this.engine.Call('sceneFiles', {sceneText: text})).split('\n');
    for (const file of new Set(names.filter((n) => n !== ''))) {
      const url = 'scene/' + file.split('/').map(encodeURIComponent).join('/');
      const got = await fetch(url).catch(() => null);
      if (got && got.ok) files[file] = await got.arrayBuffer();
    }
    return this.Load(text, files, name);
  }

  async Open(fileList) {
    const picked = [...fileList];
    const sceneFile = picked.find((f) => f.name.endsWith('.scene')) || picked[0];
    if (!sceneFile) return;
    const files = {};
    for (const file of picked)
      if (file !== sceneFile) files[file.name] = await file.arrayBuffer();
    await this.Load(await sceneFile.text(), files, sceneFile.name);
  }

  async Load(sceneText, files = {}, name = 'studio.scene') {
    await this.Stop();
    // Kept for Restart (the worker gets copies).
    this.loaded = {name, text: sceneText, files};
    const result = await this.engine.Call('load', {sceneName: name, sceneText, files});
    this.timeline.Clear();
    this.reports = '';
    this.pendingEffects = [];
    $('reports').textContent = '';
    $('scene-name').textContent = name;
    const ready = result.errors.length === 0;
    for (const id of ['play', 'restart', 'save']) $(id).disabled = !ready && id !== 'restart';
    if (!ready) {
      this.current = null;
      this.map.SetZones([], 1);
      this.ShowErrors(result.errors);
      return {errors: result.errors};
    }
    this.ShowErrors([]);
    if (result.rate !== 48000) this.ShowErrors([`the library mixes at ${result.rate} Hz, not 48000`]);
    this.rate = result.rate;
    this.current = {...result.state, levels: [-Infinity, -Infinity]};
    const first = result.zones.length > 0 ? result.zones[0].area : 1;
    const area = result.state.listener.area || first;
    this.map.listener = result.state.listener;
    this.map.SetZones(result.zones, area);
    this.ShowAreas();
    this.ShowEffects(sceneText);
    this.AddReports(result.reports, result.libraryLines);
    ShowMusicVolume(result.state.musicVolume);
    $('minimised').checked = false;
    this.ShowState();
    return {errors: []};
  }

  Reload() {
    if (this.loaded) return this.Load(this.loaded.text, this.loaded.files, this.loaded.name);
  }

  ShowErrors(lines) {
    const box = $('errors');
    box.hidden = lines.length === 0;
    box.textContent = lines.join('\n');
  }

  ShowAreas() {
    const nav = $('areas');
    nav.replaceChildren();
    for (const area of this.map.Areas()) {
      const button = document.createElement('button');
      button.textContent = `area ${area}`;
      button.setAttribute('aria-pressed', String(area === this.map.area));
      button.addEventListener('click', () => {
        this.map.ShowArea(area);
        this.ShowAreas();
      });
      nav.append(button);
    }
  }

  // A button for each of the scene's effect lines, with its pan and volume.
  ShowEffects(sceneText) {
    const box = $('effects');
    box.replaceChildren();
    const seen = new Set();
    for (const line of sceneText.split('\n')) {
      const words = line.replace(/#.*/, '').match(/"[^"]*"|\S+/g) || [];
      if (words[0] !== 'effect' || words.length < 3) continue;
      const file = words[2].replace(/^"|"$/g, '');
      const option = (key) => {
        const at = words.indexOf(key, 3);
        return at > 0 ? Number(words[at + 1]) : 0;
      };
      const key = `${file}|${option('pan')}|${option('volume')}`;
      if (seen.has(key)) continue;
      seen.add(key);
      const row = document.createElement('div');
      row.className = 'effect';
      const button = document.createElement('button');
      button.textContent = `♪ ${file}`;
      const pan = Object.assign(document.createElement('input'),
                                {type: 'number', min: -10000, max: 10000, step: 500,
                                 value: option('pan'), title: 'pan'});
      const volume = Object.assign(document.createElement('input'),
                                   {type: 'number', min: -10000, max: 0, step: 100,
                                    value: option('volume'), title: 'volume, 1/100 dB'});
      button.addEventListener('click', () =>
        this.PlayEffect(file, Number(pan.value), Number(volume.value))
            .catch((error) => this.ShowErrors([error.message])));
      row.append(button, pan, volume);
      box.append(row);
    }
    if (!box.firstChild) box.textContent = 'the scene plays no effects';
  }

  AddReports(reports, libraryLines) {
    if (reports) {
      this.reports += reports;
      const pre = $('reports');
      pre.textContent = this.reports.split('\n').slice(-200).join('\n');
      pre.scrollTop = pre.scrollHeight;
    }
    if (libraryLines) {
      const box = $('errors');
      box.hidden = false;
      box.textContent += (box.textContent ? '\n' : '') + `the library said: ${libraryLines.trimEnd()}`;
    }
  }

  Take(update) {
    if (update.frames.length === 0) return;
    if (update.zones) {
      this.map.SetZones(update.zones, this.map.area);
      this.ShowAreas();
    }
    for (const state of update.frames) {
      this.map.SetListener(state.listener, state.time);
      const due = this.pendingEffects.filter((e) => e.frame <= state.frame);
      for (const effect of due) this.timeline.AddEffect(state.time - 1 / 60, effect.name);
      this.pendingEffects = this.pendingEffects.filter((e) => e.frame > state.frame);
    }
    this.timeline.Add(update.frames);
    this.current = update.frames.at(-1);
    this.AddReports(update.reports, update.libraryLines);
  }

  Draw() {
    this.map.Draw();
    this.timeline.Draw();
    this.ShowState();
    requestAnimationFrame(() => this.Draw());
  }

  ShowState() {
    const s = this.current;
    if (!s) return;
    $('clock').textContent = `${s.time.toFixed(2)} s`;
    $('state').textContent = s.state || '–';
    $('state-swatch').style.background = kStateColours[s.state] || 'transparent';
    $('track').textContent = s.track || '(none)';
    const zoneText = (n) => (n > 0 && this.map.zones[n - 1] ? ZoneLabel(this.map.zones[n - 1], n - 1)
                                                              : 'none');
    $('zone').textContent = zoneText(s.zone);
    $('listener-zone').textContent = s.listener.area === 0 ? 'no position' : zoneText(s.listenerZone);
    for (const [id, value] of [['fade', s.fadeVolume], ['master', s.masterVolume]]) {
      $(id).value = value;
      $(`${id}-value`).value = value;
    }
    for (const channel of [0, 1]) {
      const db = s.levels ? s.levels[channel] : -Infinity;
      $(`level-${channel}`).value = Math.max(-90, db);
      $(`level-${channel}-value`).value = db > -90 ? db.toFixed(1) : '< -90';
    }
  }

  // --- what the game does, as the page and the automation ask ---

  Require() {
    if (!this.current) throw new Error('no scene is loaded');
  }

  async MoveTo(x, y, area) {
    this.Require();
    const where = area ?? (this.map.listener.area || this.map.area);
    for (const value of [x, y, where])
      if (!Number.isInteger(value) || Math.abs(value) > 2147483647)
        throw new Error(`moveTo: ${value} is not a whole number of game units`);
    this.map.listener = {area: where, x, y};
    if (where !== this.map.area) {
      this.map.ShowArea(where);
      this.ShowAreas();
    }
    return this.engine.Call('moveTo', {area: where, x, y});
  }

  async PlayEffect(file, pan = 0, volume = 0) {
    this.Require();
    const refusal = await this.engine.Call('playEffect', {file, pan, volume});
    if (refusal) throw new Error(refusal);
    this.pendingEffects.push({frame: this.current.frame + 1, name: file});
  }

  async SetMinimised(minimised) {
    this.Require();
    $('minimised').checked = Boolean(minimised);
    return this.engine.Call('setMinimised', {minimised: Boolean(minimised)});
  }

  async SetMusicVolume(volume) {
    this.Require();
    if (!Number.isInteger(volume) || volume < 0 || volume > 10000)
      throw new Error(`setMusicVolume: ${volume} is not a whole number from 0 to 10000`);
    ShowMusicVolume(volume);
    return this.engine.Call('setMusicVolume', {volume});
  }

  async Advance(seconds) {
    this.Require();
    if (!(seconds >= 0 && seconds <= 86400))
      throw new Error(`advance: ${seconds} is not a number of seconds from 0 to 86400`);
    await this.Stop();
    const update = await this.engine.Call('advance', {frames: Math.round(seconds * 60)});
    this.Take(update);
    return this.current;
  }

  // Play: Web Audio pulls the mix through the worklet from a ring the
  // engine fills; a user gesture has to start it.
  async Play() {
    this.Require();
    const context = new AudioContext({sampleRate: this.rate, latencyHint: 'interactive'});
    await context.audioWorklet.addModule('audio-worklet.js');
    const ring = {data: new SharedArrayBuffer(kRingFrames * 2 * 4),
                  header: new SharedArrayBuffer(8)};
    const node = new AudioWorkletNode(context, 'ksound-ring-player',
                                      {numberOfInputs: 0, outputChannelCount: [2],
                                       processorOptions: ring});
    node.connect(context.destination);
    await context.resume();
    this.audio = {context, node};
    $('play').textContent = '■ Stop';
    await this.engine.Call('play', {ring});
  }

  async Stop() {
    if (!this.audio) return;
    const {context} = this.audio;
    this.audio = null;
    $('play').textContent = '▶ Play';
    await this.engine.Call('stop');
    await context.close();
  }

  Recording() { return this.engine.Call('recording'); }

  async Scene() {
    const text = await this.engine.Call('scene');
    if (text.startsWith('error: ')) throw new Error(text.slice(7));
    return text;
  }

  async Save() {
    const base = (this.loaded ? this.loaded.name : 'studio').replace(/\.scene$/, '');
    const download = (blob, name) => {
      const link = Object.assign(document.createElement('a'),
                                 {href: URL.createObjectURL(blob), download: name});
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    };
    try {
      download(new Blob([await this.Recording()], {type: 'audio/wav'}), `${base}-take.wav`);
      download(new Blob([await this.Scene()], {type: 'text/plain'}), `${base}-take.scene`);
    } catch (error) {
      this.ShowErrors([error.message]);
    }
  }
}

const studio = new Studio();

window.ksoundStudio = {
  load: (sceneText, files = {}, name) => studio.Load(sceneText, files, name),
  moveTo: (x, y, area) => studio.MoveTo(x, y, area),
  playEffect: (file, pan = 0, volume = 0) => studio.PlayEffect(file, pan, volume),
  setMinimised: (minimised) => studio.SetMinimised(minimised),
  setMusicVolume: (volume) => studio.SetMusicVolume(volume),
  advance: (seconds) => studio.Advance(seconds),
  state: () => (studio.current ? {
    state: studio.current.state, track: studio.current.track, zone: studio.current.zone,
    fadeVolume: studio.current.fadeVolume, masterVolume: studio.current.masterVolume,
    time: studio.current.time, listener: {...studio.current.listener},
    listenerZone: studio.current.listenerZone, levels: [...studio.current.levels]} : null),
  recording: () => studio.Recording(),
  scene: () => studio.Scene(),
  reports: () => studio.reports,
  // Where the game point (x, y) of the area shown is on the page, in CSS
  // pixels from the viewport's corner (for driving the map with a mouse).
  screenPoint: (x, y) => {
    const box = $('map').getBoundingClientRect();
    const at = studio.map.ToScreen(x, y);
    return {x: box.left + at.x, y: box.top + at.y};
  },
  ready: null,
};
window.ksoundStudio.ready = studio.LoadServed().catch((error) => {
  studio.ShowErrors([`the scene could not be loaded: ${error.message}`]);
});
