// once.test.js: a whole ?once run with sound, paced by the audio clock: every
// frame on the canvas is the native recording's at the same seed, every cue
// falls in the frame the recording rule names and never before it is heard,
// and the page logs no error or warning from loading to the end. Reports the
// size sent (gzip) and the time from the click to the first frame.
'use strict';

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const lib = require('./lib.js');

const SEED = 3;
const SAMPLES_PER_FRAME = 2205;  // 50 ms at 44100 Hz
const FIRST_PASS = 2592000;      // samples of the music's first pass

describe('a ?once run with sound', () => {
  let server, chromium, page, messages, native, sent, firstFrameMs, run, music, loop;

  before(async () => {
    native = lib.recordNative(SEED, 0);
    server = await lib.serve({ gzip: true });
    chromium = await lib.launch();
    ({ page, messages } = await lib.openPage(chromium.browser, server.url, `once&seed=${SEED}`));
    sent = server.stats.sent;
    music = await lib.hashMusicInPage(page, FIRST_PASS);
    loop = await page.evaluate(async (loopStart) => {
      // The page's own looping source, rendered offline across the loop's end.
      const [left] = window.intro.music();
      const loopEnd = left.length;
      const around = 44100;
      const ctx = new OfflineAudioContext(2, loopEnd + around, 44100);
      const source = Module.introAudio.loopingSource(ctx, loopStart, loopEnd);
      source.connect(ctx.destination);
      source.start(0);
      const out = (await ctx.startRendering()).getChannelData(0);
      let before = -1, after = -1;
      for (let i = 0; i < around && before < 0; i++)
        if (out[loopEnd - around + i] !== left[loopEnd - around + i]) before = i;
      for (let i = 0; i < around && after < 0; i++)
        if (out[loopEnd + i] !== left[loopStart + i]) after = i;
      return { before, after };
    }, FIRST_PASS);
    await lib.hashFramesInPage(page);
    await lib.clickToStart(page);
    await page.waitForFunction(() => window.intro.ended, { timeout: 180000, polling: 500 });
    run = await page.evaluate(() => ({
      hashes: window.frameHashes, frames: window.intro.frames(), cues: window.intro.cues,
      volumes: window.intro.volumes,
      firstFrameMs: window.intro.firstFrameMs,
    }));
    firstFrameMs = run.firstFrameMs;
  });

  after(async () => {
    await lib.closeAll({ chromium, server, native });
  });

  it('reports its size and start', (t) => {
    t.diagnostic(`transferred (gzip): ${(sent / 1e6).toFixed(2)} MB; click to first frame: ${firstFrameMs.toFixed(0)} ms`);
    assert.ok(sent > 0 && firstFrameMs > 0);
  });

  it('shows every frame of the native recording, and only those', () => {
    assert.equal(run.frames, native.count);
    for (let n = 0; n < native.count; n++)
      assert.equal(run.hashes[n], lib.hashRgb(native.frame(n)), `frame ${n}`);
  });

  it("plays the native player's samples of the first pass", () => {
    // The recording fades the music out after the first pass; up to its end
    // the samples are the player's own.
    assert.ok(music.frames > FIRST_PASS);
    assert.equal(music.hash, lib.hashSamples(native.samples(), FIRST_PASS * 2));
  });

  it('loops the second pass at its exact samples', () => {
    // The second before the loop's end is the music's, and the second after
    // it the loop's start again: no sample is lost, doubled or blended.
    assert.deepEqual(loop, { before: -1, after: -1 });
  });

  it('takes each cue in the frame the recording rule names, once it is heard', (t) => {
    assert.ok(run.cues.length > 0);
    let latest = 0;
    for (const c of run.cues) {
      assert.equal(c.frame, Math.ceil(c.position / SAMPLES_PER_FRAME), `cue at sample ${c.position}`);
      const heardMs = c.position / 44.1;
      assert.ok(c.clockMs >= heardMs, `cue at ${heardMs.toFixed(1)} ms taken at ${c.clockMs.toFixed(1)} ms`);
      latest = Math.max(latest, c.clockMs - c.frame * 50);
    }
    t.diagnostic(`${run.cues.length} cues; latest frame start on the audio clock: ${latest.toFixed(1)} ms late`);
  });

  it("fades the music out by the native fade's steps, a step a frame", () => {
    // Each frame of the closing fade sets 2 less, from 100, heard from the
    // next frame's first sample.
    const steps = run.volumes;
    assert.ok(steps.length > 0);
    steps.forEach((v, i) => {
      assert.equal(v.percent, 100 - 2 * i);
      assert.equal(v.frame, steps[0].frame + i);
      assert.ok(Math.abs(v.at - v.frame * 0.05) < 1e-9);
    });
    assert.equal(steps.at(-1).frame, run.frames, 'the last step is heard from the frame after the last one');
  });

  it('logs no error or warning', () => {
    const bad = messages.filter((m) => m.type === 'error' || m.type === 'warning' || m.type === 'warn');
    assert.deepEqual(bad, []);
  });
});
