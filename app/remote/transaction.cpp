#include "app/remote/transaction.h"

#include <algorithm>
#include <cstring>

#include "app/remote/remote_frame.h"

namespace {

constexpr size_t INITIAL_CAPACITY = 3072;
constexpr size_t MAGIC_SIZE = 4;
constexpr size_t HEADER_SIZE = REMOTE_FRAME_HEADER_SIZE;
constexpr size_t SHORTEST_FRAME = REMOTE_EMPTY_FRAME_SIZE;
constexpr size_t LONGEST_FRAME = REMOTE_FRAME_BUFFER_SIZE;

}  // namespace

CTransaction::CTransaction() : m_data(INITIAL_CAPACITY) {}

RemoteStreamFault CTransaction::Receive(const uint8_t* chunk, size_t count, const FrameSink& onFrame) {
    while (count > 0) {
        if (m_expected == 0) {
            const size_t take = std::min(count, HEADER_SIZE - m_received);
            std::memcpy(m_data.data() + m_received, chunk, take);
            m_received += take;
            chunk += take;
            count -= take;
            if (m_received >= MAGIC_SIZE && RemoteFrameMagic(m_data.data()) != REMOTE_FRAME_MAGIC) {
                const bool older = IsOlderRemoteFrameMagic(RemoteFrameMagic(m_data.data()));
                Restart();
                return older ? RemoteStreamFault::OlderProtocol : RemoteStreamFault::None;
            }
            if (m_received < HEADER_SIZE) {
                continue;
            }
            const size_t length = RemoteFrameLength(m_data.data());
            if (length < SHORTEST_FRAME || length > LONGEST_FRAME) {
                Restart();
                return RemoteStreamFault::LengthOutOfRange;
            }
            if (m_data.size() < length) {
                m_data.resize(length);
            }
            m_expected = length;
            continue;
        }
        const size_t take = std::min(count, m_expected - m_received);
        std::memcpy(m_data.data() + m_received, chunk, take);
        m_received += take;
        chunk += take;
        count -= take;
        if (m_received == m_expected) {
            const size_t length = m_expected;
            Restart();
            onFrame(m_data.data(), length);
        }
    }
    return RemoteStreamFault::None;
}
