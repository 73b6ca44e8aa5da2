#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Why a connection's byte stream cannot go on; the connection is then closed.
enum class RemoteStreamFault {
    None,
    // A frame of an earlier protocol.
    OlderProtocol,
    // A header whose length no frame can have.
    LengthOutOfRange,
};

// Reassembly of one connection's frames from the chunks the socket delivers. A header is only
// looked for where a frame is due, so payload bytes that happen to look like a magic never
// restart or close anything; a header split between chunks is held until it is whole.
class CTransaction {
public:
    CTransaction();

    // Called with each complete frame (header in the clear) in the transaction's own buffer;
    // it must not feed this transaction again.
    using FrameSink = std::function<void(uint8_t* frame, size_t length)>;

    // Takes a chunk. Bytes at a frame boundary that do not start a frame are dropped up to the
    // chunk's end. After a fault the transaction waits for a new frame.
    RemoteStreamFault Receive(const uint8_t* chunk, size_t count, const FrameSink& onFrame);

    // Bytes of the current frame held so far, header included.
    size_t Received() const { return m_received; }
    size_t Capacity() const { return m_data.size(); }

private:
    void Restart() { m_received = m_expected = 0; }

    size_t m_received = 0;
    // Total length of the current frame; 0 until its header is whole.
    size_t m_expected = 0;
    std::vector<uint8_t> m_data;
};
