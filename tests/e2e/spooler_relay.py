# A relay on a Unix socket between the program and the private spooler, for
# the tests of a connection that breaks half way:
#   spooler_relay.py LISTEN TARGET MODE COUNT LOG
# The first connection is forwarded until the client has sent COUNT bytes;
# then MODE "shut" closes it (the connection is broken off), MODE
# "freeze" forwards nothing more on it either way but keeps it open (the
# connection hangs), MODE "mute" goes on forwarding the client's bytes but none
# of the answers (the spooler takes all and never answers); later connections
# go through. MODE "pass" only forwards. LOG
# gets a line "REQUEST OFFSET" for each request the first connection starts, at
# its offset in the client's bytes, and "cut" when the cut is made.
import os, socket, sys, threading

listen_path, target_path, mode, count, log_path = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
log = open(log_path, "a", buffering=1)
listener = socket.socket(socket.AF_UNIX)
listener.bind(listen_path)
listener.listen(8)
open(listen_path + ".ready", "w").close()


def pump(source, sink, cut_at=None, frozen=None):
    offset = 0
    seen = b""
    while True:
        try:
            chunk = source.recv(65536)
        except OSError:
            break
        answers_held = cut_at is None and frozen is not None and frozen.is_set()
        if answers_held:
            threading.Event().wait()  # hold the connection open, forward nothing
        if not chunk:
            break
        if cut_at is not None:
            tail = seen[-4:]  # "POST " may straddle two chunks
            seen = tail + chunk
            start = 0
            while (found := seen.find(b"POST ", start)) >= 0:
                log.write("request %d\n" % (offset - len(tail) + found))
                start = found + 1
            if offset + len(chunk) >= cut_at and mode == "mute" and not frozen.is_set():
                log.write("cut\n")
                frozen.set()
            elif offset + len(chunk) >= cut_at and mode in ("shut", "freeze"):
                sink.sendall(chunk[: cut_at - offset])
                log.write("cut\n")
                if mode == "shut":
                    for s in (source, sink):
                        try:
                            s.shutdown(socket.SHUT_RDWR)
                        except OSError:
                            pass
                        s.close()
                    return
                frozen.set()
                threading.Event().wait()
        offset += len(chunk)
        try:
            sink.sendall(chunk)
        except OSError:
            break
    for s in (source, sink):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


first = True
while True:
    try:
        client, _ = listener.accept()
    except OSError:
        break
    server = socket.socket(socket.AF_UNIX)
    server.connect(target_path)
    frozen = threading.Event()
    if first:
        first = False
        threading.Thread(target=pump, args=(client, server, count, frozen), daemon=True).start()
        threading.Thread(target=pump, args=(server, client, None, frozen), daemon=True).start()
    else:
        threading.Thread(target=pump, args=(client, server), daemon=True).start()
        threading.Thread(target=pump, args=(server, client), daemon=True).start()
