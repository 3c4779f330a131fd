// A canvas drawn in CSS pixels but backed by the screen's own pixels, so
// that lines and text stay sharp on high-density displays.

// Sizes the canvas's backing store for width x height CSS pixels (only when
// it changed, which would clear it) and gives its context scaled to them.
export function SharpContext(canvas, width, height) {
  const scale = window.devicePixelRatio || 1;
  if (canvas.width !== Math.round(width * scale)) canvas.width = Math.round(width * scale);
  if (canvas.height !== Math.round(height * scale)) canvas.height = Math.round(height * scale);
  const g = canvas.getContext('2d');
  g.setTransform(scale, 0, 0, scale, 0, 0);
  return g;
}
