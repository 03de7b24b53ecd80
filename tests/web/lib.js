// lib.js: what the page tests share: a static server for the built folder on
// the loopback, headless Chromium (the system's, driven by puppeteer-core),
// the page's console, and the native program's recorded frames.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { execFileSync } = require('node:child_process');
const puppeteer = require('puppeteer-core');

const ROOT = path.resolve(__dirname, '..', '..');
const WEB_DIR = process.env.SILENT_WEB_DIR || path.join(ROOT, 'build-web');
const NATIVE = process.env.SILENT_NATIVE || path.join(ROOT, 'build', 'silent-orbit');
const CHROMIUM = process.env.SILENT_CHROMIUM || '/usr/bin/chromium';
const WIDTH = 320;
const HEIGHT = 200;

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
};

// Serves WEB_DIR as a plain static server would; `gzip` compresses what the
// client accepts, and `sent` counts the bytes that went out.
function serve(options = {}) {
  const stats = { sent: 0 };
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(WEB_DIR, name === '/' ? 'index.html' : name);
    if (!file.startsWith(WEB_DIR) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    let body = fs.readFileSync(file);
    const headers = { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' };
    if (options.gzip && /gzip/.test(req.headers['accept-encoding'] || '')) {
      body = zlib.gzipSync(body, { level: 9 });
      headers['Content-Encoding'] = 'gzip';
    }
    headers['Content-Length'] = body.length;
    stats.sent += body.length;
    res.writeHead(200, headers);
    res.end(body);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const url = `http://127.0.0.1:${server.address().port}/`;
      resolve({ url, stats, close: () => new Promise((r) => server.close(r)) });
    });
  });
}

async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'silent-orbit-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`,
    // Frames are paced by the page's clocks; a hidden page must keep them.
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
  ];
  if (process.getuid && process.getuid() === 0)
    args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true, args, userDataDir: profile });
  const close = async () => {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { browser, close };
}

// Opens the page with `query`, keeps its console, waits for its start note.
async function openPage(browser, url, query, options = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width: options.width || 1280, height: options.height || 800 });
  const messages = [];
  page.on('console', (m) => messages.push({ type: m.type(), text: m.text() }));
  page.on('pageerror', (e) => messages.push({ type: 'error', text: String(e) }));
  await page.goto(url + (query ? '?' + query : ''), { waitUntil: 'load' });
  await page.waitForFunction(() => document.getElementById('start').textContent === 'Click to start',
                             { timeout: 60000 });
  return { page, messages };
}

async function clickToStart(page) {
  await page.click('#start');
  await page.waitForFunction(() => window.intro.frames() > 0, { timeout: 30000 });
}

// Keeps the canvas pixels (RGBA) of the frames in `wanted`.
async function captureFrames(page, wanted) {
  await page.evaluate((list) => {
    window.captured = {};
    const want = new Set(list);
    window.intro.onFrame = (n, canvas) => {
      if (want.has(n))
        window.captured[n] = Array.from(canvas.getContext('2d').getImageData(0, 0, 320, 200).data);
    };
  }, wanted);
}

async function capturedFrame(page, n, timeout = 60000) {
  await page.waitForFunction((k) => window.captured && window.captured[k], { timeout, polling: 100 }, n);
  const rgba = await page.evaluate((k) => window.captured[k], n);
  return Buffer.from(rgba);
}

// ---- PNG reading (8-bit RGB or RGBA, not interlaced) ----
function readPng(file) {
  const data = fs.readFileSync(file);
  let at = 8;
  let width = 0, height = 0, type = 0;
  const idat = [];
  while (at < data.length) {
    const length = data.readUInt32BE(at);
    const kind = data.toString('latin1', at + 4, at + 8);
    const body = data.subarray(at + 8, at + 8 + length);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || (body[9] !== 2 && body[9] !== 6) || body[12] !== 0)
        throw new Error(`${file}: only 8-bit RGB or RGBA PNG, not interlaced`);
      type = body[9];
    } else if (kind === 'IDAT') {
      idat.push(body);
    }
    at += 12 + length;
  }
  const channels = type === 6 ? 4 : 3;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const out = Buffer.alloc(width * height * 3);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? line[i - channels] : 0;
      const b = previous[i];
      const c = i >= channels ? previous[i - channels] : 0;
      let add = 0;
      if (filter === 1) add = a;
      else if (filter === 2) add = b;
      else if (filter === 3) add = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + add) & 255;
    }
    for (let x = 0; x < width; x++)
      for (let k = 0; k < 3; k++)
        out[(y * width + x) * 3 + k] = line[x * channels + k];
    previous = line;
  }
  return { width, height, rgb: out };
}

// RGB of an RGBA buffer.
function rgbOf(rgba) {
  const out = Buffer.alloc((rgba.length / 4) * 3);
  for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
    out[j] = rgba[i];
    out[j + 1] = rgba[i + 1];
    out[j + 2] = rgba[i + 2];
  }
  return out;
}

// The first differing pixel of two RGB buffers, or null.
function firstDifference(a, b) {
  for (let i = 0; i < Math.min(a.length, b.length); i += 3) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) {
      const n = i / 3;
      return `(${n % WIDTH}, ${Math.floor(n / WIDTH)}): expected ${a.subarray(i, i + 3).toString('hex')}, ` +
             `got ${b.subarray(i, i + 3).toString('hex')}`;
    }
  }
  return a.length === b.length ? null : `sizes ${a.length} and ${b.length}`;
}

// The native program's recording at `seed`, one PNG per frame at scale 1:
// `seconds` and the closing fade, or without them the music's first pass.
function recordNative(seed, seconds) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'silent-orbit-native-')) + '/';
  const args = [`--record=${dir}`, '--scale=1', `--seed=${seed}`];
  if (seconds)
    args.push(`--seconds=${seconds}`);
  execFileSync(NATIVE, args, { stdio: ['ignore', 'ignore', 'inherit'] });
  const name = (n) => path.join(dir, `frame_${String(n).padStart(6, '0')}.png`);
  let count = 0;
  while (fs.existsSync(name(count)))
    count++;
  return {
    count,
    frame: (n) => readPng(name(n)).rgb,
    samples: () => wavSamples(path.join(dir, 'music.wav')),
    remove: () => fs.rmSync(dir, { recursive: true, force: true }),
  };
}

// The interleaved 16-bit samples of a WAV file's data chunk.
function wavSamples(file) {
  const data = fs.readFileSync(file);
  for (let at = 12; at + 8 <= data.length;) {
    const size = data.readUInt32LE(at + 4);
    if (data.toString('latin1', at, at + 4) === 'data')
      return new Int16Array(data.buffer.slice(data.byteOffset + at + 8, data.byteOffset + at + 8 + size));
    at += 8 + size + (size & 1);
  }
  throw new Error(`${file}: no data chunk`);
}

// 32-bit FNV-1a of 16-bit samples, each as two bytes; the page computes the
// same of the samples it plays (hashMusicInPage).
function hashSamples(samples, count) {
  let h = 0x811c9dc5;
  for (let i = 0; i < count; i++) {
    h = Math.imul(h ^ (samples[i] & 255), 0x01000193) >>> 0;
    h = Math.imul(h ^ (samples[i] >> 8 & 255), 0x01000193) >>> 0;
  }
  return h;
}

function hashMusicInPage(page, frames) {
  return page.evaluate((n) => {
    const [left, right] = window.intro.music();
    let h = 0x811c9dc5;
    for (let i = 0; i < n; i++) {
      for (const s of [Math.round(left[i] * 32768), Math.round(right[i] * 32768)]) {
        h = Math.imul(h ^ (s & 255), 0x01000193) >>> 0;
        h = Math.imul(h ^ (s >> 8 & 255), 0x01000193) >>> 0;
      }
    }
    return { hash: h, frames: left.length };
  }, frames);
}

// 32-bit FNV-1a of the RGB bytes of a frame; the page computes the same of
// its canvas (hashFramesInPage).
function hashRgb(rgb) {
  let h = 0x811c9dc5;
  for (let i = 0; i < rgb.length; i++)
    h = Math.imul(h ^ rgb[i], 0x01000193) >>> 0;
  return h;
}

async function hashFramesInPage(page) {
  await page.evaluate(() => {
    window.frameHashes = [];
    window.intro.onFrame = (n, canvas) => {
      const d = canvas.getContext('2d').getImageData(0, 0, 320, 200).data;
      let h = 0x811c9dc5;
      for (let i = 0; i < d.length; i++) {
        if ((i & 3) === 3)
          continue;
        h = Math.imul(h ^ d[i], 0x01000193) >>> 0;
      }
      window.frameHashes[n] = h;
    };
  });
}

// Closes whatever of a test's browser, server and recording was opened.
async function closeAll(opened) {
  if (opened.chromium)
    await opened.chromium.close();
  if (opened.server)
    await opened.server.close();
  if (opened.native)
    opened.native.remove();
}

module.exports = {
  closeAll,
  ROOT, WEB_DIR, WIDTH, HEIGHT, serve, launch, openPage, clickToStart, captureFrames, capturedFrame,
  readPng, rgbOf, firstDifference, recordNative, hashRgb, hashFramesInPage, hashSamples, hashMusicInPage,
};
