"""Setup steps of the hand-off rows: the case service as its test peer
(tests/peers/case_service_peer.py) on a fixed local port, plain HTTP ([Explorer]
ExplorerNoSsl in the row's user settings). The port lies below the system's range of
passing ports; rows whose command line names it take turns (resource lock
case_service_port), so one peer listens at a time; a lock file does the same between test
runs on one machine."""
import fcntl
import json
import os
import subprocess

PORT = 28461
SERVER = "127.0.0.1:%d" % PORT
OK = {"status": 200, "body": "<return><code>0</code><message>ok</message></return>"}


class CaseServicePeer:
    """Answers the service's calls with ok and serves the row's case.vqs as cases/A1.vqs;
    every request lands in peer/requests.jsonl. Stopped when the row ends. With tls (a
    certificate and its key) it serves HTTPS, and the user settings ask for TLS."""

    def __init__(self, d, tls=None):
        folder = os.path.join(d, "peer")
        os.makedirs(folder, exist_ok=True)
        os.makedirs(os.path.join(d, "user"), exist_ok=True)
        with open(os.path.join(d, "user", "user.ini"), "a") as f:
            f.write("[Explorer]\nExplorerNoSsl=%d\n" % (0 if tls else 1))
        script = {"ops": {"AuthenticateUser": OK, "CheckInDosSek": OK,
                          "GetAEName": {"status": 200, "body": "<return><code>0</code><message>ok</message>"
                                        "<AESSName>E2E</AESSName></return>"}},
                  "files": {"/cases/A1.vqs": os.path.join(d, "case.vqs")}}
        with open(os.path.join(folder, "script.json"), "w") as f:
            json.dump(script, f)
        peer = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers", "case_service_peer.py")
        # Held until close: another run's row on this machine waits for the port.
        self.lock = open(os.path.join("/tmp", "vistrel-e2e-port-%d.lock" % PORT), "a")
        fcntl.flock(self.lock, fcntl.LOCK_EX)
        self.proc = subprocess.Popen(["/usr/bin/python3", peer, "http", os.path.join(folder, "script.json"),
                                      os.path.join(folder, "requests.jsonl"), "--port", str(PORT)]
                                     + (["--cert", tls[0], "--key", tls[1]] if tls else []),
                                     stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("PORT "):
            self.close()
            raise RuntimeError("the case service peer did not start")

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        self.proc.wait()
        self.proc.stdout.close()
        self.lock.close()


def case_service(d, keep):
    keep.append(CaseServicePeer(d))


def cached_copy(name):
    """A case copy already in the hand-off cache (user/Explorer/<name>), as a check-out
    left it."""
    def step(d, keep):
        case_service(d, keep)
        folder = os.path.join(d, "user", "Explorer")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(d, "case.vqs"), "rb") as src, open(os.path.join(folder, name), "wb") as dst:
            dst.write(src.read())
    return step


def request(operation, incident="I-17", extra=""):
    return ("vistrel://--action ae2brisko --operation %s --serverId %s --userId bob --password s3cr3t "
            "--caseGuid G1 --incidentName %s --formsetName T --dossekFilepath cases/A1.vqs%s"
            % (operation, SERVER, incident, extra))
