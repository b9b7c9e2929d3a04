"""Reads one hex-encoded text per line and prints what glibc's own strtoll
(base 0) and strtod make of it, and how printf("%.14g") writes the double:
    <int whole 0|1> <int value> <number whole 0|1> <%.14g of the double>
"Whole" means the conversion consumed every byte of the text."""

import ctypes
import sys

libc = ctypes.CDLL("libc.so.6")
libc.strtoll.restype = ctypes.c_longlong
libc.strtoll.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_char_p), ctypes.c_int]
libc.strtod.restype = ctypes.c_double
libc.strtod.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_char_p)]
libc.snprintf.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_double]


def consumed(buffer, end):
    return ctypes.cast(end, ctypes.c_void_p).value - ctypes.addressof(buffer)


for line in sys.stdin:
    text = bytes.fromhex(line.strip())
    buffer = ctypes.create_string_buffer(text)
    end = ctypes.c_char_p()
    integer = libc.strtoll(ctypes.cast(buffer, ctypes.c_char_p), ctypes.byref(end), 0)
    int_whole = len(text) > 0 and consumed(buffer, end) == len(text)
    number = libc.strtod(ctypes.cast(buffer, ctypes.c_char_p), ctypes.byref(end))
    num_whole = len(text) > 0 and consumed(buffer, end) == len(text)
    out = ctypes.create_string_buffer(64)
    libc.snprintf(out, 64, b"%.14g", number)
    print(int(int_whole), integer, int(num_whole), out.value.decode())
