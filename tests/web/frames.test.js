// frames.test.js: the browser build draws the native program's frames: the
// scene's reference frame, and with ?seed the intro's frames on the canvas,
// against the native program's recording at the same seed. Then, in the same
// run, S (before anything changes the frames), F and Escape.
'use strict';

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const lib = require('./lib.js');

const SEED = 7;
// The first frames, the frames around the first cue (4.9 s: frame 98), and
// one past the blend's settling.
const FRAMES = [0, 1, 2, 97, 98, 99, 160];
const LAST = Math.max(...FRAMES);
// Where the presented picture lies in the 320x200 frame.
const PRESENT = { x: 10, y: 10, w: 296, h: 180 };
const TEXT_LINE_Y = 170;

describe('frames', () => {
  let server, chromium, page, messages, native, downloads;

  before(async () => {
    native = lib.recordNative(SEED, Math.ceil((LAST + 40) / 20));
    server = await lib.serve();
    chromium = await lib.launch();
    ({ page, messages } = await lib.openPage(chromium.browser, server.url, `mute&seed=${SEED}`,
                                             { width: 1366, height: 768 }));
    downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'silent-orbit-downloads-'));
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  });

  after(async () => {
    await lib.closeAll({ chromium, server, native });
    if (downloads)
      fs.rmSync(downloads, { recursive: true, force: true });
  });

  it('renders the scene reference frame of tests/golden', async () => {
    const pixels = await page.evaluate(() => {
      const p = Module._web_scene_frame(1999, 400) >> 2;
      return Array.from(Module.HEAPU32.subarray(p, p + 320 * 200));
    });
    const golden = lib.readPng(path.join(lib.ROOT, 'tests', 'golden', 'scene_frame.png')).rgb;
    const rgb = Buffer.alloc(pixels.length * 3);
    pixels.forEach((p, i) => { rgb[3 * i] = p >> 16 & 255; rgb[3 * i + 1] = p >> 8 & 255; rgb[3 * i + 2] = p & 255; });
    assert.equal(lib.firstDifference(golden, rgb), null);
  });

  it(`shows on the canvas the native recording's frames at seed ${SEED}`, async () => {
    await lib.captureFrames(page, FRAMES);
    await lib.clickToStart(page);
    for (const n of FRAMES) {
      const canvas = lib.rgbOf(await lib.capturedFrame(page, n));
      assert.equal(lib.firstDifference(native.frame(n), canvas), null, `frame ${n}`);
    }
  });

  it('enlarges the picture by the largest whole factor that fits, sharp and centred', async () => {
    // 1366 x 768: three times 320 x 200.
    const box = await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      const r = canvas.getBoundingClientRect();
      return { x: r.x, y: r.y, w: r.width, h: r.height, rendering: getComputedStyle(canvas).imageRendering };
    });
    assert.deepEqual(box, { x: 203, y: 84, w: 960, h: 600, rendering: 'pixelated' });
  });

  it('switches full screen on a double-click on the picture, and back', async () => {
    await page.mouse.click(683, 384, { clickCount: 2 });
    await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 10000 });
    await page.mouse.click(683, 384, { clickCount: 2 });
    await page.waitForFunction(() => document.fullscreenElement === null, { timeout: 10000 });
  });

  it('saves S as a download of screenshot.bmp: a BMP of the frame', async () => {
    await page.keyboard.press('s');
    const file = path.join(downloads, 'screenshot.bmp');
    for (let i = 0; i < 100 && !fs.existsSync(file); i++)
      await new Promise((r) => setTimeout(r, 100));
    const bmp = fs.readFileSync(file);
    assert.equal(bmp.toString('latin1', 0, 2), 'BM');
    assert.equal(bmp.readUInt32LE(2), bmp.length);
    const offset = bmp.readUInt32LE(10);
    const width = bmp.readInt32LE(18), height = bmp.readInt32LE(22), bits = bmp.readUInt16LE(28);
    assert.deepEqual([width, height, bits], [320, 200, 24]);
    // The key is answered at the start of a frame, before it is drawn: the
    // picture saved is the last one composed into that surface, two frames back.
    const { frame } = await page.evaluate(() => window.intro.keys.at(-1));
    const expected = native.frame(frame - 2);
    const row = (width * 3 + 3) & ~3;
    for (let y = PRESENT.y; y < PRESENT.y + PRESENT.h; y++) {
      for (let x = PRESENT.x; x < PRESENT.x + PRESENT.w; x++) {
        const at = offset + (height - 1 - y) * row + x * 3;
        const want = expected.subarray((y * width + x) * 3, (y * width + x) * 3 + 3);
        const got = Buffer.from([bmp[at + 2], bmp[at + 1], bmp[at]]);
        assert.ok(want.equals(got), `screenshot (${x}, ${y}) of frame ${frame - 2}: ${got.toString('hex')}`);
      }
    }
  });

  it('flashes the frame white on F', async () => {
    await page.evaluate(() => {
      window.flashed = null;
      const after = window.intro.frames();
      window.intro.onFrame = (n, canvas) => {
        const key = window.intro.keys.at(-1);
        if (key && key.code === 102 && n === key.frame && n >= after)
          window.flashed = Array.from(canvas.getContext('2d').getImageData(0, 0, 320, 200).data);
      };
    });
    await page.keyboard.press('f');
    await page.waitForFunction(() => window.flashed, { timeout: 10000 });
    const rgb = lib.rgbOf(Buffer.from(await page.evaluate(() => window.flashed)));
    // The whole picture above the text line is the flash's colour.
    for (let y = PRESENT.y; y < TEXT_LINE_Y; y++)
      for (let x = PRESENT.x; x < PRESENT.x + PRESENT.w; x++)
        assert.equal(rgb.subarray((y * 320 + x) * 3, (y * 320 + x) * 3 + 3).toString('hex'), 'fafafa', `(${x}, ${y})`);
  });

  it('ends on Escape with the seven statistics lines, and says so', async () => {
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.intro.ended, { timeout: 20000 });
    const lines = messages.filter((m) => m.type === 'log').map((m) => m.text);
    const from = lines.findIndex((l) => l.startsWith(' total time: '));
    assert.ok(from >= 0, lines.join('\n'));
    const patterns = [/^ total time: \d+\.\d{3}s$/, /^ total ticks: \d+$/, /^ frames rendered: \d+$/,
      /^ average fps: \d+\.\d{3}$/, /^ average ticks-per-frame: \d+\.\d{3} best: \d+ worst: \d+$/, /^ OK!$/, /^ \.\.\.$/];
    patterns.forEach((p, i) => assert.match(lines[from + i] || '', p));
    const ended = await page.evaluate(() => !document.getElementById('ended').hidden &&
                                            document.getElementById('ended').textContent);
    assert.equal(ended, 'The intro has ended.');
  });
});
