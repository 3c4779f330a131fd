// The map of one area on a canvas, drawn as the scene picture draws it: each
// zone as the controller reports it (an area-wide zone tints the whole map,
// any other is an ellipse reaching R/2 along x and R along y), labelled
// "zone N · weight W · playlist", the listener's walk, and the listener as a
// handle to drag. Game units, y upwards. Wheel or +/- zoom, dragging the
// background pans, arrow keys move the listener (Shift: ten times as far).
import {SharpContext} from './canvas.js';

export const kZoneColours = ['#4e79a7', '#e15759', '#76b7b2', '#b07aa1',
                             '#edc948', '#9c755f', '#f28e2b', '#59a14f'];

export function ZoneColour(index) { return kZoneColours[index % kZoneColours.length]; }

export function ZoneLabel(zone, index) {
  const playlist = zone.playlist.length > 0 ? zone.playlist.join(', ') : 'no tracks';
  return `zone ${index + 1} · weight ${zone.weight} · ${playlist}`;
}

export class AreaMap {
  // onMove(x, y, area): the listener was put somewhere by the user.
  constructor(canvas, onMove) {
    this.canvas = canvas;
    this.onMove = onMove;
    this.zones = [];
    this.area = 1;
    this.listener = {area: 0, x: 0, y: 0};
    this.walks = new Map();  // area -> [[x, y, seconds], ...]
    this.view = {x: 0, y: 0, unitsPerPixel: 1};
    this.drag = null;
    this.Listen();
  }

  SetZones(zones, area) {
    this.zones = zones;
    this.walks = new Map();
    this.area = area;
    this.Fit();
  }

  Areas() {
    const areas = new Set(this.zones.map((zone) => zone.area));
    if (this.listener.area !== 0) areas.add(this.listener.area);
    return [...areas].sort((a, b) => a - b);
  }

  ShowArea(area) {
    this.area = area;
    this.Fit();
  }

  // The listener where the last frame had it; its walk grows with it.
  SetListener(place, seconds) {
    this.listener = place;
    if (place.area === 0) return;
    if (!this.walks.has(place.area)) this.walks.set(place.area, []);
    const walk = this.walks.get(place.area);
    const last = walk.at(-1);
    if (!last || last[0] !== place.x || last[1] !== place.y) walk.push([place.x, place.y, seconds]);
  }

  // Zoom and pan that show every zone of the area and the listener.
  Fit() {
    let [minX, minY, maxX, maxY] = [Infinity, Infinity, -Infinity, -Infinity];
    const take = (x, y) => {
      minX = Math.min(minX, x); maxX = Math.max(maxX, x);
      minY = Math.min(minY, y); maxY = Math.max(maxY, y);
    };
    for (const zone of this.zones) {
      if (zone.area !== this.area) continue;
      take(zone.x, zone.y);
      if (zone.radius > 0) {
        take(zone.x - zone.radius / 2, zone.y - zone.radius);
        take(zone.x + zone.radius / 2, zone.y + zone.radius);
      }
    }
    if (this.listener.area === this.area) take(this.listener.x, this.listener.y);
    if (!Number.isFinite(minX)) [minX, minY, maxX, maxY] = [-1000, -1000, 1000, 1000];
    const span = Math.max(maxX - minX, maxY - minY, 200);
    const {width, height} = this.Size();
    this.view.x = (minX + maxX) / 2;
    this.view.y = (minY + maxY) / 2;
    this.view.unitsPerPixel = span * 1.25 / Math.max(1, Math.min(width, height - 40));
  }

  Zoom(factor, atX, atY) {
    const before = this.ToGame(atX, atY);
    this.view.unitsPerPixel = Math.min(1e6, Math.max(1e-3, this.view.unitsPerPixel * factor));
    const after = this.ToGame(atX, atY);
    this.view.x += before.x - after.x;
    this.view.y += before.y - after.y;
  }

  Size() {
    return {width: this.canvas.clientWidth, height: this.canvas.clientHeight};
  }

  ToScreen(x, y) {
    const {width, height} = this.Size();
    return {x: width / 2 + (x - this.view.x) / this.view.unitsPerPixel,
            y: height / 2 - (y - this.view.y) / this.view.unitsPerPixel};
  }

  ToGame(sx, sy) {
    const {width, height} = this.Size();
    return {x: this.view.x + (sx - width / 2) * this.view.unitsPerPixel,
            y: this.view.y - (sy - height / 2) * this.view.unitsPerPixel};
  }

  // A step of the arrow keys: about 1/50 of the view, in whole units.
  KeyStep() {
    return Math.max(1, Math.round(this.view.unitsPerPixel * this.Size().width / 50));
  }

  Listen() {
    const canvas = this.canvas;
    const at = (event) => {
      const box = canvas.getBoundingClientRect();
      return {x: event.clientX - box.left, y: event.clientY - box.top};
    };
    canvas.addEventListener('pointerdown', (event) => {
      canvas.focus();
      const point = at(event);
      const handle = this.listener.area === this.area
          ? this.ToScreen(this.listener.x, this.listener.y) : null;
      const onHandle = handle && Math.hypot(point.x - handle.x, point.y - handle.y) <= 14;
      this.drag = {kind: onHandle || event.shiftKey ? 'listener' : 'pan', last: point,
                   start: point, moved: false};
      canvas.setPointerCapture(event.pointerId);
      if (this.drag.kind === 'listener') this.MoveListenerTo(point);
    });
    canvas.addEventListener('pointermove', (event) => {
      if (!this.drag) return;
      const point = at(event);
      if (Math.hypot(point.x - this.drag.start.x, point.y - this.drag.start.y) > 3)
        this.drag.moved = true;
      if (this.drag.kind === 'listener') {
        this.MoveListenerTo(point);
      } else {
        this.view.x -= (point.x - this.drag.last.x) * this.view.unitsPerPixel;
        this.view.y += (point.y - this.drag.last.y) * this.view.unitsPerPixel;
      }
      this.drag.last = point;
    });
    const end = (event) => {
      // A click on the map (no drag) puts the listener there.
      if (this.drag && this.drag.kind === 'pan' && !this.drag.moved) this.MoveListenerTo(at(event));
      this.drag = null;
    };
    canvas.addEventListener('pointerup', end);
    canvas.addEventListener('pointercancel', () => { this.drag = null; });
    canvas.addEventListener('wheel', (event) => {
      event.preventDefault();
      const point = at(event);
      this.Zoom(event.deltaY > 0 ? 1.15 : 1 / 1.15, point.x, point.y);
    }, {passive: false});
    canvas.addEventListener('keydown', (event) => {
      const step = this.KeyStep() * (event.shiftKey ? 10 : 1);
      const moves = {ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, step],
                     ArrowDown: [0, -step]};
      const {width, height} = this.Size();
      if (moves[event.key]) {
        const from = this.listener.area === this.area ? this.listener : {x: this.view.x,
                                                                         y: this.view.y};
        this.onMove(from.x + moves[event.key][0], from.y + moves[event.key][1], this.area);
      } else if (event.key === '+' || event.key === '=') {
        this.Zoom(1 / 1.25, width / 2, height / 2);
      } else if (event.key === '-') {
        this.Zoom(1.25, width / 2, height / 2);
      } else if (event.key === '0') {
        this.Fit();
      } else {
        return;
      }
      event.preventDefault();
    });
  }

  MoveListenerTo(point) {
    const place = this.ToGame(point.x, point.y);
    this.onMove(Math.round(place.x), Math.round(place.y), this.area);
  }

  Draw() {
    const canvas = this.canvas;
    const {width, height} = this.Size();
    const g = SharpContext(canvas, width, height);
    g.fillStyle = '#fbfbfb';
    g.fillRect(0, 0, width, height);
    this.DrawGrid(g, width, height);
    const zones = this.zones.map((zone, index) => ({zone, index}))
        .filter(({zone}) => zone.area === this.area);
    for (const {zone, index} of zones) {
      g.fillStyle = ZoneColour(index);
      g.strokeStyle = ZoneColour(index);
      if (zone.radius === 0) {
        g.globalAlpha = 0.08;
        g.fillRect(0, 0, width, height);
        g.globalAlpha = 1;
        continue;
      }
      const centre = this.ToScreen(zone.x, zone.y);
      g.beginPath();
      g.ellipse(centre.x, centre.y, zone.radius / 2 / this.view.unitsPerPixel,
                zone.radius / this.view.unitsPerPixel, 0, 0, 2 * Math.PI);
      g.globalAlpha = 0.16;
      g.fill();
      g.globalAlpha = 1;
      g.lineWidth = 1.5;
      g.stroke();
    }
    this.DrawLabels(g, zones, width);
    this.DrawWalk(g);
    this.DrawListener(g);
    g.fillStyle = '#222';
    g.font = 'bold 13px system-ui, sans-serif';
    g.fillText(`area ${this.area}`, 10, 18);
    g.font = '11px system-ui, sans-serif';
    g.fillStyle = '#555';
    g.fillText('game units · drag the listener, click to put it, arrows move it, wheel zooms',
               10, height - 8);
  }

  DrawGrid(g, width, height) {
    const target = 80 * this.view.unitsPerPixel;
    const power = 10 ** Math.floor(Math.log10(target));
    const step = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= target);
    const topLeft = this.ToGame(0, 0);
    const bottomRight = this.ToGame(width, height);
    g.strokeStyle = '#e3e3e3';
    g.fillStyle = '#777';
    g.font = '10px system-ui, sans-serif';
    g.lineWidth = 1;
    for (let x = Math.ceil(topLeft.x / step) * step; x <= bottomRight.x; x += step) {
      const sx = Math.round(this.ToScreen(x, 0).x) + 0.5;
      g.beginPath(); g.moveTo(sx, 0); g.lineTo(sx, height); g.stroke();
      g.fillText(String(Math.round(x)), sx + 2, height - 22);
    }
    for (let y = Math.ceil(bottomRight.y / step) * step; y <= topLeft.y; y += step) {
      const sy = Math.round(this.ToScreen(0, y).y) + 0.5;
      g.beginPath(); g.moveTo(0, sy); g.lineTo(width, sy); g.stroke();
      g.fillText(String(Math.round(y)), 2, sy - 2);
    }
  }

  // Labels over their zones, each moved down until it covers no other.
  DrawLabels(g, zones, width) {
    g.font = '12px system-ui, sans-serif';
    const placed = [];
    let wideRow = 0;
    for (const {zone, index} of zones) {
      const text = ZoneLabel(zone, index);
      const w = g.measureText(text).width + 8;
      let x;
      let y;
      if (zone.radius === 0) {
        x = width - w - 10;
        y = 12 + 18 * wideRow++;
      } else {
        const centre = this.ToScreen(zone.x, zone.y);
        x = centre.x - w / 2;
        y = centre.y - zone.radius / this.view.unitsPerPixel - 20;
      }
      while (placed.some((box) => x < box.x + box.w && box.x < x + w && y < box.y + 16 &&
                                  box.y < y + 16))
        y += 18;
      placed.push({x, y, w});
      g.fillStyle = 'rgba(255,255,255,0.85)';
      g.fillRect(x, y, w, 16);
      g.strokeStyle = ZoneColour(index);
      g.strokeRect(x + 0.5, y + 0.5, w - 1, 15);
      g.fillStyle = '#222';
      g.fillText(text, x + 4, y + 12);
    }
  }

  DrawWalk(g) {
    const walk = this.walks.get(this.area) || [];
    if (walk.length === 0) return;
    g.strokeStyle = '#222';
    g.lineWidth = 1.5;
    g.setLineDash([5, 3]);
    g.beginPath();
    walk.forEach(([x, y], i) => {
      const p = this.ToScreen(x, y);
      if (i === 0) g.moveTo(p.x, p.y); else g.lineTo(p.x, p.y);
    });
    g.stroke();
    g.setLineDash([]);
    // Time marks every five seconds of the walk.
    g.fillStyle = '#222';
    g.font = '10px system-ui, sans-serif';
    let nextMark = 0;
    for (const [x, y, seconds] of walk) {
      if (seconds < nextMark) continue;
      const p = this.ToScreen(x, y);
      g.beginPath(); g.arc(p.x, p.y, 2.5, 0, 2 * Math.PI); g.fill();
      g.fillText(`${Math.round(seconds)} s`, p.x + 4, p.y - 4);
      nextMark = Math.floor(seconds / 5) * 5 + 5;
    }
  }

  DrawListener(g) {
    if (this.listener.area !== this.area) return;
    const p = this.ToScreen(this.listener.x, this.listener.y);
    g.fillStyle = '#ffffff';
    g.strokeStyle = '#d62728';
    g.lineWidth = 3;
    g.beginPath(); g.arc(p.x, p.y, 9, 0, 2 * Math.PI); g.fill(); g.stroke();
    g.fillStyle = '#d62728';
    g.beginPath(); g.arc(p.x, p.y, 3, 0, 2 * Math.PI); g.fill();
    g.fillStyle = '#222';
    g.font = '11px system-ui, sans-serif';
    g.fillText(`listener (${this.listener.x}, ${this.listener.y})`, p.x + 13, p.y + 4);
  }
}
