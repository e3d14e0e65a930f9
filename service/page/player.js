// The player page: asks the service for the streams of the address in its own query, then plays
// them filling the view, with sound, showing the video's title.
'use strict';

const video = document.getElementById('video');
const message = document.getElementById('message');
const title = document.getElementById('title');

function show(text) {
  video.hidden = true;
  message.textContent = text;
  message.hidden = false;
}

function play(answer) {
  if (answer.error) {
    show(answer.error);
    return;
  }
  document.title = answer.title || document.title;
  title.textContent = answer.title || '';
  title.hidden = !answer.title;
  message.hidden = true;
  video.hidden = false;
  video.addEventListener('error', () => show(document.body.dataset.mediaFailed));
  if (answer.kind === 'hls' && !video.canPlayType('application/vnd.apple.mpegurl')) {
    const script = document.createElement('script');
    script.src = '/static/hls.min.js';
    script.onload = () => {
      const hls = new Hls({ liveDurationInfinity: true });
      hls.on(Hls.Events.ERROR, (event, data) => {
        if (data.fatal) show(document.body.dataset.mediaFailed);
      });
      hls.loadSource(answer.src);
      hls.attachMedia(video);
      video.play().catch(() => {});
    };
    document.head.appendChild(script);
    return;
  }
  if (answer.kind === 'separate') {
    playJoined(answer);
    return;
  }
  video.src = answer.src;
  video.play().catch(() => {});
}

// Separate video and audio come joined by the service from a given time on ("?t="), as
// fragmented MP4: Media Source Extensions give the whole timeline, and a seek outside what is
// buffered asks for the stream from there.
function playJoined(answer) {
  const type = `video/mp4; codecs="${answer.codecs}"`;
  if (!answer.codecs || !window.MediaSource || !MediaSource.isTypeSupported(type)) {
    video.src = answer.src;
    video.play().catch(() => {});
    return;
  }
  const source = new MediaSource();
  video.src = URL.createObjectURL(source);
  source.addEventListener('sourceopen', () => {
    const duration = parseFloat(answer.duration);
    if (duration > 0) source.duration = duration;
    const buffer = source.addSourceBuffer(type);
    const settled = () => new Promise((done) => {
      if (!buffer.updating) done();
      else buffer.addEventListener('updateend', () => done(), { once: true });
    });
    const pause = (ms) => new Promise((done) => setTimeout(done, ms));
    let loading = null;

    async function append(chunk) {
      for (;;) {
        await settled();
        try {
          buffer.appendBuffer(chunk);
          return settled();
        } catch (error) {
          if (error.name !== 'QuotaExceededError' || video.currentTime < 30) throw error;
          buffer.remove(0, video.currentTime - 10);  // what was watched makes room
        }
      }
    }

    function ahead() {
      const ranges = buffer.buffered;
      for (let i = 0; i < ranges.length; i++) {
        if (ranges.start(i) <= video.currentTime + 0.5 && video.currentTime < ranges.end(i))
          return ranges.end(i) - video.currentTime;
      }
      return 0;
    }

    async function load(from) {
      if (loading) loading.abort();
      const mine = loading = new AbortController();
      await settled();
      if (mine.signal.aborted) return;
      if (source.readyState === 'open') buffer.abort();
      if (buffer.buffered.length) {
        buffer.remove(0, Infinity);
        await settled();
      }
      buffer.timestampOffset = from;
      const response = await fetch(`${answer.src}?t=${from}`, { signal: mine.signal });
      const reader = response.body.getReader();
      for (;;) {
        const { value, done } = await reader.read();
        if (done || mine.signal.aborted) break;
        await append(value);
        while (ahead() > 90 && !mine.signal.aborted) await pause(500);
      }
      if (!mine.signal.aborted && source.readyState === 'open') source.endOfStream();
    }

    const start = (from) => load(from).catch((error) => {
      if (error.name !== 'AbortError') show(document.body.dataset.mediaFailed);
    });
    video.addEventListener('seeking', () => {
      if (ahead() === 0) start(video.currentTime);
    });
    start(0);
    video.play().catch(() => {});
  });
}

// The answer comes as lines of JSON: blank lines while the service works, then the answer.
async function resolve() {
  const response = await fetch('/api/resolve' + location.search, { method: 'POST' });
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let text = '';
  for (;;) {
    const { value, done } = await reader.read();
    if (value) text += decoder.decode(value, { stream: true });
    const line = text.trim();
    if (line) return JSON.parse(line);
    if (done) throw new Error('no answer');
  }
}

resolve().then(play, () => show(document.body.dataset.mediaFailed));
