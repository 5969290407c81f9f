"""HTTP, HTTPS and FTP servers on 127.0.0.1 for the download tests.

Usage: local_servers.py FOLDER READY_FILE
Serves FOLDER; writes "http https ftp" ports to READY_FILE once listening.
Every request's User-Agent and Authorization go to FOLDER/requests.log.
The https server's certificate is FOLDER/cert.pem.
"""
import http.server
import os
import socketserver
import ssl
import subprocess
import sys
import threading

folder, ready = sys.argv[1], sys.argv[2]
log = os.path.join(folder, "requests.log")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(log, "a") as f:
            f.write("%s|%s|%s\n" % (self.path, self.headers.get("User-Agent", ""),
                                    self.headers.get("Authorization", "")))
        # Redirects: /to-http and /to-https lead to img.png on the http or the
        # https server; /via-https goes to the https server's /to-http.
        targets = {"/to-http": "http://127.0.0.1:%d/img.png" % HTTP_PORT,
                   "/to-https": "https://127.0.0.1:%d/img.png" % HTTPS_PORT,
                   "/via-https": "https://127.0.0.1:%d/to-http" % HTTPS_PORT}
        if self.path in targets:
            self.send_response(302)
            self.send_header("Location", targets[self.path])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if self.path == "/missing.png":
            body = b"<html>not here</html>"
            self.send_response(404)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        name = self.path.lstrip("/").split("?")[0]
        with open(os.path.join(folder, "img.png" if name.startswith("nolength") else name), "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "image/png")
        if name.startswith("short"):
            self.send_header("Content-Length", str(len(body) + 100))
        elif not name.startswith("nolength"):
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        if name.startswith("nolength") or name.startswith("short"):
            self.close_connection = True


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a request for a missing file just ends its connection


http_srv = Server(("127.0.0.1", 0), Handler)
HTTP_PORT = http_srv.server_address[1]
https_srv = Server(("127.0.0.1", 0), Handler)
HTTPS_PORT = https_srv.server_address[1]
# Self-signed: refused unless a client is told to trust cert.pem.
cert = os.path.join(folder, "cert.pem")
subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", cert, "-out", cert,
                "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
               check=True, capture_output=True)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert)
https_srv.socket = ctx.wrap_socket(https_srv.socket, server_side=True)

from pyftpdlib.authorizers import DummyAuthorizer  # noqa: E402
from pyftpdlib.handlers import FTPHandler  # noqa: E402
from pyftpdlib.servers import FTPServer  # noqa: E402
import logging  # noqa: E402
logging.getLogger("pyftpdlib").setLevel(logging.CRITICAL)
logging.getLogger("pyftpdlib").addHandler(logging.NullHandler())
auth = DummyAuthorizer()
auth.add_user("u", "p", folder, perm="elr")
FTPHandler.authorizer = auth
ftp_srv = FTPServer(("127.0.0.1", 0), FTPHandler)

for srv in (http_srv, https_srv):
    threading.Thread(target=srv.serve_forever, daemon=True).start()
with open(ready + ".tmp", "w") as f:
    f.write("%d %d %d\n" % (HTTP_PORT, https_srv.server_address[1], ftp_srv.address[1]))
os.rename(ready + ".tmp", ready)
ftp_srv.serve_forever()
