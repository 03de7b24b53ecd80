// intro.js: the page around the intro. It shows "click to start" (the
// browser plays sound only after a gesture), then paces the intro's frames on
// the music as heard (the audio clock less the output latency), or on the
// page's own clock with ?mute: frame n is composed once that clock reaches
// n * 50 ms. The picture is enlarged by the largest whole factor that fits.
'use strict';

(function () {
  const RATE = 44100;
  const FRAME_MS = 50;
  const WIDTH = 320;
  const HEIGHT = 200;
  // Frames composed in one animation frame at most, when the page fell behind.
  const CATCH_UP = 4;

  const params = new URLSearchParams(location.search);
  const args = [];
  if (params.has('once')) args.push('--once');
  if (params.has('mute')) args.push('--mute');
  if (params.has('seed')) args.push('--seed=' + params.get('seed'));

  const canvas = document.getElementById('screen');
  // Read back by the tests; drawn by putImageData alone.
  const context = canvas.getContext('2d', { willReadFrequently: true });
  const image = context.createImageData(WIDTH, HEIGHT);
  const rgba = new Uint32Array(image.data.buffer);
  const startNote = document.getElementById('start');
  const endedNote = document.getElementById('ended');
  const fullButton = document.getElementById('full');

  let music = null;  // the decoded samples: [left, right] Float32Arrays
  let runtimeReady = false;
  let started = false;
  let ended = false;
  let framesDone = 0;
  let clickTime = 0;

  // What the page and the tests can see of the run.
  const intro = {
    frames: () => framesDone,
    clockMs: () => clockMs(),
    cues: [],          // {position, frame, clockMs} of each music cue taken
    keys: [],          // {code, frame}: each key and the frame that takes it
    volumes: [],       // {percent, frame, at}: each volume step, from the frame at context time `at`
    shownMs: [],       // the clock when each frame was shown
    firstFrameMs: -1,  // from the click to the first frame on the canvas
    ended: false,
    onFrame: null,     // (frame, canvas) after each frame is shown
    music: () => music,  // the samples played, [left, right]
  };
  window.intro = intro;

  // ---- sound ----
  const audio = {
    context: null,
    source: null,
    gain: null,
    heard: false,
    startTime: 0,      // context time of the first sample; page time when muted
    play(heard, loopStart, loopEnd) {
      this.heard = heard && this.context !== null && music !== null;
      if (!this.heard) {
        this.startTime = performance.now();
        return;
      }
      const ctx = this.context;
      this.gain = ctx.createGain();
      this.gain.connect(ctx.destination);
      this.source = this.loopingSource(ctx, loopStart, loopEnd);
      this.source.connect(this.gain);
      this.startTime = ctx.currentTime + 0.05;
      this.source.start(this.startTime);
    },
    // The music from its start, then from sample loopStart to loopEnd over
    // and over.
    loopingSource(ctx, loopStart, loopEnd) {
      const buffer = ctx.createBuffer(2, music[0].length, RATE);
      buffer.copyToChannel(music[0], 0);
      buffer.copyToChannel(music[1], 1);
      const source = ctx.createBufferSource();
      source.buffer = buffer;
      source.loop = true;
      source.loopStart = loopStart / RATE;
      source.loopEnd = loopEnd / RATE;
      return source;
    },
    pause() {
      if (this.source) {
        this.source.stop();
        this.source.disconnect();
        this.source = null;
      }
    },
    // Takes effect from the next frame's samples, as the native fade does.
    volume(percent) {
      if (!this.gain)
        return;
      const at = this.startTime + (framesDone + 1) * FRAME_MS / 1000;
      intro.volumes.push({ percent, frame: framesDone + 1, at: at - this.startTime });
      this.gain.gain.setValueAtTime(percent / 100, Math.max(at, this.context.currentTime));
    },
  };

  function clockMs() {
    if (!audio.heard)
      return performance.now() - audio.startTime;
    const ctx = audio.context;
    const latency = ctx.outputLatency || ctx.baseLatency || 0;
    return (ctx.currentTime - latency - audio.startTime) * 1000;
  }

  // music.pack: the native player's samples, unpacked by the intro's own
  // code, taken as they are.
  let packed = null;
  function unpackMusic() {
    if (!runtimeReady || packed === null || music !== null)
      return;
    const bytes = Module._malloc(packed.length);
    const framesAt = Module._malloc(4);
    Module.HEAPU8.set(packed, bytes);
    const at = Module._web_unpack_music(bytes, packed.length, framesAt) >> 1;
    const frames = Module.HEAPU32[framesAt >> 2];
    Module._free(bytes);
    Module._free(framesAt);
    packed = null;
    if (!at) {
      startNote.textContent = 'The music could not be unpacked.';
      return;
    }
    const samples = Module.HEAP16;
    const left = new Float32Array(frames);
    const right = new Float32Array(frames);
    for (let i = 0; i < frames; i++) {
      left[i] = samples[at + 2 * i] / 32768;
      right[i] = samples[at + 2 * i + 1] / 32768;
    }
    music = [left, right];
  }

  // ---- picture ----
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const scale = Math.max(1, Math.floor(Math.min(innerWidth * ratio / WIDTH, innerHeight * ratio / HEIGHT)));
    const w = WIDTH * scale / ratio;
    const h = HEIGHT * scale / ratio;
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
    canvas.style.left = Math.floor((innerWidth - w) / 2) + 'px';
    canvas.style.top = Math.floor((innerHeight - h) / 2) + 'px';
  }

  // An update of the screen: its x, y, w, h onto the canvas. The first is
  // the whole (black) screen; the intro's frames follow.
  let updates = 0;
  function show(pixels, pitch, x, y, w, h) {
    const heap = Module.HEAPU32;
    for (let row = y; row < y + h; row++) {
      const from = (pixels + row * pitch) >> 2;
      for (let col = x; col < x + w; col++) {
        const p = heap[from + col];
        rgba[row * WIDTH + col] = 0xFF000000 | (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF);
      }
    }
    context.putImageData(image, 0, 0, x, y, w, h);
    if (updates++ === 0)
      return;
    intro.shownMs[framesDone] = clockMs();
    if (framesDone === 0) {
      intro.firstFrameMs = performance.now() - clickTime;
      canvas.style.display = 'block';
    }
    if (intro.onFrame)
      intro.onFrame(framesDone, canvas);
  }

  function tick() {
    if (ended)
      return;
    const now = clockMs();
    for (let n = 0; n < CATCH_UP && !ended && framesDone * FRAME_MS <= now; n++) {
      if (!Module._web_frame())
        return;
      framesDone++;
    }
    requestAnimationFrame(tick);
  }

  // ---- keys and full screen ----
  const KEYS = { Enter: 13, Escape: 27 };
  // As SDL reports keys: no repeats, letters in lower case; Alt+Enter
  // switches full screen, as in the native program.
  document.addEventListener('keydown', (e) => {
    if (!started || ended || e.repeat)
      return;
    if (e.altKey && e.key === 'Enter') {
      e.preventDefault();
      toggleFullscreen();
      return;
    }
    if (e.ctrlKey || e.altKey || e.metaKey)
      return;
    const code = KEYS[e.key] || (e.key.length === 1 ? e.key.toLowerCase().charCodeAt(0) : 0);
    if (!code)
      return;
    e.preventDefault();
    intro.keys.push({ code, frame: framesDone });
    Module._web_key(code);
  });

  function toggleFullscreen() {
    if (document.fullscreenElement)
      document.exitFullscreen();
    else
      document.documentElement.requestFullscreen().catch(() => {});
  }
  fullButton.addEventListener('click', toggleFullscreen);
  canvas.addEventListener('dblclick', toggleFullscreen);
  window.addEventListener('resize', fit);

  // ---- start ----
  function offerStart() {
    unpackMusic();
    if (runtimeReady && (music !== null || params.has('mute')))
      startNote.textContent = 'Click to start';
  }

  startNote.addEventListener('click', () => {
    if (started || !runtimeReady || (music === null && !params.has('mute')))
      return;
    started = true;
    clickTime = performance.now();
    if (!params.has('mute')) {
      audio.context = new AudioContext({ sampleRate: RATE, latencyHint: 'interactive' });
      audio.context.resume();
    }
    startNote.hidden = true;
    fullButton.style.display = 'block';
    fit();
    Module.callMain(args);
    requestAnimationFrame(tick);
  });

  if (!params.has('mute')) {
    fetch('music.pack')
      .then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(new Error('music.pack: ' + r.status))))
      .then((bytes) => { packed = new Uint8Array(bytes); offerStart(); })
      .catch((e) => { startNote.textContent = 'The music could not be loaded (' + e.message + ').'; });
  }

  window.Module = {
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
    onRuntimeInitialized() { runtimeReady = true; offerStart(); },
    introClock: () => Math.max(0, clockMs()),
    introShow: show,
    introAudio: audio,
    introCue(position, frame) { intro.cues.push({ position, frame, clockMs: clockMs() }); },
    introEnded() {
      ended = true;
      intro.ended = true;
      audio.pause();
      if (audio.context)
        audio.context.close();
      canvas.style.display = 'none';
      fullButton.style.display = 'none';
      endedNote.hidden = false;
      if (document.fullscreenElement)
        document.exitFullscreen();
    },
    introDownload(name) {
      const bytes = FS.readFile(name);
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([bytes], { type: 'image/bmp' }));
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    },
  };
})();
