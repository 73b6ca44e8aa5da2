#include "platform/kernel/computer_name.h"

#include <cstring>
#include <unistd.h>

#include "platform/kernel/last_error.h"
#include "platform/text/ascii_case.h"

BOOL GetComputerNameA(char* buffer, DWORD* size) {
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    char host[256] = {};
    if (gethostname(host, sizeof(host) - 1) != 0) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    DWORD length = 0;
    while (length < MAX_COMPUTERNAME_LENGTH && host[length] != '\0' && host[length] != '.') {
        ++length;
    }
    if (buffer == nullptr || *size <= length) {
        *size = length + 1;
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    const std::string name = platform::UpperAscii(std::string_view(host, length));
    std::memcpy(buffer, name.c_str(), length + 1);
    *size = length;
    return TRUE;
}
