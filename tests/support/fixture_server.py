#!/usr/bin/env python3
"""The fixture content site: a small HTTP server on 127.0.0.1 that serves a directory, makes up a
page for every site address that has no file (the page shows its own path), logs every request it
gets as one JSON line, and injects faults on request.

Faults are asked for by a path prefix, so that the client under test sees an ordinary address:
    /__fault/<faults>/<real path>
where <faults> is a comma-separated list of
    drop=N       close the connection after N body bytes
    times=K      apply drop/status/stall to the first K requests of this fault list only (default: all)
    norange      ignore Range headers (always answer 200 with the whole file)
    status=S     answer with status S and a short body
    stall=head   accept the request and never answer
    stall=body   send the headers, then never send the body
    delay=MS     wait MS milliseconds before answering
    rate=BPS     send the body at about BPS bytes per second, in small pieces ten times a second
    changed=K    from the K-th request of this fault list on (counting from 0) serve a changed file: every
                 byte inverted and the bytes "-changed-on-site\n" appended, with another ETag
                 and Last-Modified
    novalidators send no ETag and no Last-Modified (If-Range then never matches)
    redirect=N   answer 302 to the same address with redirect=N-1 in place of redirect=N; at 0 serve
    endless      answer 200 with a body that never ends (no Content-Length), until the client leaves (at
                 the rate given by rate=, else as fast as it goes)
    samesite=S   with /__cookie/set: the cookies carry SameSite=S
    session      with /__cookie/set: session cookies (no Max-Age) in place of ones that last a year
    location=U   answer 302 with Location U (percent-encoded in the path: location=http%3A%2F%2F...)
    attachment=N serve the file as a download named N (percent-encoded UTF-8): Content-Disposition
Files are served with ETag and Last-Modified; a Range request whose If-Range matches neither gets
the whole file (200), as HTTP says.
Other special addresses:
    /__cookie/set?NAME=VALUE   sets a cookie that lasts a year
POST is answered as GET, after reading the body.
    /__cookie/show             a page that shows the cookies the browser sent
Faults can also be tied to a site address, for a client whose addresses are fixed:
    --fault PATH=FAULTS   (repeatable) a request of exactly PATH gets FAULTS as if it had asked for
                          /__fault/FAULTS/PATH
Options: --root DIR  --port N (0: any free port)  --port-file FILE  --log FILE  --delay-ms MS
"""
import argparse
import email.utils
import hashlib
import html
import json
import os
import socketserver
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MIME = {
    ".htm": "text/html; charset=utf-8", ".html": "text/html; charset=utf-8", ".asp": "text/html; charset=utf-8",
    ".swf": "application/x-shockwave-flash", ".txt": "text/plain", ".exe": "application/octet-stream",
    ".mp3": "audio/mpeg", ".jpg": "image/jpeg", ".png": "image/png", ".js": "text/javascript",
    ".wasm": "application/wasm", ".css": "text/css",
}

_counters = {}
_counters_lock = threading.Lock()
_log_lock = threading.Lock()


def made_up_page(path):
    """A page for a site address without a file: it shows its own path, on a colour of its own."""
    digest = hashlib.sha1(path.encode("utf-8")).digest()
    colour = "#%02x%02x%02x" % (160 + digest[0] % 96, 160 + digest[1] % 96, 160 + digest[2] % 96)
    shown = html.escape(path)
    return (
        "<!DOCTYPE html><html><head><meta charset='utf-8'><title>%s</title></head>"
        "<body style='background:%s;font:bold 28px sans-serif;margin:12px'>"
        "<div id='path'>%s</div><a id='link' href='/linked.htm'>link</a></body></html>" % (shown, colour, shown)
    ).encode("utf-8")


def parse_fault(faults_text):
    fault = {}
    for part in faults_text.split(","):
        if not part:
            continue
        key, _, value = part.partition("=")
        fault[key] = value
    return fault


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QuillmereFixture/1"

    def log_message(self, *args):
        pass

    def log_request_line(self, extra=None):
        entry = {"method": self.command, "path": self.path, "time": time.time()}
        for header in ("Range", "If-Range", "Cookie", "User-Agent", "Origin"):
            if self.headers.get(header):
                entry[header.lower()] = self.headers.get(header)
        if extra:
            entry.update(extra)
        line = json.dumps(entry, ensure_ascii=False)
        with _log_lock:
            if self.server.log_file:
                with open(self.server.log_file, "a", encoding="utf-8") as log:
                    log.write(line + "\n")
            else:
                print(line, flush=True)

    def do_HEAD(self):
        self.handle_get(head=True)

    def do_GET(self):
        self.handle_get(head=False)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        self.handle_get(head=False)

    def handle_get(self, head):
        path = self.path
        fault = {}
        faults_text = None
        if path.startswith("/__fault/"):
            faults_text, _, rest = path[len("/__fault/"):].partition("/")
        elif urllib.parse.urlsplit(path).path in self.server.path_faults:
            faults_text, rest = self.server.path_faults[urllib.parse.urlsplit(path).path], path[1:]
        if faults_text is not None:
            fault = parse_fault(faults_text)
            with _counters_lock:
                count = _counters.get(faults_text, 0)
                _counters[faults_text] = count + 1
            if "changed" in fault:
                fault["changed"] = count >= int(fault["changed"])
            if "times" in fault and count >= int(fault["times"]):
                fault = {k: v for k, v in fault.items() if k in ("norange", "rate", "changed", "novalidators")}
            if "redirect" in fault and int(fault["redirect"]) > 0:
                fewer = faults_text.replace("redirect=%s" % fault["redirect"], "redirect=%d" % (int(fault["redirect"]) - 1))
                self.log_request_line()
                self.send_response(302)
                self.send_header("Location", "/__fault/%s/%s" % (fewer, rest))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if "location" in fault:
                self.log_request_line()
                self.send_response(302)
                self.send_header("Location", urllib.parse.unquote(fault["location"]))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            path = "/" + rest
        self.log_request_line({"served": path} if path != self.path else None)
        if self.server.delay_ms:
            time.sleep(self.server.delay_ms / 1000.0)
        if "delay" in fault:
            time.sleep(int(fault["delay"]) / 1000.0)
        if fault.get("stall") == "head":
            self.stall()
            return
        if "status" in fault:
            self.send_simple(int(fault["status"]), b"fault\n")
            return
        if "endless" in fault:
            self.send_endless(head, int(fault["rate"]) if "rate" in fault else None)
            return
        parsed = urllib.parse.urlsplit(path)
        if parsed.path == "/__cookie/set":
            self.set_cookies(parsed.query, fault.get("samesite"), "session" in fault)
            return
        if parsed.path == "/__cookie/show":
            cookies = html.escape(self.headers.get("Cookie", ""))
            self.send_simple(200, ("<html><body><div id='cookies'>%s</div></body></html>" % cookies).encode(),
                             "text/html; charset=utf-8")
            return
        body, ctype, mtime = self.resolve(urllib.parse.unquote(parsed.path))
        if body is None:
            self.send_simple(404, b"not found\n")
            return
        validators = {}
        if fault.get("changed"):
            inverted = int.from_bytes(body, "big") ^ ((1 << (8 * len(body))) - 1)
            body = inverted.to_bytes(len(body), "big") + b"-changed-on-site\n"
            mtime = (mtime or 0) + 3600
        if "novalidators" not in fault:
            validators["ETag"] = '"%s"' % hashlib.sha1(body).hexdigest()[:20]
            if mtime is not None:
                validators["Last-Modified"] = email.utils.formatdate(mtime, usegmt=True)
        self.send_body(body, ctype, fault, head, validators)

    def resolve(self, url_path):
        root = self.server.root
        local = os.path.normpath(os.path.join(root, url_path.lstrip("/")))
        if not (local == root or local.startswith(root + os.sep)):
            return None, None, None
        if os.path.isdir(local):
            local = os.path.join(local, "index.htm")
        ext = os.path.splitext(url_path)[1].lower()
        if os.path.isfile(local):
            with open(local, "rb") as f:
                return (f.read(), MIME.get(os.path.splitext(local)[1].lower(), "application/octet-stream"),
                        int(os.path.getmtime(local)))
        if ext in (".asp", ".htm", ".html") or ext == "":
            return made_up_page(self.path if not self.path.startswith("/__fault/") else url_path), MIME[".htm"], None
        return None, None, None

    def send_simple(self, status, body, ctype="text/plain"):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def set_cookies(self, query, same_site=None, session=False):
        self.send_response(200)
        for name, value in urllib.parse.parse_qsl(query):
            attributes = "" if session else "; Max-Age=31536000"
            attributes += "; SameSite=%s" % same_site if same_site else ""
            self.send_header("Set-Cookie", "%s=%s; Path=/%s" % (name, value, attributes))
        body = b"<html><body>cookie set</body></html>"
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_body(self, body, ctype, fault, head, validators):
        start, status = 0, 200
        range_header = self.headers.get("Range")
        if_range = self.headers.get("If-Range")
        if if_range is not None and if_range not in validators.values():
            range_header = None  # the client's copy is of another version: it gets the whole file
        if range_header and "norange" not in fault and range_header.startswith("bytes="):
            first = range_header[len("bytes="):].split("-")[0]
            if first.isdigit():
                start = int(first)
                if start >= len(body):
                    self.send_response(416)
                    self.send_header("Content-Range", "bytes */%d" % len(body))
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                status = 206
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body) - start))
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Cache-Control", "no-store")
        if "attachment" in fault:
            self.send_header("Content-Disposition", "attachment; filename*=UTF-8''%s" % fault["attachment"])
        for name, value in validators.items():
            self.send_header(name, value)
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, len(body) - 1, len(body)))
        self.end_headers()
        if head:
            return
        if fault.get("stall") == "body":
            self.stall()
            return
        payload = memoryview(body)[start:]
        limit = int(fault["drop"]) if "drop" in fault else None
        rate = int(fault["rate"]) if "rate" in fault else None
        sent, chunk = 0, 65536
        if rate:
            chunk = max(1, min(chunk, rate // 10))
        try:
            while sent < len(payload):
                end = min(len(payload), sent + chunk)
                if limit is not None and end > limit:
                    end = limit
                if end > sent:
                    self.wfile.write(payload[sent:end])
                    if rate:
                        time.sleep((end - sent) / rate)
                sent = end
                if limit is not None and sent >= limit:
                    self.wfile.flush()
                    self.close_connection = True
                    self.connection.shutdown(2)
                    return
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def send_endless(self, head, rate=None):
        self.close_connection = True
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if head:
            return
        chunk = b"\0" * (max(1, rate // 10) if rate else 65536)
        try:
            while not self.server.stopping.is_set():
                self.wfile.write(chunk)
                if rate:
                    self.wfile.flush()
                    time.sleep(0.1)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def stall(self):
        self.close_connection = True
        try:
            while not self.server.stopping.wait(0.5):
                if self.rfile.peek(1) == b"" if hasattr(self.rfile, "peek") else False:
                    break
        except (OSError, ValueError):
            pass


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    path_faults = {}  # site path -> faults; servers built on this one (the demo's) start with none


def add_listening_options(parser):
    """The options of every site server built on this one: --port (0: any free one), --port-file
    (where the port is written once the server listens) and --log (the request log)."""
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file")
    parser.add_argument("--log")


def make_server(handler, args, root, delay_ms=0):
    """A server on 127.0.0.1 at args.port serving root with handler, logging to args.log."""
    server = Server(("127.0.0.1", args.port), handler)
    server.root = root
    server.log_file = args.log
    server.delay_ms = delay_ms
    server.stopping = threading.Event()
    return server


def serve(server, args, name):
    """Writes the port to args.port_file (whole, by a rename), says where the site named name is,
    then serves until interrupted."""
    port = server.server_address[1]
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(str(port))
        os.replace(tmp, args.port_file)
    print("%s on http://127.0.0.1:%d/ serving %s" % (name, port, server.root), file=sys.stderr, flush=True)
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    finally:
        server.stopping.set()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    add_listening_options(parser)
    parser.add_argument("--delay-ms", type=int, default=0)
    parser.add_argument("--fault", action="append", default=[], metavar="PATH=FAULTS")
    args = parser.parse_args()
    server = make_server(Handler, args, os.path.realpath(args.root), args.delay_ms)
    server.path_faults = dict(entry.split("=", 1) for entry in args.fault)
    serve(server, args, "fixture site")


if __name__ == "__main__":
    main()
