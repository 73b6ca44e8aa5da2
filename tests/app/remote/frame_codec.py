#!/usr/bin/env python3
"""Writes the remote-frame fuzz seeds from the frame layout alone, apart from the C++ code, so
that the frame test can hold the two against each other. Run from the repository's root."""
import struct

SLOT_ORDER = [0x1000, 0x2000, 0x3000, 0x6000, 0x4000, 0x5000, 0x7000, 0x8000,
              0x9000, 0xB000, 0xC000, 0xA000, 0xE000, 0xF000, 0x10000, 0x11000]
WRITE_ORDER = [0x1000, 0x2000, 0x3000, 0x6000, 0x7000, 0x4000, 0xA000, 0x5000,
               0x8000, 0x9000, 0xB000, 0xC000, 0xE000, 0xF000, 0x10000, 0x11000]
SEEDS = "tests/fuzz/corpus/fuzz_remote_frame/"


def text(value, size):
    data = value.encode("cp1252")
    assert len(data) < size
    return data + b"\0" * (size - len(data))


def payload(machine, address, devices):
    """devices: (name, type, [(class, name, unit, value)]); min and max are value -/+ 1."""
    area = 196 + 200 * len(devices)
    records = b""
    device_records = b""
    for name, device_type, sensors in devices:
        slots = {}
        for class_code in WRITE_ORDER:
            members = [s for s in sensors if s[0] == class_code]
            if members:
                slots[class_code] = (len(members), area + len(records))
            for index, (_, sensor_name, unit, value) in enumerate(members):
                records += text(sensor_name, 32) + text(unit, 16)
                records += struct.pack("<iifff", class_code | index, -1, value, value - 1, value + 1)
        device_records += text(name, 64) + struct.pack("<ii", device_type, 0)
        for class_code in SLOT_ORDER:
            device_records += struct.pack("<ii", *slots.get(class_code, (0, 0)))
    header = struct.pack("<I", 0x68328232) + text(machine, 64) + bytes(address)
    header += struct.pack("<i", len(devices))
    return header + device_records + b"\0" * 120 + records


def frame(clear, key):
    length = 8 + len(clear)
    return struct.pack("<II", 0x434C5300, key << 24 | length) + bytes(b ^ key for b in clear)


def main():
    address = [192, 168, 1, 20]
    two_devices = payload("HOST", address, [
        ("IT8728F", 0x400, [(0x1000, "Vcore", "V", 1.25), (0x2000, "CPU", "\u00b0C", 45.0),
                            (0x6000, "CPU Fan", "%", 40.0)]),
        ("Drive", 0x10, [(0x2000, "Assembly", "\u00b0C", 38.0)]),
    ])
    with open(SEEDS + "empty_frame", "wb") as out:
        out.write(frame(payload("HOST", address, []), 0x5A))
    with open(SEEDS + "two_devices", "wb") as out:
        out.write(frame(two_devices, 0xA5))
    with open(SEEDS + "two_devices_clear_payload", "wb") as out:
        out.write(two_devices)
    # The fuzzer's stream cuts what follows the first byte into chunks of (first byte % 64) + 1.
    with open(SEEDS + "stream_of_two_frames", "wb") as out:
        out.write(bytes([16]) + frame(two_devices, 0xA5) + frame(payload("HOST", address, []), 0x5A))
    # Bit 6: a saved machine has the peer's address; bit 7: the first connection drops halfway.
    with open(SEEDS + "stream_reconnected_after_drop", "wb") as out:
        out.write(bytes([0xC0 | 16]) + frame(two_devices, 0xA5) + frame(payload("HOST", address, []), 0x5A) +
                  frame(two_devices, 0x3C))


if __name__ == "__main__":
    main()
