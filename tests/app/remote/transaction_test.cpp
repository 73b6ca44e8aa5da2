/*
 * Checks how CTransaction cuts a byte stream back into frames, whatever chunks the stream arrives
 * in. Frame builds test frames, Joined strings them together, and Feed passes the result to
 * Receive piece by piece, collecting the frames handed to the callback and one fault per call. The
 * cases cover split headers, magic bytes inside a payload, faults at a frame boundary with
 * recovery afterwards, and buffer growth. A transaction keeps its state between Feed calls, which
 * the recovery and growth cases depend on.
 */
#include "app/remote/transaction.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

#include "app/remote/remote_frame.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A sealed frame of the given length whose payload bytes count up from seed.
Bytes Frame(uint32_t length, uint8_t seed, uint8_t key = 0x3C) {
    // The length must be at least 8 to hold the two header words, and below 2^24 so that it stays
    // clear of the key in the top byte.
    Bytes frame(length);
    const uint32_t words[2] = {REMOTE_FRAME_MAGIC, static_cast<uint32_t>(key) << 24 | length};
    for (int at = 0; at < 8; ++at) {
        // Writes both words low byte first. For a length of 204 and the default key the second
        // word is 0x3C0000CC, stored as CC 00 00 3C.
        frame[at] = static_cast<uint8_t>(words[at / 4] >> (8 * (at % 4)));
    }
    for (uint32_t at = 8; at < length; ++at) {
        // The sum wraps at 256. Neighbouring bytes differ, so a lost or shifted byte breaks the
        // comparison with the original frame.
        frame[at] = static_cast<uint8_t>(seed + at);
    }
    return frame;
}

Bytes Joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Feeds the stream in chunks of the given sizes (the last one takes the rest) and keeps what
// comes out.
struct stFeed {
    std::vector<Bytes> frames;
    std::vector<RemoteStreamFault> faults;
};

stFeed Feed(CTransaction& transaction, const Bytes& stream, std::vector<size_t> sizes) {
    stFeed out;
    size_t at = 0;
    for (size_t index = 0; at < stream.size(); ++index) {
        // The size is capped at what is left, so a list that adds up to more than the stream is
        // fine and its surplus entries go unused.
        const size_t size =
            index < sizes.size() ? std::min(sizes[index], stream.size() - at) : stream.size() - at;
        out.faults.push_back(transaction.Receive(
            stream.data() + at, size,
            [&](uint8_t* frame, size_t length) { out.frames.emplace_back(frame, frame + length); }));
        at += size;
    }
    return out;
}

// An empty feed passes as well, so the tests check the number of frames besides this.
bool AllClean(const stFeed& feed) {
    return std::all_of(feed.faults.begin(), feed.faults.end(),
                       [](RemoteStreamFault fault) { return fault == RemoteStreamFault::None; });
}

TEST(TransactionTest, FramesComeOutWholeHoweverTheStreamIsCut) {
    const Bytes first = Frame(300, 1);
    const Bytes second = Frame(204, 7);
    const Bytes both = Joined({first, second});
    struct stCut {
        const char* why;
        std::vector<size_t> sizes;
    };
    // The first frame is 300 bytes long, so a cut at 350 leaves 50 bytes of the second frame in
    // the first chunk, and a cut at 304 falls between its magic and its length word.
    const std::vector<stCut> cuts = {
        {"one chunk for both", {}},
        {"three chunks for the first", {100, 100, 100}},
        {"the first and part of the second", {350}},
        {"a header split after three bytes", {3}},
        {"the second header split", {304}},
        {"byte by byte", std::vector<size_t>(both.size(), 1)},
    };
    for (const stCut& cut : cuts) {
        CTransaction transaction;
        const stFeed feed = Feed(transaction, both, cut.sizes);
        EXPECT_TRUE(AllClean(feed)) << cut.why;
        ASSERT_EQ(feed.frames.size(), 2u) << cut.why;
        EXPECT_EQ(feed.frames[0], first) << cut.why;
        EXPECT_EQ(feed.frames[1], second) << cut.why;
        // Nothing may stay pending once the last frame is complete.
        EXPECT_EQ(transaction.Received(), 0u) << cut.why;
    }
}

TEST(TransactionTest, MagicInsideAFrameIsPayload) {
    Bytes frame = Frame(400, 0);
    const uint8_t olderMagic[4] = {0x00, 0x52, 0x4C, 0x43};
    std::copy(olderMagic, olderMagic + 4, frame.begin() + 100);
    const uint8_t currentMagic[4] = {0x00, 0x53, 0x4C, 0x43};
    std::copy(currentMagic, currentMagic + 4, frame.begin() + 200);
    CTransaction transaction;
    // The chunks begin at offsets 0, 100 and 200, so each planted magic opens a chunk. A receiver
    // that looked for a magic at the start of every chunk would take these for new frames.
    const stFeed feed = Feed(transaction, frame, {100, 100});
    EXPECT_TRUE(AllClean(feed));
    ASSERT_EQ(feed.frames.size(), 1u);
    EXPECT_EQ(feed.frames[0], frame);
}

TEST(TransactionTest, StreamFaultsAtAFrameBoundary) {
    const Bytes good = Frame(204, 9);
    // Replaces the whole second header word, key byte included, which is why the cases carry 0x3C
    // on top. 0xCB is 203, one byte short of an empty frame; 0x100001 is one over 1 MiB; 0xFFFFFF
    // is the largest length 24 bits can hold.
    auto withLength = [](uint32_t word) {
        Bytes frame = Frame(204, 0);
        for (int at = 0; at < 4; ++at) {
            frame[4 + at] = static_cast<uint8_t>(word >> (8 * at));
        }
        return frame;
    };
    Bytes older = Frame(204, 0);
    older[1] = 0x52;
    struct stCase {
        const char* why;
        Bytes bytes;
        RemoteStreamFault fault;
    };
    const std::vector<stCase> cases = {
        {"older magic", older, RemoteStreamFault::OlderProtocol},
        {"length of zero", withLength(0x3C000000), RemoteStreamFault::LengthOutOfRange},
        {"length below an empty frame", withLength(0x3C0000CB), RemoteStreamFault::LengthOutOfRange},
        {"length over 1 MiB", withLength(0x3C100001), RemoteStreamFault::LengthOutOfRange},
        {"length of 16 MiB", withLength(0x3CFFFFFF), RemoteStreamFault::LengthOutOfRange},
        {"bytes that start no frame", Bytes(50, 0x41), RemoteStreamFault::None},
    };
    for (const stCase& each : cases) {
        CTransaction transaction;
        // The first chunk ends exactly with the good frame, so faults[1] belongs to the bad bytes
        // alone.
        const stFeed bad = Feed(transaction, Joined({good, each.bytes}), {good.size()});
        ASSERT_EQ(bad.faults.size(), 2u) << each.why;
        EXPECT_EQ(bad.faults[1], each.fault) << each.why;
        EXPECT_EQ(bad.frames.size(), 1u) << each.why;
        // The capacity shows that a refused length did not make the buffer grow.
        EXPECT_EQ(transaction.Capacity(), 3072u) << each.why;

        // Uses the same transaction again: leftovers of the bad chunk would end up in front of
        // this frame and spoil it.
        const stFeed after = Feed(transaction, good, {});
        EXPECT_TRUE(AllClean(after)) << each.why;
        ASSERT_EQ(after.frames.size(), 1u) << each.why;
        EXPECT_EQ(after.frames[0], good) << each.why;
    }
}

TEST(TransactionTest, BufferGrowsToTheLongestFrameOnly) {
    CTransaction transaction;
    const Bytes big = Frame(100000, 3);
    // Three chunks bring 98304 bytes, so the last chunk of 1900 holds the final 1696 bytes of the
    // big frame and all 204 of the next.
    const stFeed feed = Feed(transaction, Joined({big, Frame(204, 4)}), {32768, 32768, 32768});
    EXPECT_TRUE(AllClean(feed));
    ASSERT_EQ(feed.frames.size(), 2u);
    EXPECT_EQ(feed.frames[0], big);
    // Growth goes to the exact frame length, without rounding up or adding room for the frame that
    // follows.
    EXPECT_EQ(transaction.Capacity(), 100000u);
    // The longest permitted frame must still be accepted, and the buffer grows again from 100000
    // to fit it.
    const stFeed longest =
        Feed(transaction, Frame(REMOTE_FRAME_BUFFER_SIZE, 5), std::vector<size_t>(40, 32768));
    EXPECT_EQ(longest.frames.size(), 1u);
    EXPECT_EQ(transaction.Capacity(), static_cast<size_t>(REMOTE_FRAME_BUFFER_SIZE));
}

}  // namespace
