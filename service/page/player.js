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
  video.src = answer.src;
  video.play().catch(() => {});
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
