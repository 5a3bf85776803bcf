#!/usr/bin/env python3
"""A web server that answers the way broken or hostile servers do.

Usage: misbehaving_server.py FOLDER
Listens on 127.0.0.1 at a free port, and at a second one that accepts connections and never says a
word (SILENT), and prints "silent M port N" once both listen.
  /missing.zip          404
  /truncated.zip        declares 100000 bytes, sends 1000, hangs up
  /endless.zip          an endless body without a declared length
  /huge.zip             declares 10 GiB, sends an endless body
  /choices.zip          300 with FOLDER/demo.zip as its body and nowhere to go
  /to-file.zip          302 to file://FOLDER/secret.zip
  /to-http/NAME         302 to /NAME on this server
  /stall.zip            declares 90859 bytes, then sends nothing
  /drip.zip             declares 90859 bytes, then sends one byte every 0.2 s
  /silent.zip           reads the request and never answers
  /steady/NAME          FOLDER/NAME in some 50 pieces, evenly over 4 s
  /NAME                 FOLDER/NAME as it is
"""
import http.server
import os
import socket
import sys
import threading
import time

FOLDER = os.path.abspath(sys.argv[1])
CHUNK = b"\0" * 65536


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=FOLDER, **kwargs)

    def log_message(self, *args):
        pass

    def endless(self, declared):
        self.send_response(200)
        self.send_header("Content-Type", "application/zip")
        if declared:
            self.send_header("Content-Length", str(declared))
        self.end_headers()
        try:
            while True:
                self.wfile.write(CHUNK)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def hold(self):
        """Waits, saying nothing, until the client hangs up."""
        try:
            self.wfile.flush()
            while self.rfile.read(1):
                pass
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    def declare(self, size):
        self.send_response(200)
        self.send_header("Content-Type", "application/zip")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        self.wfile.flush()

    def drip(self):
        self.declare(90859)
        try:
            for _ in range(90859):
                self.wfile.write(b"P")
                self.wfile.flush()
                time.sleep(0.2)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def steady(self, name):
        body = open(os.path.join(FOLDER, name), "rb").read()
        size = max(1, -(-len(body) // 50))
        pieces = [body[i:i + size] for i in range(0, len(body), size)]
        pause = 4.0 / max(1, len(pieces))
        self.declare(len(body))
        try:
            for piece in pieces:
                self.wfile.write(piece)
                self.wfile.flush()
                time.sleep(pause)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        if self.path == "/missing.zip":
            self.send_error(404)
        elif self.path == "/truncated.zip":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"PK\3\4" + b"x" * 996)
            self.wfile.flush()
            self.close_connection = True
        elif self.path == "/endless.zip":
            self.endless(0)
        elif self.path == "/huge.zip":
            self.endless(10 << 30)
        elif self.path == "/choices.zip":
            body = open(os.path.join(FOLDER, "demo.zip"), "rb").read()
            self.send_response(300)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif self.path == "/to-file.zip":
            self.redirect("file://" + os.path.join(FOLDER, "secret.zip"))
        elif self.path == "/stall.zip":
            self.declare(90859)
            self.hold()
        elif self.path == "/drip.zip":
            self.drip()
        elif self.path == "/silent.zip":
            self.hold()
        elif self.path.startswith("/steady/"):
            self.steady(os.path.basename(self.path))
        elif self.path.startswith("/to-http/"):
            self.redirect(self.path[len("/to-http"):])
        else:
            super().do_GET()


def keep_silent(listener):
    held = []
    while True:
        connection, _ = listener.accept()
        held.append(connection)


silent = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
silent.bind(("127.0.0.1", 0))
silent.listen(16)
threading.Thread(target=keep_silent, args=(silent,), daemon=True).start()

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print("silent", silent.getsockname()[1], "port", server.server_address[1], flush=True)
server.serve_forever()
