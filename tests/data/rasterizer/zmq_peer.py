#!/usr/bin/python3
"""Independent peer of the rasterizer service for tests.

client <request endpoint> <reply endpoint>: plays the program's client against the server
and prints the replies it saw as JSON.
server <request endpoint> <reply endpoint>: plays the server against the program's client.
"""
import json
import sys
import time

import zmq

U = "\u00e9\u20ac\U0001F600"


def recv_all(sock, wait_ms):
    """Every message that arrives within wait_ms, each as a list of raw parts."""
    out = []
    poller = zmq.Poller()
    poller.register(sock, zmq.POLLIN)
    end = time.time() + wait_ms / 1000.0
    while True:
        left = int((end - time.time()) * 1000)
        if left <= 0:
            return out
        if poller.poll(left):
            out.append(sock.recv_multipart())


def client(req_ep, rep_ep):
    ctx = zmq.Context()
    req = ctx.socket(zmq.PUB)
    req.bind(req_ep)
    rep = ctx.socket(zmq.SUB)
    rep.setsockopt(zmq.SUBSCRIBE, b"")
    rep.connect(rep_ep)
    end = time.time() + 10
    while time.time() < end:
        req.send_multipart([b"config", b"", b'{"heartbeatMs":0,"verbose":true}'])
        msgs = recv_all(rep, 50)
        if any(m[0] == b"socketsReady" for m in msgs):
            break
    else:
        print(json.dumps({"error": "no socketsReady"}))
        return 1
    req.send_multipart([b"ready", b"", b""])
    # Wait until two browsers are online.
    online = 0
    end = time.time() + 10
    while online < 2 and time.time() < end:
        for m in recv_all(rep, 50):
            if m[0] == b"rasterizerReady":
                online += 1
    send = [
        [b"config", b"", b"{}"],                                  # repeated config: ignored
        [b"setProperties", b"", b'{"p": 1}'],
        [b"diagramRasterize", U.encode(), b'{"a":"it\'s \\u2028"}'],
        [b"diagramRasterize", b"five", b"{}", b"extra", b"more"],  # extra parts dropped
        [b"diagramRasterize"],                                    # no body: refused
        [b"diagramRasterize", b"\xff\xfe", b"{}"],               # ill-formed: dropped
        [b"diagramRasterize", b"bad", b"\xc0\xaf"],             # ill-formed body: dropped
        [b"bogus", b"x", b"y"],
        [b"diagramRasterize", b"", b""],                          # empty parts
        [b"diagramRasterize", b"notjson", b"{"],
        [b"diagramRasterize", b"", b'{"e":1}'],                   # empty id: dispatched
        [b"diagramRasterize", b"last", b"[1,2]"],
    ]
    for parts in send:
        req.send_multipart(parts)
    seen = []
    end = time.time() + 10
    while time.time() < end:
        for m in recv_all(rep, 50):
            if m[0] in (b"diagramImage", b"exception"):
                seen.append([p.decode("utf-8") for p in m])
        if any(m[1] == "last" for m in seen):
            break
    req.send_multipart([b"close", b"", b""])
    closing = False
    end = time.time() + 10
    while not closing and time.time() < end:
        closing = any(m[0] == b"closing" for m in recv_all(rep, 50))
    print(json.dumps({"replies": seen, "closing": closing}))
    req.close(0)
    rep.close(0)
    ctx.term()
    return 0


def server(req_ep, rep_ep):
    ctx = zmq.Context()
    rep = ctx.socket(zmq.PUB)
    rep.bind(rep_ep)
    req = ctx.socket(zmq.SUB)
    req.setsockopt(zmq.SUBSCRIBE, b"")
    req.connect(req_ep)
    log = {"configs": 0, "ready": 0, "requests": []}
    end = time.time() + 10
    while time.time() < end:
        got = recv_all(req, 50)
        log["configs"] += sum(1 for m in got if m[0] == b"config")
        if log["configs"]:
            rep.send_multipart([b"socketsReady", b"", b"", b""])
        if any(m[0] == b"ready" for m in got):
            log["ready"] += 1
            break
    rep.send_multipart([b"status", b"", b"hello " + U.encode(), b""])
    rep.send_multipart([b"rasterizerReady", b"", b"Rasterizer browser 1 is online", b""])
    end = time.time() + 15
    while time.time() < end:
        for m in recv_all(req, 50):
            kind = m[0]
            if kind == b"close":
                rep.send_multipart([b"closing", b"", b"", b""])
                log["closed"] = True
                print(json.dumps(log))
                return 0
            if kind != b"diagramRasterize":
                continue
            body = json.loads(m[2].decode("utf-8"))
            rid = m[1].decode("utf-8")
            log["requests"].append({"id": rid, "parts": len(m), "context": body.get("context"),
                                    "data": body.get("data"), "requestId": body.get("requestId")})
            ctx_ = body.get("context")
            if ctx_ == "short":       # fewer than 4 parts
                rep.send_multipart([b"diagramImage", rid.encode(), b"QUJD"])
            elif ctx_ == "long":      # extra parts after the 4th
                rep.send_multipart([b"diagramImage", rid.encode(), b"data:image/png;base64,QUJD", b'{"w":2}', b"x", b"y"])
            elif ctx_ == "fail":
                rep.send_multipart([b"exception", rid.encode(), b'{"message":"","summary":"boom ' + U.encode() + b'"}', b""])
            elif ctx_ == "bad":       # ill-formed text first, then the real reply
                rep.send_multipart([b"diagramImage", rid.encode(), b"\xed\xa0\x80", b""])
                rep.send_multipart([b"diagramImage", rid.encode(), b"REVG", b""])
            elif ctx_ == "svg":
                rep.send_multipart([b"diagramSvg", rid.encode(), b"<svg/>", b""])
            elif ctx_ == "b64":
                rep.send_multipart([b"diagramImage", rid.encode(), b"QUJD", b"{}"])
    print(json.dumps(log))
    return 1


if __name__ == "__main__":
    mode, a, b = sys.argv[1:4]
    sys.exit(client(a, b) if mode == "client" else server(a, b))
