// The player page: asks the service for the streams of the address in its own query, then plays
// them filling the view, with sound, showing the video's title, under controls of our own.
'use strict';

const video = document.getElementById('video');
const message = document.getElementById('message');
const title = document.getElementById('title');
const texts = document.body.dataset;
// Asked first: the service works on the address while the page sets itself up.
const answered = resolve();
// Most streams that sites serve need hls.js: it loads while the service works.
const hlsNeeded = !video.canPlayType('application/vnd.apple.mpegurl');
const hlsLoaded = new Promise((loaded, failed) => {
  if (!hlsNeeded) return;
  const script = document.createElement('script');
  script.src = '/static/hls.min.js';
  script.onload = loaded;
  script.onerror = failed;
  document.head.appendChild(script);
});
hlsLoaded.catch(() => {});  // only a stream that needs it fails for it
// hls.js opens its media source while the service works, too; an answer of another kind takes it
// down before it plays anything.
let hlsAhead = null;
let answerCame = false;
hlsLoaded.then(() => {
  if (!answerCame) hlsAhead = attachHls();
});

function show(text) {
  video.hidden = true;
  message.textContent = text;
  message.hidden = false;
}

// Where a reload of this address is to go on: its place in the video, from the fragment, which
// stays with this address in this view and is sent nowhere.
const resumeAt = Number((/^#t=(\d+)$/.exec(location.hash) || [])[1]) || 0;

// Media that played a while and then fails has most likely outlived its streams: the service
// forgets them after an hour, or has ended while the video was paused. The address is resolved
// once more and plays on from where it was; media that fails at once says so.
function mediaFailed() {
  if (watched < resumeAt + 5) {
    show(texts.mediaFailed);
    return;
  }
  history.replaceState(null, '', `#t=${Math.floor(watched)}`);
  location.reload();
}

// The last place that played, kept over a change of source (which starts again at 0 with nothing
// loaded).
let watched = 0;
video.addEventListener('timeupdate', () => {
  if (video.readyState >= HTMLMediaElement.HAVE_METADATA && !video.seeking)
    watched = video.currentTime;
});

function play(answer) {
  answerCame = true;
  const throughHls = answer.kind === 'hls' && hlsNeeded;
  if (hlsAhead && !throughHls) {
    hlsAhead.hls.destroy();
    hlsAhead = null;
  }
  if (answer.error) {
    show(answer.error);
    return;
  }
  document.title = answer.title || document.title;
  title.textContent = answer.title || '';
  title.hidden = !answer.title;
  message.hidden = true;
  video.hidden = false;
  video.preservesPitch = true;
  video.addEventListener('error', mediaFailed);
  if (resumeAt) {
    video.addEventListener('loadedmetadata', () => (video.currentTime = resumeAt), { once: true });
  }
  controls.start(answer);
  if (throughHls) {
    hlsLoaded.then(() => playWithHls(hlsAhead || attachHls(), answer), mediaFailed);
    return;
  }
  const heights = answer.heights;
  let current = fittingHeight(heights);
  const chosen = heights[current] ? heights[current].src : answer.src;
  if (answer.kind === 'separate') {
    const joined = playJoined(answer, chosen);
    if (joined) {
      controls.offerHeights(heights, () => current, (index) => {
        current = index;
        joined.switchTo(heights[index].src);
      });
    }
    return;
  }
  video.src = chosen;
  video.play().catch(() => {});
  // Another height is another file: it starts where this one was, and counts as playing from
  // then on.
  controls.offerHeights(heights, () => current, (index) => {
    const time = video.currentTime;
    const playing = !video.paused;
    video.autoplay = false;  // a paused video stays paused
    video.src = heights[index].src;
    video.addEventListener('loadedmetadata', () => {
      video.currentTime = time;
      current = index;
      if (playing) video.play().catch(() => {});
    }, { once: true });
  });
}

// Seconds buffered from where the video is on, without a gap.
function bufferedAhead() {
  const ranges = video.buffered;
  for (let i = 0; i < ranges.length; i++) {
    if (ranges.start(i) <= video.currentTime + 0.5 && video.currentTime < ranges.end(i))
      return ranges.end(i) - video.currentTime;
  }
  return 0;
}

// hls.js on the video, its media source opening; `attached` settles once it is open.
function attachHls() {
  const hls = new Hls({
    liveDurationInfinity: true,
    // Subtitles come from the service as WebVTT, the same for every kind of stream.
    enableWebVTT: false, enableIMSC1: false, enableCEA708Captions: false,
    // A worker starts by reading all of hls.js again: 40 to 80 ms before the first picture here,
    // more than the work it would take off this thread.
    enableWorker: false,
    pLoader: playlistLoader(),
    audioStreamController: audioWithoutWait(),
  });
  const attached = new Promise((done) => hls.once(Hls.Events.MEDIA_ATTACHED, done));
  hls.attachMedia(video);
  return { hls, attached };
}

// HLS through hls.js, into Media Source Extensions.
function playWithHls({ hls, attached }, answer) {
  for (const [path, text] of Object.entries(answer.playlists || {}))
    givenPlaylists.set(new URL(path, location.href).href, text);
  hls.on(Hls.Events.ERROR, (event, data) => {
    if (data.fatal) mediaFailed();
  });
  hls.on(Hls.Events.MANIFEST_PARSED, () => {
    // One choice per height, its richest variant; a playlist that does not say its heights
    // is left to hls.js.
    const heights = [];
    hls.levels.forEach((level, index) => {
      const same = heights.find((choice) => choice.height === level.height);
      if (!same) heights.push({ height: level.height, level: index });
      else if (level.bitrate > hls.levels[same.level].bitrate) same.level = index;
    });
    if (!heights.length || !heights.every((choice) => choice.height > 0)) return;
    hls.currentLevel = heights[fittingHeight(heights)].level;
    // An immediate switch: the position stays, and the stream is read again from there.
    controls.offerHeights(heights,
      () => heights.findIndex((choice) => choice.level === hls.currentLevel),
      (index) => (hls.currentLevel = heights[index].level));
    hls.on(Hls.Events.LEVEL_SWITCHED, controls.update);
  });
  // The playlists load once the media source is open: read before, they leave the first segment
  // to hls.js's next tick, up to 100 ms later.
  attached.then(() => {
    // Absolute, as hls.js names the playlists it asks its loader for.
    hls.loadSource(new URL(answer.src, location.href).href);
  });
  // WebKitGTK's GStreamer media source (2.50) shows hardly a picture of MPEG-TS with B-frames
  // through hls.js from its start, or from where another height's pictures begin, until a
  // seek: one where it already is sets it going. Remove once the engine plays on without.
  const seekInPlace = () => {
    if (video.buffered.length)
      video.currentTime = Math.max(video.currentTime, video.buffered.start(0));
  };
  video.addEventListener('canplay', seekInPlace, { once: true });
  // With the machine loaded far beyond its cores, the engine can stall even so, that seek never
  // ending: the time stands still while plenty is buffered ahead of it. Seeking in place once
  // more sets it going.
  let lastTime = -1;
  setInterval(() => {
    const stalled = !video.paused && video.currentTime === lastTime && bufferedAhead() > 1;
    lastTime = video.currentTime;
    if (stalled) seekInPlace();
  }, 500);
  hls.on(Hls.Events.LEVEL_SWITCHED, () => {
    if (video.readyState > HTMLMediaElement.HAVE_NOTHING) seekInPlace();
  });
  video.play().catch(() => {});
}

// hls.js's audio of separate streams waits for the video's first timestamp; once found, hls.js
// 1.6.15 goes on only at its next tick, up to 100 ms later. This goes on at once.
let AudioWithoutWait = null;
function audioWithoutWait() {
  AudioWithoutWait ??= class extends Hls.DefaultConfig.audioStreamController {
    onInitPtsFound(event, data) {
      super.onInitPtsFound(event, data);
      if (this.state === 'WAITING_INIT_PTS') this.tick();
    }
  };
  return AudioWithoutWait;
}

// The playlists that came with the answer (address: text): the service hands over the first
// playlists of DASH segments with it.
const givenPlaylists = new Map();

// hls.js's playlist loader, reading each given playlist once from there and fetching the rest.
let PlaylistLoader = null;
function playlistLoader() {
  PlaylistLoader ??= class extends Hls.DefaultConfig.loader {
    load(context, config, callbacks) {
      const text = givenPlaylists.get(context.url);
      if (text === undefined) {
        super.load(context, config, callbacks);
        return;
      }
      givenPlaylists.delete(context.url);
      this.context = context;
      this.callbacks = callbacks;
      const stats = this.stats;
      stats.loading.start = stats.loading.first = stats.loading.end = performance.now();
      stats.loaded = stats.total = text.length;
      // Answered after this call returns, as a fetched playlist would be.
      Promise.resolve().then(() => {
        if (this.callbacks) this.callbacks.onSuccess({ url: context.url, data: text, code: 200 },
                                                     stats, context, null);
      });
    }
  };
  return PlaylistLoader;
}

// The index of the best height that the screen shows whole (the least when none fits).
function fittingHeight(heights) {
  const screenHeight = screen.height * (window.devicePixelRatio || 1);
  let best = -1;
  heights.forEach(({ height }, index) => {
    const current = heights[best];
    const fits = height <= screenHeight;
    const currentFits = current && current.height <= screenHeight;
    if (!current || (fits && (!currentFits || height > current.height)) ||
        (!fits && !currentFits && height < current.height))
      best = index;
  });
  return best;
}

// Separate video and audio come joined by the service from a given time on ("?t="), as
// fragmented MP4: Media Source Extensions give the whole timeline, and a seek outside what is
// buffered asks for the stream from there.
// It answers with the switch to another height's joined stream, from where the video is; nothing
// where the engine cannot take the stream in pieces.
function playJoined(answer, src) {
  const type = `video/mp4; codecs="${answer.codecs}"`;
  if (!answer.codecs || !window.MediaSource || !MediaSource.isTypeSupported(type)) {
    video.src = src;
    video.play().catch(() => {});
    return null;
  }
  let joined = src;
  let start = () => {};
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
      const response = await fetch(`${joined}?t=${from}`, { signal: mine.signal });
      const reader = response.body.getReader();
      for (;;) {
        const { value, done } = await reader.read();
        if (done || mine.signal.aborted) break;
        await append(value);
        while (bufferedAhead() > 90 && !mine.signal.aborted) await pause(500);
      }
      if (!mine.signal.aborted && source.readyState === 'open') source.endOfStream();
    }

    start = (from) => load(from).catch((error) => {
      if (error.name !== 'AbortError') mediaFailed();
    });
    video.addEventListener('seeking', () => {
      if (bufferedAhead() === 0) start(video.currentTime);
    });
    start(0);
    video.play().catch(() => {});
  });
  return {
    switchTo(other) {
      joined = other;
      start(video.currentTime);
    },
  };
}

// The controls: keys as in keyboard-driven players, a seek bar with the chapters, menus of speed,
// height and subtitles, the media session for the desktop's controls. Nothing is kept: every
// address starts at normal speed, full volume and the default choices.
function playerControls() {
  const $ = (id) => document.getElementById(id);
  const player = $('player');
  const bar = $('controls');
  const seek = $('seek');
  const menu = $('menu');
  const keys = $('keys');
  const buttons = {
    play: $('play'), mute: $('mute'), speed: $('speed'), quality: $('quality'),
    subtitles: $('subtitles'), chapters: $('chapters'), fullscreen: $('fullscreen'),
  };
  const volume = $('volume');
  const speeds = [0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75, 2, 2.5, 3];
  let answer = { chapters: [], subtitles: [] };
  let heights = [];
  let currentHeight = () => -1;
  let chooseHeight = () => {};
  let tracks = [];
  let idleTimer = 0;

  const clock = (seconds) => {
    const whole = Math.max(0, Math.floor(seconds || 0));
    const s = String(whole % 60).padStart(2, '0');
    const m = Math.floor(whole / 60);
    return m >= 60 ? `${Math.floor(m / 60)}:${String(m % 60).padStart(2, '0')}:${s}` : `${m}:${s}`;
  };
  const duration = () => (Number.isFinite(video.duration) ? video.duration : 0);
  const seekTo = (time) => {
    video.currentTime = Math.min(Math.max(0, time), duration() || time);
  };
  const seekBy = (seconds) => seekTo(video.currentTime + seconds);
  const toggle = () => (video.paused ? video.play().catch(() => {}) : video.pause());
  const setSpeed = (rate) => {
    video.playbackRate = rate;
  };
  const stepSpeed = (step) => {
    const at = speeds.findIndex((rate) => rate >= video.playbackRate - 0.001);
    setSpeed(speeds[Math.min(speeds.length - 1, Math.max(0, (at < 0 ? 3 : at) + step))]);
  };
  const setVolume = (level) => {
    video.volume = Math.min(1, Math.max(0, Math.round(level * 20) / 20));
    if (video.volume > 0) video.muted = false;
  };
  const fullscreen = () =>
    (document.fullscreenElement ? document.exitFullscreen() : player.requestFullscreen())
      .catch(() => {});
  const chapterAt = (time) =>
    answer.chapters.findLastIndex((chapter) => chapter.start <= time + 0.25);
  const stepChapter = (step) => {
    const at = chapterAt(video.currentTime);
    const next = answer.chapters[at + step];
    if (next) seekTo(next.start);
    else if (step < 0 && at >= 0) seekTo(answer.chapters[at].start);
  };

  // A menu of entries, each a label and what choosing it does; the current one is checked.
  function openMenu(button, entries) {
    if (!menu.hidden && menu.dataset.for === button.id) {
      menu.hidden = true;
      return;
    }
    menu.replaceChildren(...entries.map(({ label, checked, choose }) => {
      const item = document.createElement('button');
      item.type = 'button';
      item.setAttribute('role', 'menuitemradio');
      item.setAttribute('aria-checked', String(Boolean(checked)));
      item.textContent = label;
      item.addEventListener('click', () => {
        menu.hidden = true;
        choose();
        update();
      });
      return item;
    }));
    menu.dataset.for = button.id;
    menu.hidden = false;
  }

  function languageName(language) {
    try {
      return new Intl.DisplayNames(['zh-CN'], { type: 'language' }).of(language);
    } catch {
      return language;
    }
  }

  // The user's language: simplified Chinese first, then any Chinese.
  function defaultSubtitle() {
    const rank = (language) => {
      const tag = language.toLowerCase();
      if (/^(zh|cmn|chi|zho)(-(hans|cn|sg|hans-cn))?$/.test(tag)) return 2;
      return /^(zh|cmn|chi|zho|yue)\b/.test(tag) ? 1 : 0;
    };
    let best = -1;
    answer.subtitles.forEach((subtitle, index) => {
      if (rank(subtitle.language) > (best < 0 ? 0 : rank(answer.subtitles[best].language)))
        best = index;
    });
    return best;
  }

  let subtitle = -1;
  function showSubtitle(chosen) {
    subtitle = chosen;
    tracks.forEach((track, index) => {
      // Given its address only once chosen: the engine's own choice of tracks loads what it can.
      if (index === chosen && !track.src) track.src = answer.subtitles[index].src;
      track.track.mode = index === chosen ? 'showing' : 'disabled';
    });
  }
  const shownSubtitle = () => tracks.findIndex((track) => track.track.mode === 'showing');

  function update() {
    const time = video.currentTime;
    const length = duration();
    seek.setAttribute('aria-valuenow', time.toFixed(1));
    seek.setAttribute('aria-valuemax', length.toFixed(1));
    seek.setAttribute('aria-valuetext', `${clock(time)} / ${clock(length)}`);
    $('played').style.width = length ? `${(100 * time) / length}%` : '0';
    $('time').textContent = `${clock(time)} / ${clock(length)}`;
    const chapter = answer.chapters[chapterAt(time)];
    $('chapter').textContent = chapter ? chapter.title : '';
    buttons.play.textContent = video.paused ? '▶' : '❚❚';
    buttons.play.setAttribute('aria-label', video.paused ? texts.play : texts.pause);
    buttons.mute.textContent = video.muted || video.volume === 0 ? '🔇' : '🔊';
    buttons.mute.setAttribute('aria-label', video.muted ? texts.unmute : texts.mute);
    buttons.mute.setAttribute('aria-pressed', String(video.muted));
    volume.value = video.muted ? 0 : video.volume;
    // What each menu holds now is read out with its name.
    const label = (button, name, value) => {
      button.textContent = value;
      button.setAttribute('aria-label', `${name} ${value}`);
    };
    label(buttons.speed, texts.speed, `${video.playbackRate}×`);
    const shown = tracks[shownSubtitle()];
    label(buttons.subtitles, texts.subtitles, shown ? shown.label : texts.subtitlesOff);
    if (heights[currentHeight()])
      label(buttons.quality, texts.quality, `${heights[currentHeight()].height}p`);
    if ('setPositionState' in navigator.mediaSession && length && Number.isFinite(length)) {
      navigator.mediaSession.setPositionState({
        duration: length, playbackRate: video.playbackRate, position: Math.min(time, length),
      });
    }
  }

  // The controls stay while the video is paused or the mouse moves, and fade otherwise.
  function wake() {
    player.classList.remove('idle');
    clearTimeout(idleTimer);
    idleTimer = setTimeout(() => {
      if (!video.paused && menu.hidden) player.classList.add('idle');
    }, 2500);
  }

  const actions = {
    ' ': toggle, k: toggle, K: toggle,
    ArrowLeft: () => seekBy(-5), ArrowRight: () => seekBy(5),
    j: () => seekBy(-10), J: () => seekBy(-10), l: () => seekBy(10), L: () => seekBy(10),
    ArrowUp: () => setVolume(video.volume + 0.05), ArrowDown: () => setVolume(video.volume - 0.05),
    m: () => (video.muted = !video.muted), M: () => (video.muted = !video.muted),
    f: fullscreen, F: fullscreen,
    '<': () => stepSpeed(-1), '>': () => stepSpeed(1),
    PageUp: () => stepChapter(-1), PageDown: () => stepChapter(1),
    '?': () => (keys.hidden = !keys.hidden),
    Escape: () => {
      menu.hidden = true;
      keys.hidden = true;
    },
  };
  // A live stream has no end to count from.
  for (let digit = 0; digit <= 9; digit++)
    actions[String(digit)] = () => duration() && seekTo((duration() * digit) / 10);

  document.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.altKey || event.metaKey || bar.hidden) return;
    const action = actions[event.key];
    // Esc is the window's (it leaves fullscreen, or closes the window) unless it closes ours.
    if (!action || (event.key === 'Escape' && menu.hidden && keys.hidden)) return;
    if (event.key === ' ' && event.target instanceof HTMLButtonElement) return;
    event.preventDefault();
    action();
    update();
    wake();
  });

  function seekFromPointer(event) {
    const box = seek.getBoundingClientRect();
    seekTo((duration() * (event.clientX - box.left)) / box.width);
  }
  seek.addEventListener('pointerdown', (event) => {
    seek.setPointerCapture(event.pointerId);
    seekFromPointer(event);
  });
  seek.addEventListener('pointermove', (event) => {
    if (seek.hasPointerCapture(event.pointerId)) seekFromPointer(event);
  });

  buttons.play.addEventListener('click', toggle);
  video.addEventListener('click', toggle);
  buttons.mute.addEventListener('click', () => (video.muted = !video.muted));
  volume.addEventListener('input', () => setVolume(Number(volume.value)));
  buttons.fullscreen.addEventListener('click', fullscreen);
  buttons.speed.addEventListener('click', () => openMenu(buttons.speed, speeds.map((rate) => ({
    label: `${rate}×`, checked: rate === video.playbackRate, choose: () => setSpeed(rate),
  }))));
  buttons.quality.addEventListener('click', () => openMenu(buttons.quality,
    heights.map(({ height }, index) => ({ height, index }))
      .sort((a, b) => b.height - a.height)
      .map(({ height, index }) => ({
        label: `${height}p`, checked: index === currentHeight(), choose: () => chooseHeight(index),
      }))));
  buttons.subtitles.addEventListener('click', () => openMenu(buttons.subtitles, [
    { label: texts.subtitlesOff, checked: shownSubtitle() < 0, choose: () => showSubtitle(-1) },
    ...tracks.map((track, index) => ({
      label: track.label, checked: index === shownSubtitle(), choose: () => showSubtitle(index),
    })),
  ]));
  buttons.chapters.addEventListener('click', () => openMenu(buttons.chapters,
    answer.chapters.map((chapter, index) => ({
      label: `${clock(chapter.start)}　${chapter.title}`,
      checked: index === chapterAt(video.currentTime),
      choose: () => seekTo(chapter.start),
    }))));
  for (const name of ['timeupdate', 'play', 'pause', 'ratechange', 'volumechange',
                      'durationchange', 'seeking'])
    video.addEventListener(name, update);
  video.addEventListener('durationchange', markChapters);
  video.addEventListener('pause', wake);
  video.addEventListener('play', wake);
  player.addEventListener('pointermove', wake);

  function markChapters() {
    const length = duration();
    $('marks').replaceChildren(...answer.chapters.slice(1).map((chapter) => {
      const mark = document.createElement('span');
      mark.className = 'mark';
      mark.title = chapter.title;
      mark.style.left = length ? `${(100 * chapter.start) / length}%` : '0';
      return mark;
    }));
  }

  function startMediaSession() {
    if (!('mediaSession' in navigator)) return;
    const session = navigator.mediaSession;
    const describe = () => {
      session.metadata = new MediaMetadata({
        title: answer.title || '', artist: answer.uploader || '',
        artwork: answer.thumbnail ? [{ src: answer.thumbnail }] : [],
      });
    };
    describe();
    // The engine's desktop session starts with the playing; it reads the metadata from then on.
    video.addEventListener('playing', describe, { once: true });
    const handlers = {
      play: () => video.play().catch(() => {}),
      pause: () => video.pause(),
      stop: () => {
        video.pause();
        seekTo(0);
      },
      seekto: (details) => seekTo(details.seekTime),
      seekbackward: (details) => seekBy(-(details.seekOffset || 10)),
      seekforward: (details) => seekBy(details.seekOffset || 10),
    };
    for (const [action, handler] of Object.entries(handlers)) {
      try {
        session.setActionHandler(action, (details) => {
          handler(details);
          update();
        });
      } catch {
        // An action this engine does not know.
      }
    }
    video.addEventListener('play', () => (session.playbackState = 'playing'));
    video.addEventListener('pause', () => (session.playbackState = 'paused'));
  }

  return {
    start(resolved) {
      answer = resolved;
      tracks = answer.subtitles.map((subtitle) => {
        const track = document.createElement('track');
        track.kind = 'subtitles';
        track.srclang = subtitle.language;
        track.label = subtitle.name || languageName(subtitle.language);
        // Above the controls rather than under them: the fourth line from the bottom.
        const lift = () => {
          for (const cue of track.track.cues || []) {
            if (cue.line === 'auto') cue.line = -4;
          }
        };
        track.addEventListener('load', lift);
        track.track.addEventListener('cuechange', lift);
        video.appendChild(track);
        return track;
      });
      const chosen = defaultSubtitle();
      if (tracks[chosen]) tracks[chosen].default = true;
      showSubtitle(chosen);
      // Loading a stream runs the engine's own choice of tracks, which knows nothing of this one.
      video.addEventListener('loadedmetadata', () => {
        showSubtitle(subtitle);
        update();
      });
      buttons.subtitles.hidden = tracks.length === 0;
      buttons.chapters.hidden = answer.chapters.length === 0;
      bar.hidden = false;
      startMediaSession();
      markChapters();
      update();
      wake();
    },
    // The heights on offer, the one playing and how to switch to another.
    offerHeights(offered, current, choose) {
      heights = offered;
      currentHeight = current;
      chooseHeight = choose;
      buttons.quality.hidden = heights.length < 2;
      update();
    },
    update,
  };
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

const controls = playerControls();
answered.then(play, () => show(texts.mediaFailed));
