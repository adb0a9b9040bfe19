# A relay on a Unix socket between the program and the private spooler, for
# the tests of a connection that breaks, hangs or goes quiet at a chosen byte:
#   spooler_relay.py LISTEN TARGET MODE COUNT LOG [WHICH]
# The WHICHth connection (the first unless given) is forwarded until the
# client has sent COUNT bytes;
# then MODE
#   shut       closes it both ways (the connection is broken off),
#   freeze     forwards nothing more either way but keeps it open (it hangs),
#   mute       goes on forwarding the client's bytes but none of the answers
#              (the spooler takes all and its answers are lost),
#   hold=SECS  forwards the client's bytes and holds the answers back for SECS
#              seconds before it forwards them (the answers come late);
# MODE pass only forwards. Other connections always go through. LOG gets a
# line "request N OFFSET" for each request the Nth connection starts, at its
# offset in the client's bytes on it, "cut" when the cut is made, and "end N
# OFFSET" when the client has sent its last byte on the Nth connection
# (OFFSET: how many it sent).
import socket, sys, threading, time

listen_path, target_path, mode, count, log_path = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
which = int(sys.argv[6]) if len(sys.argv) > 6 else 1
hold_seconds = float(mode.split("=", 1)[1]) if mode.startswith("hold=") else 0.0
log = open(log_path, "a", buffering=1)
listener = socket.socket(socket.AF_UNIX)
listener.bind(listen_path)
listener.listen(8)
open(listen_path + ".ready", "w").close()


def close(*sockets):
    for s in sockets:
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        s.close()


class CutConnection:
    def __init__(self, client, server, number, cutting):
        self.client, self.server = client, server
        self.number, self.cutting = number, cutting
        self.cut = threading.Event()  # set once the client has sent COUNT bytes
        self.cut_at = None            # when

    def make_cut(self):
        log.write("cut\n")
        self.cut_at = time.monotonic()
        self.cut.set()

    def requests(self):
        """The client's bytes: logged, forwarded up to COUNT, then as MODE says."""
        offset, seen = 0, b""
        while True:
            try:
                chunk = self.client.recv(65536)
            except OSError:
                chunk = b""
            if not chunk:
                log.write("end %d %d\n" % (self.number, offset))
                if self.cutting and (mode in ("freeze", "mute") or mode.startswith("hold=")):
                    return  # the spooler's side stays open, as a hung network would keep it
                close(self.client, self.server)
                return
            tail = seen[-4:]  # "POST " may straddle two chunks
            seen = tail + chunk
            start = 0
            while (found := seen.find(b"POST ", start)) >= 0:
                log.write("request %d %d\n" % (self.number, offset - len(tail) + found))
                start = found + 1
            if self.cutting and mode != "pass" and not self.cut.is_set() and offset + len(chunk) >= count:
                if mode in ("shut", "freeze"):
                    # The cut first: an answer to the bytes forwarded here must
                    # find it made, however late this thread runs again.
                    self.make_cut()
                    self.server.sendall(chunk[: count - offset])
                    if mode == "shut":
                        close(self.client, self.server)
                        return
                    threading.Event().wait()  # hold the connection open, forward nothing
                self.make_cut()
            offset += len(chunk)
            try:
                self.server.sendall(chunk)
            except OSError:
                close(self.client, self.server)
                return

    def answers(self):
        """The spooler's bytes: forwarded, but none once shut, muted or frozen, late once held."""
        while True:
            try:
                chunk = self.server.recv(65536)
            except OSError:
                chunk = b""
            if self.cut.is_set():
                if mode == "shut":  # broken off: no answer gets through after the cut
                    close(self.client, self.server)
                    return
                if mode in ("mute", "freeze"):
                    threading.Event().wait()
                if hold_seconds:
                    time.sleep(max(0.0, self.cut_at + hold_seconds - time.monotonic()))
            if not chunk:
                close(self.client, self.server)
                return
            try:
                self.client.sendall(chunk)
            except OSError:
                return


accepted = 0
while True:
    try:
        client, _ = listener.accept()
    except OSError:
        break
    server = socket.socket(socket.AF_UNIX)
    server.connect(target_path)
    accepted += 1
    connection = CutConnection(client, server, accepted, accepted == which)
    threading.Thread(target=connection.requests, daemon=True).start()
    threading.Thread(target=connection.answers, daemon=True).start()
