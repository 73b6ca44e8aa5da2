#include "platform/hw/sim/amd_root_complex.h"

namespace platform::hw::sim {

AmdRootComplex::AmdRootComplex(PciFunction& function, uint16_t deviceId) {
    function.SetId(0x1022, deviceId);
    AttachPair(function, DRIVER_INDEX, 0);
    AttachPair(function, HOST_INDEX, 1);
}

void AmdRootComplex::AttachPair(PciFunction& function, uint32_t indexOffset, int pair) {
    std::shared_ptr<stState> state = m_state;
    function.SetRegisterModel(
        indexOffset,
        [state, pair] {
            std::lock_guard guard(state->lock);
            return state->index[pair];
        },
        [state, pair](uint32_t value) {
            std::lock_guard guard(state->lock);
            state->index[pair] = value;
        });
    function.SetRegisterModel(
        indexOffset + 4,
        [state, pair] {
            std::lock_guard guard(state->lock);
            return state->Read(state->index[pair]);
        },
        [state, pair](uint32_t value) {
            std::lock_guard guard(state->lock);
            state->Write(state->index[pair], value);
        });
}

uint32_t AmdRootComplex::stState::Read(uint32_t address) {
    if (mailbox.handler && address == mailbox.responseRegister && mailbox.pendingPolls > 0) {
        --mailbox.pendingPolls;
        return 0;
    }
    const auto found = registers.find(address);
    return found != registers.end() ? found->second : 0;
}

void AmdRootComplex::stState::Write(uint32_t address, uint32_t value) {
    writes.push_back(address);
    registers[address] = value;
    if (!mailbox.handler || address != mailbox.messageRegister) {
        return;
    }
    messages.push_back(value);
    SmuArguments arguments{};
    for (int index = 0; index < SMU_ARGUMENT_COUNT; ++index) {
        arguments[index] = Read(mailbox.firstArgument + 4 * index);
    }
    const uint32_t answer = mailbox.handler(value, arguments);
    for (int index = 0; index < SMU_ARGUMENT_COUNT; ++index) {
        registers[mailbox.firstArgument + 4 * index] = arguments[index];
    }
    registers[mailbox.responseRegister] = answer;
    mailbox.pendingPolls = mailbox.busyPolls;
}

AmdRootComplex& AmdRootComplex::SetSmn(uint32_t address, uint32_t value) {
    std::lock_guard guard(m_state->lock);
    m_state->registers[address] = value;
    return *this;
}

uint32_t AmdRootComplex::Smn(uint32_t address) const {
    std::lock_guard guard(m_state->lock);
    const auto found = m_state->registers.find(address);
    return found != m_state->registers.end() ? found->second : 0;
}

AmdRootComplex& AmdRootComplex::SetSmu(uint32_t messageRegister, uint32_t responseRegister,
                                       uint32_t firstArgument, unsigned busyPolls, SmuHandler handler) {
    std::lock_guard guard(m_state->lock);
    m_state->mailbox = {messageRegister, responseRegister, firstArgument, busyPolls, std::move(handler), 0};
    return *this;
}

std::vector<uint32_t> AmdRootComplex::SmuMessages() const {
    std::lock_guard guard(m_state->lock);
    return m_state->messages;
}

std::vector<uint32_t> AmdRootComplex::SmnWrites() const {
    std::lock_guard guard(m_state->lock);
    return m_state->writes;
}

}  // namespace platform::hw::sim
