# pipe_reader.py PIPE GOT STOP: opens PIPE for reading at once (so that a
# writer's open succeeds), makes GOT.ready, and once STOP exists writes what
# the pipe held to GOT: the e2e tests' stand-in for another user who reads a
# pipe they planted.
import os
import sys
import time

pipe, got, stop = sys.argv[1:4]
reader = os.open(pipe, os.O_RDONLY | os.O_NONBLOCK)
open(got + ".ready", "w").close()
while not os.path.exists(stop):
    time.sleep(0.01)
try:
    data = os.read(reader, 65536)
except BlockingIOError:
    data = b""
with open(got, "wb") as f:
    f.write(data)
