#!/usr/bin/env python3
"""A manifest server for the update check's tests, on 127.0.0.1 only.

manifest-server.py PORT_FILE LOG_FILE: binds a free port, writes it to PORT_FILE, logs each
request's path to LOG_FILE and answers by path (see RESPONSES). Exits by itself after two
minutes; the test kills it sooner.
"""
import http.server
import json
import os
import sys
import threading
import time


def manifest(build, **extra):
    body = {"schema": 1, "product": "lumetta-beta2", "channel": "beta", "build": build,
            "platforms": {"linux": True, "macos": True, "windows": True}}
    body.update(extra)
    return json.dumps(body).encode()


def padded(build, size):
    text = manifest(build)
    return text[:-1] + b" " * (size - len(text)) + b"}"


def deep(levels):
    # The manifest's object is the first level.
    return manifest(74)[:-1] + b', "x": ' + b"[" * (levels - 1) + b"]" * (levels - 1) + b"}"


# path -> (status, headers, body); body None: answer nothing at all.
RESPONSES = {
    "/valid": (200, {}, manifest(74)),
    "/latest": (200, {}, manifest(73)),
    "/valid-4096-unannounced": (200, {"length": False}, padded(74, 4096)),
    "/not-found": (404, {}, b"not here"),
    "/announced-4097": (200, {}, padded(74, 4097)),
    "/unannounced-4097": (200, {"length": False}, padded(74, 4097)),
    "/endless": (200, {"length": False, "endless": True}, b"{"),
    "/stall": (200, {}, None),
    "/stall-body": (200, {"length": 300, "stall": True}, b'{"schema": 1, '),
    "/deep": (200, {}, deep(9)),
    "/wrong-types": (200, {}, manifest("74")),
    "/redirect": (302, {"location": "/valid"}, b""),
    "/huge-head": (200, {"padding": 10000}, manifest(74)),
    "/chunked": (200, {"length": False, "chunked": True}, manifest(74)),
    "/cut-short": (200, {"length": 500}, manifest(74)),
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(LOG_FILE, "a") as log:
            log.write(self.path + "\n")
        status, options, body = RESPONSES.get(self.path, (404, {}, b""))
        if body is None:
            time.sleep(60)
            return
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        length = options.get("length", True)
        if length is True:
            self.send_header("Content-Length", str(len(body)))
        elif length is not False:
            self.send_header("Content-Length", str(length))
        if "location" in options:
            self.send_header("Location", options["location"])
        if "padding" in options:
            self.send_header("X-Padding", "a" * options["padding"])
        if options.get("chunked"):
            self.send_header("Transfer-Encoding", "chunked")
            body = b"%x\r\n%s\r\n0\r\n\r\n" % (len(body), body)
        self.end_headers()
        try:
            self.wfile.write(body)
            self.wfile.flush()
            if options.get("stall"):
                time.sleep(60)
            # An endless body, bounded so that the server still stops by itself.
            for _ in range(100000 if options.get("endless") else 0):
                self.wfile.write(b"[" * 1024)
        except (BrokenPipeError, ConnectionResetError):
            pass


LOG_FILE = sys.argv[2]
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
open(LOG_FILE, "w").close()
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.replace(sys.argv[1] + ".tmp", sys.argv[1])
threading.Timer(120, lambda: os._exit(0)).start()
server.serve_forever()
