"""Keeps yt-dlp imported and ready: reads one JSON list of yt-dlp arguments per line on stdin
and answers each with one JSON line: {"info": ...} or {"error": "..."}. The first line it
writes is {"ready": VERSION}. Arguments are yt-dlp's own, so a run means what `yt-dlp ARGS`
means."""

import json
import os
import sys
import zipfile

program = sys.argv[1]
# A release of yt-dlp is a zip archive with Python inside; Debian's is a script over the
# installed module.
if zipfile.is_zipfile(program):
    sys.path.insert(0, program)

# yt-dlp may print to stdout; the answers keep a descriptor of their own.
answers = os.fdopen(os.dup(1), "w", encoding="utf-8")
os.dup2(2, 1)

import yt_dlp  # noqa: E402
from yt_dlp.utils import DownloadError  # noqa: E402

answers.write(json.dumps({"ready": yt_dlp.version.__version__}) + "\n")
answers.flush()

for line in sys.stdin:
    try:
        parsed = yt_dlp.parse_options(json.loads(line))
        # The command line only prints what it ignores; here the failure is the answer.
        options = {**parsed.ydl_opts, "ignoreerrors": False}
        with yt_dlp.YoutubeDL(options) as ydl:
            info = ydl.sanitize_info(ydl.extract_info(parsed.urls[0], download=False))
        answer = {"info": info} if info else {"error": "no result"}
    except (DownloadError, Exception) as error:  # every failure is an answer, not an exit
        answer = {"error": str(error)}
    except SystemExit as stop:
        answer = {"error": f"yt-dlp stopped: {stop}"}
    answers.write(json.dumps(answer, ensure_ascii=False) + "\n")
    answers.flush()
