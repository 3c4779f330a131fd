// Draws the README's picture of the studio: the demo scene walked into the
// tower, with a chime and the window minimised on the way, at 1280x720.
// node web/screenshot.mjs OUT.png (scripts/render-studio-screenshot.sh).
import {LaunchChromium, OpenStudio, StartServer} from './browser.mjs';

const out = process.argv[2];
if (!out) {
  console.error('usage: node web/screenshot.mjs OUT.png');
  process.exit(1);
}
const server = await StartServer();
const browser = await LaunchChromium();
const errors = [];
try {
  const page = await OpenStudio(browser, server.url, errors);
  await page.evaluate(async () => {
    const studio = window.ksoundStudio;
    await studio.advance(3);
    await studio.playEffect('chime.wav', -4000);
    for (let x = 0; x <= 1000; x += 25) {
      await studio.moveTo(x, Math.round(150 * Math.sin(x / 320)));
      await studio.advance(1 / 20);
    }
    await studio.advance(3);
    await studio.setMinimised(true);
    await studio.advance(0.5);
    await studio.setMinimised(false);
    await studio.playEffect('bell.wav', 4000);
    await studio.advance(4.5);
  });
  await page.screenshot({path: out});
  if (errors.length > 0) throw new Error(`the page reported: ${errors.join('; ')}`);
  console.log(`wrote ${out}`);
} finally {
  await browser.close();
  server.child.kill();
}
