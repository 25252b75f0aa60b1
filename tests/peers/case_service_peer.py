#!/usr/bin/python3
"""Test peers of the case service client.

  make-ca DIR          a test authority (ca.pem) with server certificates signed by it:
                       server (127.0.0.1, localhost), wronghost (elsewhere.invalid); and
                       a self-signed one (selfsigned)
  http SCRIPT LOG      the web service: answers each request as SCRIPT (JSON) says and
                       appends {"path", "query"} of every request to LOG before answering
  ftp ROOT USER PASS   an FTP server over ROOT; uploads land there; with TLS, the protocol
                       of each secured data connection is appended to ROOT_data_tls.log

Options: --cert C --key K serve TLS (explicit TLS for FTP); --port N listens on port N
(HTTP; default: any free port); --masquerade A makes the
FTP server announce A in its passive replies. Each server prints "PORT n" once it
listens and runs until it is terminated.

SCRIPT: {"ops": {NAME: ANSWER}, "files": {PATH: FILE}} where NAME is the last segment
of the request path and ANSWER is {"status": 200, "body": "..."}, {"by": KEY, "answers":
{VALUE: ANSWER}, "default": ANSWER} (chosen by a query value) or {"mode": "continue500"}
(100 Continue, then 500) or {"mode": "stall"} (headers and a few bytes, then silence).
"""
import json
import os
import shutil
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def make_ca(folder):
    os.makedirs(folder, exist_ok=True)

    def run(*args):
        subprocess.run(["openssl", *args], check=True, capture_output=True)

    p = lambda n: os.path.join(folder, n)
    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Vistrel Test CA",
        "-keyout", p("ca.key"), "-out", p("ca.pem"),
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    for name, san in (("server", "IP:127.0.0.1,DNS:localhost"), ("wronghost", "DNS:elsewhere.invalid")):
        run("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + name, "-keyout", p(name + ".key"),
            "-out", p(name + ".csr"))
        with open(p(name + ".ext"), "w") as f:
            f.write("subjectAltName=" + san + "\nbasicConstraints=CA:FALSE\n")
        run("x509", "-req", "-in", p(name + ".csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"),
            "-CAcreateserial", "-days", "2", "-extfile", p(name + ".ext"), "-out", p(name + ".pem"))
    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
        "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", p("selfsigned.key"), "-out", p("selfsigned.pem"))


def option(args, name, default=None):
    if name in args:
        i = args.index(name)
        value = args[i + 1]
        del args[i:i + 2]
        return value
    return default


def announce(port):
    sys.stdout.write("PORT %d\n" % port)
    sys.stdout.flush()


def serve_http(script_path, log_path, cert, key, port=0):
    with open(script_path, encoding="utf-8") as f:
        script = json.load(f)
    log_lock = threading.Lock()

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            record = {"path": url.path, "query": urllib.parse.parse_qs(url.query, keep_blank_values=True)}
            with log_lock, open(log_path, "a", encoding="utf-8") as log:
                log.write(json.dumps(record, ensure_ascii=False) + "\n")
            if url.path in script.get("files", {}):
                path = script["files"][url.path]
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(os.path.getsize(path)))
                self.end_headers()
                with open(path, "rb") as f:
                    shutil.copyfileobj(f, self.wfile, 1 << 20)
                return
            name = url.path.rsplit("/", 1)[-1]
            answer = script.get("ops", {}).get(name, {"status": 404, "body": "<html><body>missing</body></html>"})
            if "by" in answer:
                # {"by": KEY, "answers": {VALUE: ANSWER}, "default": ANSWER}: chosen by a query value.
                value = record["query"].get(answer["by"], [""])[0]
                answer = answer.get("answers", {}).get(value, answer.get("default", {"status": 404}))
            mode = answer.get("mode")
            if mode == "continue500":
                self.wfile.write(b"HTTP/1.1 100 Continue\r\n\r\n")
                body = b"<html><body>failed</body></html>"
                self.send_response(500)
            elif mode == "stall":
                self.send_response(200)
                self.send_header("Content-Length", "100000")
                self.end_headers()
                self.wfile.write(b"<return>")
                self.wfile.flush()
                # Silence until the client gives up and closes.
                self.connection.settimeout(None)
                try:
                    while self.connection.recv(1):
                        pass
                except OSError:
                    pass
                return
            else:
                body = answer.get("body", "").encode("utf-8")
                self.send_response(answer.get("status", 200))
            self.send_header("Content-Type", "text/xml; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    if cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    announce(server.server_address[1])
    server.serve_forever()


def serve_ftp(root, user, password, cert, key, masquerade):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler, TLS_DTPHandler, TLS_FTPHandler
    from pyftpdlib.servers import FTPServer
    import logging
    logging.getLogger("pyftpdlib").setLevel(logging.ERROR)

    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")
    if cert:
        class EarlyTlsDataHandler(TLS_DTPHandler):
            # libcurl starts the data connection's TLS handshake as soon as it connects,
            # before its transfer command; the library's data channel takes an early
            # ClientHello for a peer gone and closes it.
            def readable(self):
                return True if self._ssl_accepting else super().readable()

            def close(self):
                if self._ssl_established:
                    with open(root.rstrip("/") + "_data_tls.log", "a") as log:
                        log.write(self.socket.get_protocol_version_name() + "\n")
                super().close()

        handler = TLS_FTPHandler
        handler.dtp_handler = EarlyTlsDataHandler
        handler.certfile = cert
        handler.keyfile = key
        handler.tls_control_required = True
        handler.tls_data_required = True
    else:
        handler = FTPHandler
    handler.authorizer = authorizer
    handler.banner = "220 Vistrel test FTP ready"
    if masquerade:
        handler.masquerade_address = masquerade
    handler.passive_ports = None
    server = FTPServer(("127.0.0.1", 0), handler)
    announce(server.socket.getsockname()[1])
    server.serve_forever()


def end_with_parent():
    # A server outlives no test, even one that crashed.
    try:
        import ctypes
        import signal
        ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except OSError:
        pass


def main():
    end_with_parent()
    args = sys.argv[1:]
    cert = option(args, "--cert")
    key = option(args, "--key")
    masquerade = option(args, "--masquerade")
    port = int(option(args, "--port", "0"))
    command = args[0]
    if command == "make-ca":
        make_ca(args[1])
    elif command == "http":
        serve_http(args[1], args[2], cert, key, port)
    elif command == "ftp":
        serve_ftp(args[1], args[2], args[3], cert, key, masquerade)
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
