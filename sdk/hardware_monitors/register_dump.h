#pragma once

#include <cstdint>
#include <functional>

class CReportGenerator;

// Reads one register; 1 when the value is good.
using RegisterReader = std::function<int(uint8_t registerIndex, uint8_t* value)>;

// A column header 00 to 0F, then rows of sixteen registers from register 0, "ER " where a
// read fails.
void WriteRegisterDump(CReportGenerator* report, int rows, const RegisterReader& read);
// One row of that dump, for dumps that list only some rows.
void WriteRegisterDumpRow(CReportGenerator* report, uint8_t firstRegister, const RegisterReader& read);
