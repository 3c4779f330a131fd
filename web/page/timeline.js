// The scrolling timeline under the map, with the rows of the scene picture:
// the controller's state (coloured bands), its track, the zone playing, the
// effects started and the spans minimised, the fade and master volumes
// (0 to 10000) and the level of each channel per frame (dBFS, -90 to 0).
import {SharpContext} from './canvas.js';
import {ZoneColour} from './map.js';

export const kStateColours = {Stop: '#d4d4d4', Starting: '#b8e0a8', Playing: '#5fb760',
                              Stoping: '#fdc086'};
const kFade = '#1f77b4';
const kMaster = '#ff7f0e';
const kChannels = ['#6a3d9a', '#1b9e77'];
const kSpan = 30;  // seconds shown
const kRows = [['state', 18], ['track', 18], ['zone', 18], ['effects', 18],
               ['volume', 48], ['level dBFS', 48]];

export class Timeline {
  constructor(canvas) {
    this.canvas = canvas;
    this.Clear();
  }

  Clear() {
    this.frames = [];   // the engine's state after each frame
    this.effects = [];  // {time, name}
  }

  Add(states) { this.frames.push(...states); }
  AddEffect(time, name) { this.effects.push({time, name}); }

  Draw() {
    const canvas = this.canvas;
    const width = canvas.clientWidth;
    const height = canvas.clientHeight;
    const g = SharpContext(canvas, width, height);
    g.fillStyle = '#ffffff';
    g.fillRect(0, 0, width, height);
    const left = 78;
    const right = width - 10;
    const now = this.frames.length > 0 ? this.frames.at(-1).time : 0;
    const start = Math.max(0, now - kSpan);
    const X = (t) => left + (right - left) * (t - start) / kSpan;
    const rows = {};
    let y = 4;
    g.font = '11px system-ui, sans-serif';
    for (const [name, h] of kRows) {
      rows[name] = {top: y, height: h};
      g.fillStyle = '#fafafa';
      g.fillRect(left, y, right - left, h);
      g.fillStyle = '#555';
      g.fillText(name, 6, h > 18 ? y + h / 2 + 4 : y + 13);
      y += h + 4;
    }
    const visible = this.frames.filter((frame) => frame.time >= start - 1 / 60);
    this.Bands(g, visible, X, rows.state, (f) => f.state, (v) => kStateColours[v] || '#f0f0f0');
    this.Bands(g, visible, X, rows.track, (f) => f.track,
               (v, f) => (v ? Tint(ZoneColour(Math.max(0, f.zone - 1))) : null));
    this.Bands(g, visible, X, rows.zone, (f) => (f.zone > 0 ? `zone ${f.zone}` : ''),
               (v, f) => (v ? ZoneColour(f.zone - 1) : null));
    this.Bands(g, visible, X, rows.effects, (f) => (f.minimised ? 'minimised' : ''),
               (v) => (v ? '#bdbdbd' : null));
    g.fillStyle = '#444';
    for (const effect of this.effects) {
      if (effect.time < start) continue;
      const x = X(effect.time);
      g.fillRect(x - 1, rows.effects.top, 2, rows.effects.height);
      g.fillText(effect.name, x + 3, rows.effects.top + 13);
    }
    const volume = (v, row) => row.top + row.height * (1 - v / 10000);
    this.Line(g, visible, X, (f) => volume(f.fadeVolume, rows.volume), kFade, []);
    this.Line(g, visible, X, (f) => volume(f.masterVolume, rows.volume), kMaster, [4, 3]);
    const level = (db, row) => row.top + row.height * Math.min(1, Math.max(0, -db / 90));
    for (const channel of [0, 1])
      this.Line(g, visible, X, (f) => level(f.levels[channel], rows['level dBFS']),
                kChannels[channel], []);
    // The scales of the two panels.
    g.fillStyle = '#777';
    g.font = '10px system-ui, sans-serif';
    for (const [row, top, bottom] of [[rows.volume, '10000', '0'],
                                      [rows['level dBFS'], '0', '-90']]) {
      g.fillText(top, left - 4 - g.measureText(top).width, row.top + 9);
      g.fillText(bottom, left - 4 - g.measureText(bottom).width, row.top + row.height);
    }
    g.font = '11px system-ui, sans-serif';
    // Time axis.
    g.fillStyle = '#555';
    g.strokeStyle = '#e3e3e3';
    for (let t = Math.ceil(start); t <= start + kSpan; t++) {
      if (t % 5 !== 0) continue;
      const x = X(t);
      g.beginPath(); g.moveTo(x, 4); g.lineTo(x, y - 4); g.stroke();
      g.fillText(`${t} s`, x - 8, y + 8);
    }
  }

  // Runs of equal value as bands, named where they have room.
  Bands(g, frames, X, row, value, colour) {
    let runStart = 0;
    for (let i = 1; i <= frames.length; i++) {
      if (i < frames.length && value(frames[i]) === value(frames[runStart])) continue;
      const v = value(frames[runStart]);
      const fill = colour(v, frames[runStart]);
      if (fill) {
        const x0 = X(frames[runStart].time);
        const x1 = X(frames[i - 1].time + 1 / 60);
        g.fillStyle = fill;
        g.fillRect(x0, row.top, Math.max(1, x1 - x0 - 1), row.height);
        const text = String(v);
        if (g.measureText(text).width + 6 < x1 - x0) {
          g.fillStyle = '#222';
          g.fillText(text, x0 + 3, row.top + 13);
        }
      }
      runStart = i;
    }
  }

  Line(g, frames, X, Y, colour, dash) {
    g.strokeStyle = colour;
    g.lineWidth = 1.5;
    g.setLineDash(dash);
    g.beginPath();
    frames.forEach((frame, i) => {
      const y = Y(frame);
      if (i === 0) g.moveTo(X(frame.time), y); else g.lineTo(X(frame.time), y);
    });
    g.stroke();
    g.setLineDash([]);
  }
}

// A light tint of a "#rrggbb" colour.
function Tint(colour) {
  const rgb = parseInt(colour.slice(1), 16);
  const mix = (shift) => Math.round(((rgb >> shift) & 255) * 0.35 + 255 * 0.65);
  return `rgb(${mix(16)}, ${mix(8)}, ${mix(0)})`;
}
