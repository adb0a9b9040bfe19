# A spooler of the tests' own on a Unix socket that answers IPP as a spooler
# would, with one queue Q, but plays a game with one kind of request:
#   fake_spooler.py SOCKET GAME OPERATION LOG
# OPERATION is "look" (Get-Printer-Attributes) or "print" (Print-Job); the
# other requests are answered plainly. GAME:
#   continue    "HTTP/1.1 100 Continue" every 50 ms, for ever
#   trickle     "HTTP/1.1 200 OK" and its headers, then one byte every 50 ms
#   many        a whole answer of 300,000 attributes
#   huge        an answer that never ends, 64 KB at a time as fast as it is read
#   silent      the request read whole, then nothing
#   plain       answered as a spooler would
# Get-Jobs lists one job under the name of the last Print-Job's, of the user
# "mallory", in the state JOB_STATE (the environment; 5, processing, unless set).
# With FULL_PAGES set (the environment) it ignores first-index instead: the jobs
# not completed are always the same 100 held jobs of the requesting user under
# other names, the completed ones the last Print-Job's, printed.
# PRINTER_NAME (the environment) is the queue's name as the answers give it.
# LOG gets a line for each request ("request OPERATION-ID") and for each
# Cancel-Job ("cancel JOB-ID").
import os, socket, struct, sys, threading, time

path, game, operation, log_path = sys.argv[1:5]
printer_name = os.environ.get("PRINTER_NAME", "Q").encode()
job_state = int(os.environ.get("JOB_STATE", "5"))
log = open(log_path, "a", buffering=1)
played = {"look": 0x000B, "print": 0x0002}.get(operation)  # none for "plain"
last_job_name = [b"none"]

TAG_OPERATION, TAG_JOB, TAG_END, TAG_PRINTER = 0x01, 0x02, 0x03, 0x04
INTEGER, ENUM, TEXT, NAME, KEYWORD, CHARSET, LANGUAGE = 0x21, 0x23, 0x41, 0x42, 0x44, 0x47, 0x48


def attribute(tag, name, value):
    if isinstance(value, int):
        value = struct.pack(">i", value)
    return struct.pack(">BH", tag, len(name)) + name + struct.pack(">H", len(value)) + value


def answer(request_id, groups):
    body = struct.pack(">BBHI", 1, 1, 0, request_id) + bytes([TAG_OPERATION])
    body += attribute(CHARSET, b"attributes-charset", b"utf-8")
    body += attribute(LANGUAGE, b"attributes-natural-language", b"en")
    for tag, attributes in groups:
        body += bytes([tag]) + b"".join(attributes)
    return body + bytes([TAG_END])


def printer():
    return (TAG_PRINTER, [attribute(NAME, b"printer-name", printer_name), attribute(ENUM, b"printer-state", 3),
                          attribute(KEYWORD, b"printer-state-reasons", b"none"),
                          attribute(TEXT, b"printer-make-and-model", b"Local Raw Printer")])


def attributes_of(ipp):
    """(name, value) of each attribute of a request, values as bytes."""
    at, found, name = 8, [], b""
    while at < len(ipp):
        tag = ipp[at]
        at += 1
        if tag == TAG_END:
            break
        if tag < 0x10:
            continue
        length = struct.unpack(">H", ipp[at:at + 2])[0]
        name = ipp[at + 2:at + 2 + length] or name
        at += 2 + length
        length = struct.unpack(">H", ipp[at:at + 2])[0]
        found.append((name, ipp[at + 2:at + 2 + length]))
        at += 2 + length
    return found


def full_page_jobs(attributes):
    user = attributes.get(b"requesting-user-name", b"")

    def job(job_id, name, state):
        return (TAG_JOB, [attribute(INTEGER, b"job-id", job_id), attribute(NAME, b"job-name", name),
                          attribute(ENUM, b"job-state", state), attribute(NAME, b"job-originating-user-name", user)])
    if attributes.get(b"which-jobs") == b"completed":
        return [job(5, last_job_name[0], 9)]
    return [job(100 + i, b"Other %d" % i, 4) for i in range(100)]


def send_answer(client, body):
    client.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: %d\r\n\r\n" % len(body) + body)


def play(client, request_id):
    if game == "continue":
        while True:
            client.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
            time.sleep(0.05)
    if game == "trickle":
        client.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: 1000000\r\n\r\n")
        while True:
            client.sendall(b"\x01")
            time.sleep(0.05)
    if game == "many":
        group = [attribute(KEYWORD, b"x-%d" % i, b"none") for i in range(300000)]
        send_answer(client, answer(request_id, [printer(), (TAG_PRINTER, group)]))
        time.sleep(3600)
    if game == "huge":
        client.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nTransfer-Encoding: chunked\r\n\r\n")
        head = answer(request_id, [printer()])[:-1] + bytes([TAG_PRINTER])
        client.sendall(b"%x\r\n" % len(head) + head + b"\r\n")
        chunk = attribute(TEXT, b"x-huge", b"#" * 60000)
        while True:
            client.sendall(b"%x\r\n" % len(chunk) + chunk + b"\r\n")
    time.sleep(3600)  # silent


def serve(client):
    data = b""
    while True:
        while b"\r\n\r\n" not in data:
            chunk = client.recv(65536)
            if not chunk:
                return
            data += chunk
        head, data = data.split(b"\r\n\r\n", 1)
        headers = {line.split(b":", 1)[0].strip().lower(): line.split(b":", 1)[1].strip()
                   for line in head.split(b"\r\n")[1:] if b":" in line}
        length = int(headers.get(b"content-length", b"0"))
        if headers.get(b"expect", b"").lower() == b"100-continue":
            if game == "continue" and operation == "look":
                pass  # the game answers below, once the request is read
            else:
                client.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
        while len(data) < length:
            chunk = client.recv(65536)
            if not chunk:
                return
            data += chunk
        ipp, data = data[:length], data[length:]
        operation_id, request_id = struct.unpack(">HI", ipp[2:8])
        log.write("request %d\n" % operation_id)
        attributes = dict(attributes_of(ipp))
        if operation_id == 0x0002:
            last_job_name[0] = attributes.get(b"job-name", b"none")
        if operation_id == played and game != "plain":
            return play(client, request_id)
        if operation_id == 0x0002:
            send_answer(client, answer(request_id, [(TAG_JOB, [attribute(INTEGER, b"job-id", 5), attribute(ENUM, b"job-state", 3)])]))
        elif operation_id == 0x000A and os.environ.get("FULL_PAGES"):
            send_answer(client, answer(request_id, full_page_jobs(attributes)))
        elif operation_id == 0x000A:  # Get-Jobs: another user's job under this run's name
            send_answer(client, answer(request_id, [(TAG_JOB, [
                attribute(INTEGER, b"job-id", 77), attribute(NAME, b"job-name", last_job_name[0]),
                attribute(ENUM, b"job-state", job_state), attribute(NAME, b"job-originating-user-name", b"mallory")])]))
        elif operation_id == 0x0008:  # Cancel-Job
            log.write("cancel %d\n" % struct.unpack(">i", attributes.get(b"job-id", b"\0\0\0\0"))[0])
            send_answer(client, answer(request_id, []))
        else:
            send_answer(client, answer(request_id, [printer()]))


def serve_quietly(client):
    try:
        serve(client)
    except OSError:
        pass
    client.close()


listener = socket.socket(socket.AF_UNIX)
listener.bind(path)
listener.listen(16)
open(path + ".ready", "w").close()
while True:
    threading.Thread(target=serve_quietly, args=(listener.accept()[0],), daemon=True).start()
