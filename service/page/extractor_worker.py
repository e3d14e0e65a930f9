"""Keeps yt-dlp imported and ready: reads one JSON list of yt-dlp arguments per line on stdin
and answers each with one JSON line: {"info": ...} or {"error": "..."}. The first line it
writes is {"ready": VERSION}. Arguments are yt-dlp's own, so a run means what `yt-dlp ARGS`
means.

    python3 -c SCRIPT PROGRAM OPTIONS_JSON

OPTIONS_JSON are the options that every address will come with: yt-dlp is set up with them
before it says it is ready, and an address with them only needs its extraction."""

import http.server
import json
import os
import sys
import threading
import zipfile

program = sys.argv[1]
options = json.loads(sys.argv[2])
# A release of yt-dlp is a zip archive with Python inside; Debian's is a script over the
# installed module.
if zipfile.is_zipfile(program):
    sys.path.insert(0, program)

# yt-dlp may print to stdout; the answers keep a descriptor of their own.
answers = os.fdopen(os.dup(1), "w", encoding="utf-8")
os.dup2(2, 1)

import yt_dlp  # noqa: E402
from yt_dlp.utils import DownloadError  # noqa: E402


def downloader(arguments):
    parsed = yt_dlp.parse_options(arguments)
    # The command line only prints what it ignores; here the failure is the answer.
    return yt_dlp.YoutubeDL({**parsed.ydl_opts, "ignoreerrors": False}), parsed.urls[0]


# Matching an address compiles every site's pattern once: about a second, done before any
# address comes, as is setting yt-dlp up with the options.
def warm_up():
    """The first page yt-dlp reads costs it about a second more than the next: it compiles every
    site's address and embed patterns. A page of nothing, served here, pays for that now."""

    class Blank(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            body = b"<!doctype html><html><head><title>-</title></head><body></body></html>"
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Blank)
    # Stopping waits for the serving loop to look again: short looks keep the wait short.
    threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.02},
                     daemon=True).start()
    try:
        ydl, address = downloader(options + ["--", f"http://127.0.0.1:{server.server_port}/"])
        with ydl:
            ydl.extract_info(address, download=False)
    except (DownloadError, Exception):  # a page of nothing has no video: that is all it says
        pass
    finally:
        server.shutdown()
        server.server_close()


warm_up()
ready_made, _ = downloader(options + ["--", "https://warm.invalid/"])

answers.write(json.dumps({"ready": yt_dlp.version.__version__}) + "\n")
answers.flush()

for line in sys.stdin:
    try:
        arguments = json.loads(line)
        if arguments[:-1] == options + ["--"]:
            ydl, address = ready_made, arguments[-1]
        else:
            ydl, address = downloader(arguments)
        with ydl:
            info = ydl.sanitize_info(ydl.extract_info(address, download=False))
        answer = {"info": info} if info else {"error": "no result"}
    except (DownloadError, Exception) as error:  # every failure is an answer, not an exit
        answer = {"error": str(error)}
    except SystemExit as stop:
        answer = {"error": f"yt-dlp stopped: {stop}"}
    answers.write(json.dumps(answer, ensure_ascii=False) + "\n")
    answers.flush()
